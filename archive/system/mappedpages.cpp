#include "system/mappedpages.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

bool pagesCanBeMapped()
{
#if defined(__linux__)
    return true;
#else
    return false;
#endif
}

void *mapPages(size_t size, bool hugePages)
{
#if defined(__linux__)
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
#if defined(MADV_HUGEPAGE)
    if (hugePages)
        madvise(p, size, MADV_HUGEPAGE); // advice only: without it, small pages
#endif
    return p;
#else
    (void)size;
    (void)hugePages;
    return nullptr;
#endif
}

void unmapPages(void *pages, size_t size, const std::function<void()> &between)
{
#if defined(__linux__)
    constexpr size_t kSlice = size_t(32) << 20;
    auto *bytes = static_cast<char *>(pages);
    if (between) {
        while (size > kSlice) {
            size -= kSlice;
            munmap(bytes + size, kSlice);
            between();
        }
    }
    munmap(bytes, size);
#else
    (void)pages;
    (void)size;
    (void)between;
#endif
}

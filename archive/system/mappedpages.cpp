/*
 * Obtains zero-filled buffers from anonymous private mappings on Linux, and from calloc when a
 * mapping fails or the system has none. ZeroedPages notes the source in m_mapped, since release()
 * must pair munmap with mmap and free with calloc, and rezero() may hand back only mapped pages.
 */
#include "system/mappedpages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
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
        // Slices come off the end, so bytes stays the start of what is left: 100 MiB goes as three
        // slices, then 4 MiB below without a call to between().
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

bool ZeroedPages::allocate(size_t size)
{
    release();
    m_data = mapPages(size, true);
    m_mapped = m_data != nullptr;
    // mmap refuses a size of 0, so an empty request ends up here and still gets a non-null
    // one-byte block.
    if (!m_data)
        m_data = std::calloc(1, size ? size : 1);
    m_size = m_data ? size : 0;
    return m_data != nullptr;
}

void ZeroedPages::release()
{
    if (m_mapped)
        unmapPages(m_data, m_size);
    else
        std::free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_mapped = false;
}

void ZeroedPages::rezero(size_t used)
{
    used = std::min(used, m_size);
    auto *bytes = static_cast<char *>(m_data);
    size_t given = 0;
#if defined(__linux__)
    // Whole pages go back to the system and come back as zero pages.
    const long page = sysconf(_SC_PAGESIZE);
    if (m_mapped && page > 0) {
        // Rounded down to whole pages: with 4096-byte pages, 10000 used bytes give 8192 to madvise
        // and leave 1808 to memset.
        given = used / size_t(page) * size_t(page);
        if (given > 0 && madvise(bytes, given, MADV_DONTNEED) != 0)
            given = 0;
    }
#endif
    std::memset(bytes + given, 0, used - given);
}

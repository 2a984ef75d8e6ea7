// Large work buffers taken straight from the system, where it can map them.
//
// Such a mapping is zero-filled, none of its pages is resident before it is
// written, and giving it back returns its pages at once instead of leaving
// them in the heap. Huge pages (advice only) spare a buffer of many
// megabytes its page faults and TLB misses. Where pages cannot be mapped
// (systems other than Linux here) mapPages() answers null and the callers
// use the heap.
#pragma once

#include <cstddef>
#include <functional>

// True where mapPages() can succeed.
bool pagesCanBeMapped();

// size bytes of fresh zero pages, or null.
void *mapPages(size_t size, bool hugePages);

// Gives a mapping back. With between, a large mapping goes back in slices of
// 32 MiB with between() called after each: returning a gigabyte's pages
// takes longer than a window may stand still.
void unmapPages(void *pages, size_t size, const std::function<void()> &between = {});

// Memory that reads as zero and is made to read as zero again after use,
// for a working state used over and over: mapped pages given back to the
// system after each use (the next use faults in fresh zero pages), or, where
// pages cannot be mapped, heap memory cleared.
class ZeroedPages {
public:
    ZeroedPages() = default;
    ~ZeroedPages() { release(); }
    ZeroedPages(const ZeroedPages &) = delete;
    ZeroedPages &operator=(const ZeroedPages &) = delete;

    // False when the memory cannot be had.
    bool allocate(size_t size);
    void release();
    void *data() const { return m_data; }
    size_t size() const { return m_size; }
    // The first used bytes read as zero again.
    void rezero(size_t used);

private:
    void *m_data = nullptr;
    size_t m_size = 0;
    bool m_mapped = false;
};

// The writer's work buffers: one buffer whose pages stay untouched until
// used, and the stock of buffers kept from file to file within a limit.
#pragma once

#include "system/mappedpages.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <utility>
#include <vector>

// A work buffer whose pages stay untouched (and so not resident) until used.
// Large buffers are mapped from the system directly where it can, so that
// a buffer given back returns its pages at once instead of leaving them in
// the heap.
struct WorkBuffer {
    uint8_t *data = nullptr;
    uint64_t capacity = 0;

    WorkBuffer() = default;
    WorkBuffer(const WorkBuffer &) = delete;
    WorkBuffer &operator=(const WorkBuffer &) = delete;
    WorkBuffer(WorkBuffer &&o) noexcept : data(o.data), capacity(o.capacity), mapped(o.mapped)
    {
        o.data = nullptr;
        o.capacity = 0;
        o.mapped = false;
    }
    WorkBuffer &operator=(WorkBuffer &&o) noexcept
    {
        std::swap(data, o.data);
        std::swap(capacity, o.capacity);
        std::swap(mapped, o.mapped);
        return *this;
    }
    ~WorkBuffer() { release(); }

    bool allocate(uint64_t size)
    {
        release();
        if (size > uint64_t(SIZE_MAX))
            return false;
        if (pagesCanBeMapped() && size >= kMappedBufferSize) {
            data = static_cast<uint8_t *>(mapPages(size_t(size), false));
            if (!data)
                return false;
            capacity = size;
            mapped = true;
            return true;
        }
        data = new (std::nothrow) uint8_t[size ? size_t(size) : 1];
        capacity = data ? size : 0;
        return data != nullptr;
    }
    // With between, a large mapped buffer goes back in slices with
    // between() called after each (and once at the end).
    void release(const std::function<void()> &between = {})
    {
        if (mapped)
            unmapPages(data, size_t(capacity), between);
        else
            delete[] data;
        data = nullptr;
        capacity = 0;
        mapped = false;
        if (between)
            between();
    }

private:
    static constexpr uint64_t kMappedBufferSize = 256u << 10;
    bool mapped = false;
};

// Buffers handed back are kept for the next files, so that the pages of a
// buffer are faulted in once per save and not once per file. What is held
// (handed out and kept) stays within a limit; beyond it the oldest kept
// buffers are freed. With closeFit, a buffer is only handed out for a
// request it fits closely, so that small pieces do not tie up large
// buffers; without it (one thread) any buffer large enough is taken, as a
// single grow-only buffer would be.
class BufferStock {
public:
    // Called after each buffer that is freed: giving back a large buffer's
    // pages takes a while.
    void setBetween(std::function<void()> between) { m_between = std::move(between); }

    void setLimit(uint64_t bytes, bool closeFit)
    {
        m_limit = bytes;
        m_closeFit = closeFit;
        trim(0);
    }

    bool take(uint64_t size, WorkBuffer &out)
    {
        size_t best = m_kept.size();
        for (size_t i = 0; i < m_kept.size(); ++i) {
            const uint64_t cap = m_kept[i].capacity;
            if (cap < size || (m_closeFit && cap > size + size / 4 + (64u << 10)))
                continue;
            if (best == m_kept.size() || cap < m_kept[best].capacity)
                best = i;
        }
        if (best != m_kept.size()) {
            out = std::move(m_kept[best]);
            m_kept.erase(m_kept.begin() + std::ptrdiff_t(best));
            m_keptBytes -= out.capacity;
            m_lent += out.capacity;
            return true;
        }
        trim(size);
        if (!out.allocate(size))
            return false;
        m_lent += out.capacity;
        return true;
    }

    void give(WorkBuffer &b)
    {
        if (!b.data)
            return;
        m_lent -= b.capacity;
        m_keptBytes += b.capacity;
        m_kept.push_back(std::move(b));
        trim(0);
    }

    void clear()
    {
        while (!m_kept.empty()) {
            m_keptBytes -= m_kept.back().capacity;
            m_kept.back().release(m_between);
            m_kept.pop_back();
        }
    }

private:
    // Frees the oldest kept buffers until room more bytes fit the limit.
    void trim(uint64_t room)
    {
        while (!m_kept.empty() && m_lent + m_keptBytes + room > m_limit) {
            m_keptBytes -= m_kept.front().capacity;
            m_kept.front().release(m_between);
            m_kept.erase(m_kept.begin());
        }
    }

    std::function<void()> m_between; // called after each buffer freed
    std::vector<WorkBuffer> m_kept; // oldest first
    uint64_t m_keptBytes = 0;
    uint64_t m_lent = 0;
    uint64_t m_limit = 0;
    bool m_closeFit = false;
};

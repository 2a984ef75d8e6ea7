// A work buffer whose pages stay untouched until used (sharedbuffers.h
// keeps them from batch to batch).
#pragma once

#include "system/mappedpages.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <utility>

// A work buffer whose pages stay untouched (and so not resident) until used.
// Large buffers are mapped from the system directly where it can, so that
// a buffer given back returns its pages at once instead of leaving them in
// the heap.
struct WorkBuffer {
    uint8_t *data = nullptr;
    uint64_t capacity = 0;
    // The most bytes it has been taken for (sharedbuffers.h): its pages up
    // to there are resident, the rest untouched.
    uint64_t touched = 0;
    // The bytes it is taken for now, while a stock has lent it out.
    uint64_t held = 0;

    WorkBuffer() = default;
    WorkBuffer(const WorkBuffer &) = delete;
    WorkBuffer &operator=(const WorkBuffer &) = delete;
    WorkBuffer(WorkBuffer &&o) noexcept :
            data(o.data), capacity(o.capacity), touched(o.touched), held(o.held), mapped(o.mapped)
    {
        o.data = nullptr;
        o.capacity = 0;
        o.touched = 0;
        o.held = 0;
        o.mapped = false;
    }
    WorkBuffer &operator=(WorkBuffer &&o) noexcept
    {
        std::swap(data, o.data);
        std::swap(capacity, o.capacity);
        std::swap(touched, o.touched);
        std::swap(held, o.held);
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
        touched = 0;
        held = 0;
        mapped = false;
        if (between)
            between();
    }

private:
    static constexpr uint64_t kMappedBufferSize = 256u << 10;
    bool mapped = false;
};

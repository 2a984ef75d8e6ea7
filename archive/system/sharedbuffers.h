// Work buffers kept from batch to batch for the threads of a pipeline: a
// buffer given back serves any later request it has room for, so that its
// pages are faulted in once per run instead of once per batch, and the
// threads do not take turns mapping and unmapping memory (which the system
// does one thread at a time). New buffers are made as large as the largest
// request expected (setStandardSize): their pages stay untouched, and so
// cost nothing, until a request needs them, and any kept buffer fits any
// request. What is held stays within a limit: the bytes asked for of the
// buffers handed out (as the pipeline's flight counts them) and, of the
// kept ones, the bytes each has been used for (its resident pages); beyond
// it the kept buffers used for the least are freed, outside the lock.
#pragma once

#include "system/workbuffers.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class SharedBufferStock {
public:
    void setLimit(uint64_t bytes);
    // The size new buffers are made at (at least the request's).
    void setStandardSize(uint64_t bytes);

    // A buffer of at least size bytes: the kept one that has room and needs
    // the fewest new pages for it, or a new one. False when none can be had.
    bool take(uint64_t size, WorkBuffer &out);
    // Keeps b (which is left empty) for a later request.
    void give(WorkBuffer &b);
    // Frees every kept buffer, with between() called after each slice of a
    // large one.
    void clear(const std::function<void()> &between = {});

    // A buffer of size bytes kept apart, outside the limit, taken before
    // the threads that use the stock start: the last resort of a request
    // that finds no memory otherwise. False when it cannot be had.
    bool keepReserve(uint64_t size);
    // Hands the reserve out for a request of up to its size; false when it
    // is out already, or too small. It comes back through give().
    bool takeReserve(uint64_t size, WorkBuffer &out);

private:
    std::mutex m_mutex;
    std::vector<WorkBuffer> m_kept; // oldest first
    uint64_t m_keptBytes = 0;
    uint64_t m_lent = 0; // asked for, of the buffers handed out
    uint64_t m_limit = 0;
    uint64_t m_standard = 0;
    WorkBuffer m_reserve;
    const uint8_t *m_reserveData = nullptr; // while handed out

};

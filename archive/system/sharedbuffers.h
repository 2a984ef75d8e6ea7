// Work buffers kept from batch to batch for the threads of a pipeline: a
// buffer given back serves a later request it fits closely, so that its
// pages are faulted in once per run instead of once per batch, and the
// threads do not take turns mapping and unmapping memory (which the system
// does one thread at a time). What is held (handed out and kept) stays
// within a limit; beyond it the oldest kept buffers are freed, outside the
// lock.
#pragma once

#include "system/workbuffers.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class SharedBufferStock {
public:
    void setLimit(uint64_t bytes);

    // A buffer of at least size bytes: a kept one that fits closely, or a
    // new one. False when none can be had.
    bool take(uint64_t size, WorkBuffer &out);
    // Keeps b (which is left empty) for a later request.
    void give(WorkBuffer &b);
    // Frees every kept buffer, with between() called after each slice of a
    // large one.
    void clear(const std::function<void()> &between = {});

private:
    std::mutex m_mutex;
    std::vector<WorkBuffer> m_kept; // oldest first
    uint64_t m_keptBytes = 0;
    uint64_t m_lent = 0;
    uint64_t m_limit = 0;
};

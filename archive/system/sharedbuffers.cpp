/*
 * Lends WorkBuffers out and takes them back, with one mutex over the kept list and its two byte
 * totals. take() moves a buffer's capacity from kept to lent, give() moves it back and then trims
 * the kept list until both totals together fit the limit. The limit never makes take() fail; it
 * only decides how much stays kept.
 */
#include "system/sharedbuffers.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace {
// A kept buffer serves a request of up to this much less than its size.
bool fitsClosely(uint64_t capacity, uint64_t size)
{
    // A request of 1 MiB accepts up to 1 MiB + 256 KiB + 64 KiB, so 1344 KiB; the fixed part lets
    // small requests share buffers.
    return capacity >= size && capacity <= size + size / 4 + (64u << 10);
}
} // namespace

void SharedBufferStock::setLimit(uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_limit = bytes;
}

bool SharedBufferStock::take(uint64_t size, WorkBuffer &out)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t best = m_kept.size();
        for (size_t i = 0; i < m_kept.size(); ++i) {
            if (!fitsClosely(m_kept[i].capacity, size))
                continue;
            if (best == m_kept.size() || m_kept[i].capacity < m_kept[best].capacity)
                best = i;
        }
        if (best != m_kept.size()) {
            // Move assignment swaps, so whatever out held before lands in this slot and is freed
            // by the erase.
            out = std::move(m_kept[best]);
            m_kept.erase(m_kept.begin() + std::ptrdiff_t(best));
            m_keptBytes -= out.capacity;
            m_lent += out.capacity;
            return true;
        }
    }
    if (!out.allocate(size))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lent += out.capacity;
    return true;
}

void SharedBufferStock::give(WorkBuffer &b)
{
    if (!b.data)
        return;
    std::vector<WorkBuffer> freed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Clamped so that the unsigned total cannot wrap below zero.
        m_lent -= std::min(m_lent, b.capacity);
        try {
            m_kept.push_back(std::move(b));
            m_keptBytes += m_kept.back().capacity;
        } catch (const std::bad_alloc &) {
            return; // b stays with the caller, which frees it
        }
        size_t drop = 0;
        // With a limit of 100 MiB, 60 lent and 30 then 20 kept, the 30 goes and 80 remain. Under
        // the initial limit of 0 nothing given back with a capacity stays.
        while (drop < m_kept.size() && m_lent + m_keptBytes > m_limit)
            m_keptBytes -= m_kept[drop++].capacity;
        if (drop > 0) {
            try {
                freed.reserve(drop);
            } catch (const std::bad_alloc &) {
            }
            // If the reserve failed, nothing is moved here and the erase below frees the buffers
            // under the lock instead.
            for (size_t i = 0; i < drop && freed.size() < freed.capacity(); ++i)
                freed.push_back(std::move(m_kept[i]));
            m_kept.erase(m_kept.begin(), m_kept.begin() + std::ptrdiff_t(drop));
        }
    }
    // freed goes here, outside the lock.
}

void SharedBufferStock::clear(const std::function<void()> &between)
{
    std::vector<WorkBuffer> kept;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Swapped out so that the slow release runs without the lock; m_lent stays, as lent
        // buffers are still out.
        kept.swap(m_kept);
        m_keptBytes = 0;
    }
    for (WorkBuffer &b : kept)
        b.release(between);
}

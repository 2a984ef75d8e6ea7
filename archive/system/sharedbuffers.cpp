/*
 * Lends work buffers to threads and takes them back, with one mutex over the kept list and its
 * byte counts. A buffer passes from take() to its user and back through give(), which adds it to
 * the kept list and then trims that list to the limit. The reserve goes round separately, through
 * takeReserve() and give(), and is not counted. Allocation runs without the lock.
 */
#include "system/sharedbuffers.h"

#include <algorithm>
#include <iterator>
#include <new>

void SharedBufferStock::setLimit(uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_limit = bytes;
}

void SharedBufferStock::setStandardSize(uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_standard = bytes;
}

bool SharedBufferStock::take(uint64_t size, WorkBuffer &out)
{
    uint64_t standard = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Among the kept buffers with room: one used for size already and
        // for the least beyond it, else the one used for the most.
        size_t best = m_kept.size();
        for (size_t i = 0; i < m_kept.size(); ++i) {
            const WorkBuffer &k = m_kept[i];
            if (k.capacity < size)
                continue;
            if (best == m_kept.size()) {
                best = i;
                continue;
            }
            const WorkBuffer &b = m_kept[best];
            const bool kReady = k.touched >= size;
            const bool bReady = b.touched >= size;
            // A buffer already used for size beats one that was not. For size 8, with room in all,
            // touched values 4, 10 and 20 give 10, leaving 20 for a larger request; 2 and 4 give
            // 4, which needs the fewest new pages.
            if (kReady != bReady ? kReady : (kReady ? k.touched < b.touched : k.touched > b.touched))
                best = i;
        }
        if (best != m_kept.size()) {
            out = std::move(m_kept[best]);
            m_kept.erase(m_kept.begin() + std::ptrdiff_t(best));
            // Must come before touched is raised: give() added the old value, and subtracting a
            // larger one would spoil the count.
            m_keptBytes -= out.touched;
            out.touched = std::max(out.touched, size);
            out.held = size;
            m_lent += size;
            return true;
        }
        standard = m_standard;
    }
    // A new one, as large as the largest request where that can be had.
    if (!(standard > size && out.allocate(standard)) && !out.allocate(size))
        return false;
    // Counts the request, not the capacity, even when the buffer was made at the standard size.
    out.touched = size;
    out.held = size;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lent += size;
    return true;
}

void SharedBufferStock::give(WorkBuffer &b)
{
    if (!b.data)
        return;
    std::vector<WorkBuffer> freed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The reserve is known by its data pointer and returns to its own slot before the counts
        // change, since takeReserve() never added it to m_lent.
        if (b.data == m_reserveData) {
            m_reserve = std::move(b);
            m_reserveData = nullptr;
            return;
        }
        m_lent -= std::min(m_lent, b.held);
        b.held = 0;
        try {
            m_kept.push_back(std::move(b));
            m_keptBytes += m_kept.back().touched;
        } catch (const std::bad_alloc &) {
            return; // b stays with the caller, which frees it
        }
        // Over the limit, the kept buffers used for the least go first.
        while (!m_kept.empty() && m_lent + m_keptBytes > m_limit) {
            // When m_lent alone exceeds the limit, this goes on until nothing is kept.
            const auto least = std::min_element(m_kept.begin(), m_kept.end(), [](const WorkBuffer &x, const WorkBuffer &y) {
                return x.touched < y.touched;
            });
            m_keptBytes -= least->touched;
            WorkBuffer gone = std::move(*least);
            m_kept.erase(least);
            try {
                freed.push_back(std::move(gone));
            } catch (const std::bad_alloc &) {
                // gone is freed right here, under the lock
            }
        }
    }
    // freed goes here, outside the lock.
}

void SharedBufferStock::clear(const std::function<void()> &between)
{
    std::vector<WorkBuffer> kept;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        kept.swap(m_kept);
        m_keptBytes = 0;
    }
    // Runs without the lock, so between() may itself use the stock. A reserve still handed out is
    // not freed here; give() puts it back later.
    for (WorkBuffer &b : kept)
        b.release(between);
    WorkBuffer reserve;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        reserve = std::move(m_reserve);
    }
    reserve.release(between);
}

bool SharedBufferStock::keepReserve(uint64_t size)
{
    WorkBuffer b;
    if (!b.allocate(size))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reserve = std::move(b);
    return true;
}

bool SharedBufferStock::takeReserve(uint64_t size, WorkBuffer &out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_reserve.data || m_reserve.capacity < size)
        return false;
    m_reserveData = m_reserve.data;
    out = std::move(m_reserve);
    return true;
}

/*
 * Bounds a pipeline through one mutex and one condition variable; callers of enter() and
 * waitOldest() wait on it for different conditions, so each change wakes them all.
 */
#include "system/flightlimit.h"

#include <algorithm>

FlightLimit::FlightLimit(uint64_t bytes, size_t items) : m_budget(bytes), m_window(std::max<size_t>(items, 1)) {}

void FlightLimit::raise(uint64_t bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_budget = std::max(m_budget, bytes);
    }
    m_left.notify_all();
}

bool FlightLimit::enter(size_t seq, uint64_t need)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_left.wait(lock, [&] {
        if (m_stopped)
            return true;
        // An empty flight admits an item of any size, else one above the budget would wait
        // forever. Otherwise both limits hold: with a window of 4 and 2 gone, item 5 may enter and
        // item 6 waits.
        if (m_flight.empty())
            return true;
        return seq < m_gone + m_window && m_used + need <= m_budget;
    });
    if (m_stopped)
        return false;
    m_flight.push_back(need);
    m_used += need;
    return true;
}

void FlightLimit::leave()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_flight.empty())
            return;
        m_used -= m_flight.front();
        m_flight.pop_front();
        ++m_gone;
    }
    m_left.notify_all();
}

bool FlightLimit::waitOldest(size_t seq)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_left.wait(lock, [&] { return m_stopped || m_gone >= seq; });
    return !m_stopped;
}

void FlightLimit::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
    }
    m_left.notify_all();
}

/*
 * Counts the threads inside under one mutex and holds newcomers back while the count has reached
 * the limit or one thread claims the gate alone. Each successful enter() or enterAlone() needs one
 * leave(), which wakes the waiters. Lowering the limit evicts no one; it only delays later
 * entries.
 */
#include "system/shrinkinggate.h"

#include <algorithm>
#include <chrono>

namespace {
constexpr auto kStopLook = std::chrono::milliseconds(10);
}

ShrinkingGate::ShrinkingGate(int limit) : m_limit(std::max(limit, 1)) {}

bool ShrinkingGate::enter(const std::atomic<bool> &stop)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_alone || m_held >= m_limit) {
        if (stop.load())
            return false;
        // The wait is bounded because setting stop does not signal m_left.
        m_left.wait_for(lock, kStopLook);
    }
    ++m_held;
    return true;
}

bool ShrinkingGate::enterAlone(const std::atomic<bool> &stop)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_alone) {
        if (stop.load())
            return false;
        m_left.wait_for(lock, kStopLook);
    }
    m_alone = true; // no one else enters from now on
    // The claim is already made, so the count can only fall; giving up must withdraw it and wake
    // those it held back.
    while (m_held > 0) {
        if (stop.load()) {
            m_alone = false;
            m_left.notify_all();
            return false;
        }
        m_left.wait_for(lock, kStopLook);
    }
    ++m_held;
    m_holdingAlone = true;
    return true;
}

void ShrinkingGate::leave()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_held;
        if (m_holdingAlone) {
            m_holdingAlone = false;
            m_alone = false;
        }
    }
    m_left.notify_all();
}

bool ShrinkingGate::fewer()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_held == 0)
        return false;
    // The caller has already left and is not counted: with a limit of 8 and five still inside, the
    // limit becomes 5.
    m_limit = std::max(1, std::min(m_limit, m_held));
    return true;
}

void ShrinkingGate::toOne()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_limit = 1;
}

int ShrinkingGate::limit() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_limit;
}

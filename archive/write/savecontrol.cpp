/*
 * Holds the state shared by one save behind a single mutex. State changes end in changed(), which
 * raises the version and wakes the waiters, so a thread can take a snapshot and then wait for
 * anything newer. A failure also requests the stop, which releases waitToPlace with false.
 */
#include "write/savecontrol.h"

#include <chrono>

void SaveControl::changed()
{
    ++m_state.version;
    m_changed.notify_all();
}

void SaveControl::requestStop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopRequested)
            return;
        m_stopRequested = true;
        stop.store(true);
        changed();
    }
    // Runs after the mutex is released, so the callback may use this object; repeated requests
    // have already returned above.
    if (m_onStop)
        m_onStop();
}

void SaveControl::advance(size_t record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.position = record;
    changed();
}

void SaveControl::fail(WriteCode code, size_t record, const WriteDetail &detail)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // First in time, not in list order; later failures return here because the first one
        // requests the stop.
        if (m_state.failure != WriteCode::Complete)
            return;
        m_state.failure = code;
        m_state.failedRecord = record;
        m_state.detail = detail;
        changed();
    }
    requestStop();
}

bool SaveControl::waitToPlace()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_state.waitingToPlace = true;
    changed();
    m_changed.wait(lock, [this] { return m_allowed || m_stopRequested; });
    // A stop wins even when the go-ahead has been given.
    return m_allowed && !m_stopRequested;
}

void SaveControl::allowPlacing()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_allowed = true;
    changed();
}

void SaveControl::finish(WriteCode code, const WriteDetail &detail)
{
    // Must come before the lock below, since fail() takes the same mutex. An earlier failure stays
    // in place.
    if (code != WriteCode::Complete)
        fail(code, kNoRecord, detail);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.finished = true;
    changed();
}

void SaveControl::addThreads(int n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.running += n;
    changed();
}

int SaveControl::startThreads(ThreadGroup &group, int count, const std::function<void(int)> &body)
{
    addThreads(count);
    const int started = group.start(count, body);
    // Takes back those that never started: 4 asked and 3 started adds -1.
    if (started != count)
        addThreads(started - count);
    return started;
}

void SaveControl::threadEnded()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_state.running;
    changed();
}

SaveControl::State SaveControl::snapshot()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

void SaveControl::waitForChange(uint64_t version, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Returns at once if the version has already moved on, so a change made since the snapshot is
    // not missed.
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_state.version != version; });
}

/*
 * Hands written ranges from the writing thread to one background thread through a queue guarded by
 * m_mutex. add() appends a range and wakes run(), which takes the oldest and starts its write-out
 * with the lock released, so add() does not wait for that call.
 */
#include "system/writebehind.h"

#include <exception>

#if defined(__linux__)
#include <fcntl.h>
#endif

void WriteBehind::start(int fd)
{
#if defined(__linux__)
    m_fd = fd;
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::exception &) {
        m_fd = -1;
    }
#else
    (void)fd;
#endif
}

void WriteBehind::add(uint64_t from, uint64_t to)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ranges.emplace_back(from, to);
    }
    m_added.notify_one();
}

void WriteBehind::stop()
{
    // Lets stop() run twice, as when the destructor follows an explicit call, or after start() got
    // no thread.
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_added.notify_one();
    m_thread.join();
}

void WriteBehind::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_added.wait(lock, [this] { return m_stopping || !m_ranges.empty(); });
        if (m_stopping)
            return;
        const auto range = m_ranges.front();
        m_ranges.pop_front();
        lock.unlock();
#if defined(__linux__)
        // Only starts the writing; a failure shows again in the flush.
        sync_file_range(m_fd, off64_t(range.first), off64_t(range.second - range.first), SYNC_FILE_RANGE_WRITE);
#else
        (void)range;
#endif
        lock.lock();
    }
}

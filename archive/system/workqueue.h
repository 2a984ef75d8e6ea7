// A bounded first-in, first-out queue between the stages of a pipeline:
// producers wait while it is full, consumers while it is empty. finish()
// says no more will come (consumers take what is left, then are told the
// end); close() stops at once: puts and takes fail, and what is left inside
// is dropped by clear() on the thread that calls it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

template <typename T> class WorkQueue {
public:
    explicit WorkQueue(size_t capacity) : m_capacity(capacity ? capacity : 1) {}

    // False (item not taken) once finished or closed.
    bool put(T &item)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_room.wait(lock, [&] { return m_closed || m_finished || m_items.size() < m_capacity; });
        if (m_closed || m_finished)
            return false;
        m_items.push_back(std::move(item));
        m_ready.notify_one();
        return true;
    }

    // False at the end (finished and empty) or once closed.
    bool take(T &out)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [&] { return m_closed || m_finished || !m_items.empty(); });
        if (m_closed || m_items.empty())
            return false;
        out = std::move(m_items.front());
        m_items.pop_front();
        m_room.notify_one();
        return true;
    }

    void finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_ready.notify_all();
        m_room.notify_all();
    }

    void close()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
        }
        m_ready.notify_all();
        m_room.notify_all();
    }

    void clear()
    {
        std::deque<T> items;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            items.swap(m_items);
        }
    }

private:
    const size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::deque<T> m_items;
    bool m_finished = false;
    bool m_closed = false;
};

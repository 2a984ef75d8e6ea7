// A queue between the stages of a pipeline that hands its items on in the
// order of their sequence numbers, whatever order they arrive in: several
// threads put, one takes item 0, then 1, then 2... It is bounded by a
// window: an item may only be put while its number is less than the next
// to be taken plus the window, so the items waiting never exceed it and a
// producer far ahead waits for the slow one. Closing it wakes everyone:
// puts and takes fail from then on, and what is left inside is dropped by
// clear() on the thread that calls it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <utility>

template <typename T> class OrderedQueue {
public:
    explicit OrderedQueue(size_t window) : m_window(window ? window : 1) {}

    // Waits until seq is within the window; false (item not taken) once
    // closed.
    bool put(size_t seq, T &item)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_room.wait(lock, [&] { return m_closed || seq < m_next + m_window; });
        if (m_closed)
            return false;
        m_items.emplace(seq, std::move(item));
        if (seq == m_next)
            m_ready.notify_one();
        return true;
    }

    // Waits for the item with the next sequence number; false once closed.
    bool take(T &out)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [&] { return m_closed || (!m_items.empty() && m_items.begin()->first == m_next); });
        if (m_closed)
            return false;
        auto it = m_items.begin();
        out = std::move(it->second);
        m_items.erase(it);
        ++m_next;
        m_room.notify_all();
        return true;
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

    // Drops every item still inside (after close(), on the calling thread).
    void clear()
    {
        std::map<size_t, T> items;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            items.swap(m_items);
        }
    }

private:
    const size_t m_window;
    std::mutex m_mutex;
    std::condition_variable m_ready; // the next item arrived, or closed
    std::condition_variable m_room; // the window moved, or closed
    std::map<size_t, T> m_items;
    size_t m_next = 0;
    bool m_closed = false;
};

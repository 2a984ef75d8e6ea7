// What a pipeline holds in flight: items enter in order within a budget of
// bytes and a window of items, and leave in the same order as the last
// stage is done with each. An item larger than the whole budget still
// enters, once nothing else is in flight. Since the oldest item always
// holds its share, the stage that finishes items in order never waits for
// one that cannot enter.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

class FlightLimit {
public:
    FlightLimit(uint64_t bytes, size_t items);

    // Raises the byte budget to bytes (it never shrinks).
    void raise(uint64_t bytes);

    // Item number seq (0, 1, 2... in turn) enters with need bytes, waiting
    // for room. False once stopped.
    bool enter(size_t seq, uint64_t need);
    // The oldest item in flight leaves.
    void leave();
    // Waits until item seq is the oldest in flight: every item before it
    // has left. False once stopped.
    bool waitOldest(size_t seq);

    void stop();

private:
    std::mutex m_mutex;
    std::condition_variable m_left;
    uint64_t m_budget;
    const size_t m_window;
    std::deque<uint64_t> m_flight; // bytes of each item in flight, oldest first
    uint64_t m_used = 0;
    size_t m_gone = 0; // items that have left
    bool m_stopped = false;
};

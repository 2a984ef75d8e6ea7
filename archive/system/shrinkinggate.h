// How many threads may hold a costly resource at once (the high-memory
// compressor's working state): as many as asked at first, fewer each time
// one of them finds there is no memory for it beside the others, down to
// one. A thread can also wait to hold it alone, with every other kept out
// until it is done.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

class ShrinkingGate {
public:
    explicit ShrinkingGate(int limit);

    // Waits for a place; false when stop was set meanwhile (looked at every
    // few milliseconds).
    bool enter(const std::atomic<bool> &stop);
    // Waits until no other thread holds a place and takes the only one.
    bool enterAlone(const std::atomic<bool> &stop);
    void leave();
    // A thread that left after failing for want of memory: from now on at
    // most as many as still hold a place (at least one). False when there
    // was no one else to make room: it failed alone.
    bool fewer();
    // From now on one at a time.
    void toOne();
    int limit() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_left;
    int m_limit;
    int m_held = 0;
    bool m_alone = false; // one thread waits to hold it alone, or does
    bool m_holdingAlone = false;
};

// The threads of one stage of a pipeline: started together, each running
// the stage's loop with its number, joined together. Where the system
// cannot start as many threads as asked, the stage works with those it
// could start; a stage that got none is told so and the pipeline fails
// instead of waiting for it.
#pragma once

#include <functional>
#include <thread>
#include <vector>

class ThreadGroup {
public:
    ThreadGroup() = default;
    ~ThreadGroup() { join(); }
    ThreadGroup(const ThreadGroup &) = delete;
    ThreadGroup &operator=(const ThreadGroup &) = delete;

    // Starts up to count threads running body(0), body(1)...; returns how
    // many started.
    int start(int count, const std::function<void(int)> &body);
    // Waits for every thread to end.
    void join();
    int size() const { return int(m_threads.size()); }

private:
    std::vector<std::thread> m_threads;
};

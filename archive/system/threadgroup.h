// The threads of one stage of a pipeline: started together, each running
// the stage's loop with its number, joined together. Where the system
// cannot start as many threads as asked, the stage works with those it
// could start; a stage that got none is told so and the pipeline fails
// instead of waiting for it. The threads get stacks of kStageStackSize
// where the system lets it be chosen, not the system's 8 MiB: the stages'
// loops go no deeper, and under an address-space limit a dozen full stacks
// would take the room their work needs.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

constexpr size_t kStageStackSize = size_t(2) << 20;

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

    struct Thread; // one started thread and what it runs

private:
    std::vector<Thread *> m_threads;
};

// Background work handed out in order and collected in the same order.
//
// The writer and the extraction keep one thread (the caller, which is the
// GUI thread in the window) for everything that must happen in file order
// (reading input, writing output, progress, Cancel) and let worker threads
// do the costly middle step (compressing, decoding). The caller queues jobs
// with submit() and takes them back, oldest first, with waitOldest(), which
// never blocks for longer than the time it is given, so the caller can keep
// the window alive between waits. With no workers every job runs inside
// submit() on the caller's thread: the one-thread behaviour, step for step.
// Standard threads and locks are used (not Qt's) so that ThreadSanitizer
// sees every hand-over.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class OrderedPool {
public:
    // workers 0: run every job on the calling thread. Where the system
    // cannot start as many threads as asked, the pool works with those it
    // could start (none: everything on the caller); workers() tells.
    explicit OrderedPool(int workers);
    ~OrderedPool(); // waits for the jobs that are running; drops queued ones
    OrderedPool(const OrderedPool &) = delete;
    OrderedPool &operator=(const OrderedPool &) = delete;

    int workers() const { return m_workers; }

    // Queues a job. Jobs start in submission order; each runs exactly once,
    // unless dropPending() removes it before it starts.
    void submit(std::function<void()> job);

    // Jobs submitted and not yet taken back by waitOldest().
    size_t inFlight() const { return m_jobs.size(); }
    // Jobs submitted that no worker has started, and that dropPending() or
    // dropQueued() has not forgotten; any thread may ask.
    size_t queued();

    // Waits at most timeoutMs for the oldest job in flight to finish. True
    // when it has finished (it is then taken out of the pool); false on
    // time-out, or when nothing is in flight.
    bool waitOldest(int timeoutMs);

    // Forgets every job that has not started yet and waits for the running
    // ones; nothing is in flight afterwards.
    void dropPending();

    // Forgets every job that has not started yet without waiting: the jobs
    // already running stay in flight, to be taken back with waitOldest().
    void dropQueued();

    // The number of workers for a requested count: 0 or less means one per
    // CPU the process may use (usableCpuCount: its affinity mask and its
    // control group's quota, not the machine's core count). A count of 1
    // means no worker at all (everything on the caller).
    static int workersFor(int jobs);

private:
    struct Job {
        std::function<void()> work;
        bool started = false;
        bool done = false;
    };
    void workerLoop();

    int m_workers;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_queued; // a job was queued, or the pool is closing
    std::condition_variable m_finished; // a job finished
    std::deque<std::shared_ptr<Job>> m_jobs; // in flight, oldest first
    std::deque<std::shared_ptr<Job>> m_waiting; // not started yet, oldest first
    bool m_closing = false;
};

// A budget of bytes shared by worker threads: a job that needs a large
// amount of memory (a 1 GiB compression state) takes its share first and
// gives it back when done, so that N workers never hold more than the
// budget at once. A request above the whole budget is cut to the budget, so
// such a job still runs, alone.
class MemoryBudget {
public:
    explicit MemoryBudget(uint64_t bytes) : m_total(bytes ? bytes : 1), m_free(m_total) {}
    uint64_t take(uint64_t bytes); // blocks until the share is free; returns what was taken
    void give(uint64_t taken);
    uint64_t total() const { return m_total; }

private:
    const uint64_t m_total;
    uint64_t m_free;
    std::mutex m_mutex;
    std::condition_variable m_freed;
};

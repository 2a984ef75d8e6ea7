/*
 * Runs jobs on worker threads and hands them back in submission order, and shares out a byte
 * budget. A job sits in m_jobs until the caller takes it back and in m_waiting until a worker
 * picks it up, so both queues share one Job. Submitting, collecting and dropping belong to a
 * single thread, since inFlight() reads m_jobs without the lock.
 */
#include "system/workpool.h"

#include "system/cpucount.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace {
constexpr int kMaxWorkers = 64;
}

OrderedPool::OrderedPool(int workers) : m_workers(std::clamp(workers, 0, kMaxWorkers))
{
    try {
        m_threads.reserve(size_t(m_workers));
        for (int i = 0; i < m_workers; ++i)
            m_threads.emplace_back([this] { workerLoop(); });
    } catch (const std::exception &) {
        // No more threads (or no memory for their stacks): work with the
        // ones that started.
    }
    // Counts the threads that really started; workerLoop() never reads it, so they may already be
    // running.
    m_workers = int(m_threads.size());
}

OrderedPool::~OrderedPool()
{
    // Empties m_waiting first: workers leave only once it is empty, and would otherwise run every
    // queued job before the join.
    dropPending();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
    }
    m_queued.notify_all();
    for (std::thread &t : m_threads)
        t.join();
}

int OrderedPool::workersFor(int jobs)
{
    if (jobs <= 0)
        jobs = usableCpuCount();
    // A request for 1 gives 0 workers, 2 gives 2 and 100 gives 64.
    return jobs <= 1 ? 0 : std::min(jobs, kMaxWorkers);
}

void OrderedPool::submit(std::function<void()> job)
{
    auto entry = std::make_shared<Job>();
    entry->work = std::move(job);
    if (m_workers == 0) {
        entry->started = true;
        entry->work();
        entry->work = nullptr;
        entry->done = true;
        m_jobs.push_back(std::move(entry));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(entry);
        m_waiting.push_back(std::move(entry));
    }
    m_queued.notify_one();
}

void OrderedPool::workerLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_queued.wait(lock, [this] { return m_closing || !m_waiting.empty(); });
        if (m_waiting.empty())
            return; // closing
        const std::shared_ptr<Job> job = std::move(m_waiting.front());
        m_waiting.pop_front();
        job->started = true;
        lock.unlock();
        job->work();
        lock.lock();
        // Cleared before done is set, so the job's captures are gone when waitOldest() reports it.
        // Their destructors run with m_mutex held and must not call the pool's locking methods.
        job->work = nullptr;
        job->done = true;
        m_finished.notify_all();
    }
}

bool OrderedPool::waitOldest(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_jobs.empty())
        return false;
    const std::shared_ptr<Job> oldest = m_jobs.front();
    if (!m_finished.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                             [&oldest] { return oldest->done; }))
        return false;
    m_jobs.pop_front();
    return true;
}

size_t OrderedPool::queued()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting.size();
}

void OrderedPool::dropQueued()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_waiting.clear();
    m_jobs.erase(
        std::remove_if(m_jobs.begin(), m_jobs.end(), [](const std::shared_ptr<Job> &j) { return !j->started; }),
        m_jobs.end());
}

void OrderedPool::dropPending()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_waiting.clear();
    // Every job still in flight has started: wait for each to finish.
    m_finished.wait(lock, [this] {
        // Jobs just dropped from m_waiting will never be done; waiting for them would hang.
        return std::all_of(m_jobs.begin(), m_jobs.end(),
                           [](const std::shared_ptr<Job> &j) { return j->done || !j->started; });
    });
    m_jobs.clear();
}

uint64_t MemoryBudget::take(uint64_t bytes)
{
    // With a total of 100, a request for 250 waits until all 100 are free and returns 100; that
    // result, not the request, is what give() must get back.
    const uint64_t share = std::min(bytes, m_total);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_freed.wait(lock, [this, share] { return m_free >= share; });
    m_free -= share;
    return share;
}

void MemoryBudget::give(uint64_t taken)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free += taken;
    }
    // Wakes all, since waiters want different shares: the one woken alone might still not fit
    // while another would.
    m_freed.notify_all();
}

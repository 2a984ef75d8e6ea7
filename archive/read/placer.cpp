/*
 * Runs a queue between the thread that hands files over and one worker thread. place() appends an
 * item, loop() takes items from the front and does the file work with the mutex released, and
 * waitBelow() and finish() sleep in short slices so that their caller can do other work between
 * them. The queue, the flags and the results are all guarded by m_mutex. start() has to succeed
 * before anything is waited for, since only loop() empties the queue.
 */
#include "read/placer.h"

#include <chrono>

Placer::Placer(bool keepGoing) : m_keepGoing(keepGoing) {}

Placer::~Placer()
{
    // No thread was started, so there is none to join.
    if (m_thread.size() == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

bool Placer::start()
{
    return m_thread.start(1, [this](int) { loop(); }) == 1;
}

void Placer::place(size_t pos, std::unique_ptr<PendingFile> file, const QString &destination, bool occupied,
                   const QString &name)
{
    bool wake;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A busy thread, or one with items still queued, looks at the queue again before it
        // sleeps, so only an idle one needs waking.
        wake = m_queue.empty() && !m_busy;
        m_queue.push_back({pos, std::move(file), destination, occupied, name});
    }
    if (wake)
        m_wake.notify_one();
}

bool Placer::stopped() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopped;
}

bool Placer::waitBelow(size_t most, const std::function<bool()> &between)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // most must be at least 1, as no queue is shorter than 0. The file being placed has left the
    // queue and is not counted: with most 4, this returns at 3 queued while another may still be
    // open in loop().
    while (m_queue.size() >= most) {
        if (m_room.wait_for(lock, std::chrono::milliseconds(kWaitSliceMs), [this, most] { return m_queue.size() < most; }))
            break;
        lock.unlock();
        const bool goOn = between();
        lock.lock();
        if (!goOn)
            return false;
    }
    return true;
}

void Placer::finish(uint64_t &placed, std::vector<Failure> &failures, const std::function<void()> &between)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_idle.wait_for(lock, std::chrono::milliseconds(kWaitSliceMs),
                            [this] { return m_queue.empty() && !m_busy; })) {
        lock.unlock();
        between();
        lock.lock();
    }
    placed = m_placed;
    failures = m_failures;
}

void Placer::loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // The end is acted on only once the queue is empty, so the destructor's join waits for the
        // remaining items.
        m_wake.wait(lock, [this] { return m_ending || !m_queue.empty(); });
        if (m_queue.empty()) {
            m_idle.notify_all();
            if (m_ending)
                return;
            continue;
        }
        Item item = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        m_room.notify_all();
        // Only this thread changes m_stopped, so the copy stays true after the unlock.
        const bool skip = m_stopped;
        lock.unlock();
        bool ok = false;
        QString why;
        if (!skip) {
            ok = item.file->place(item.destination, item.occupied);
            if (!ok)
                why = item.name + QStringLiteral(": ") + item.file->errorString();
        }
        // Done before m_busy is cleared, so finish() cannot return while the file object still
        // exists.
        item.file.reset(); // placed, or thrown away
        lock.lock();
        m_busy = false;
        if (ok) {
            ++m_placed;
        } else if (!skip) {
            m_failures.push_back({item.pos, why});
            m_stopped = !m_keepGoing;
        }
        if (m_queue.empty())
            m_idle.notify_all();
    }
}

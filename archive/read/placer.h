// The last stage of an extraction with workers: the complete files of the
// entries, handed over in entry order, placed under their names in that
// order by a thread of its own, so that the calling thread, which walks
// the entries, keeps the progress and watches Cancel, never waits on the
// file system for it. A file that cannot be placed stops the placing of
// every later one (unless the run keeps going), as the walk would have
// stopped there.
#pragma once

#include "system/pendingfile.h"
#include "system/threadgroup.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class Placer {
public:
    struct Failure {
        size_t pos = 0; // the entry's position in the walk
        QString detail; // "a/b.txt: Permission denied"
    };

    explicit Placer(bool keepGoing);
    ~Placer(); // places what was handed over, then ends its thread

    // Starts the thread; false when the system has no thread for it.
    bool start();

    // The complete file of the entry at position pos (positions only go up).
    void place(size_t pos, std::unique_ptr<PendingFile> file, const QString &destination, bool occupied,
               const QString &name);

    // True once a file could not be placed (and nothing after it will be).
    bool stopped() const;

    // Waits until fewer than most files wait to be placed (each holds an
    // open file), calling between every kWaitSliceMs; false when between
    // said to stop waiting.
    bool waitBelow(size_t most, const std::function<bool()> &between);

    // Waits until every file handed over is placed or thrown away (calling
    // between every kWaitSliceMs), and gives what was placed and what
    // failed, in entry order.
    void finish(uint64_t &placed, std::vector<Failure> &failures, const std::function<void()> &between);

    static constexpr int kWaitSliceMs = 20;

private:
    struct Item {
        size_t pos;
        std::unique_ptr<PendingFile> file;
        QString destination;
        bool occupied;
        QString name;
    };
    void loop();

    const bool m_keepGoing;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake; // something to place, or the end
    std::condition_variable m_idle; // the queue ran empty
    std::condition_variable m_room; // a file was taken from the queue
    std::deque<Item> m_queue;
    bool m_busy = false;
    bool m_ending = false;
    bool m_stopped = false;
    uint64_t m_placed = 0;
    std::vector<Failure> m_failures;
    ThreadGroup m_thread; // one thread
};

// What the stages of one save and the thread that conducts them share: the
// stop request, how far the write stage has got, the first failure, the
// go-ahead for the last step and its outcome, and how many stage threads
// are still running. The conductor looks at a snapshot of it every few
// milliseconds, or as soon as something changes.
#pragma once

#include "format/writeresult.h"
#include "system/threadgroup.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

class SaveControl {
public:
    // Every stage looks at this between items and between blocks of large
    // ones.
    std::atomic<bool> stop{false};
    // Source bytes done, for the progress: a file's bytes once read, the
    // bytes of a piece that is compressed once compressed. Only added to.
    std::atomic<uint64_t> sourceBytes{0};
    void addSourceBytes(uint64_t n) { sourceBytes.fetch_add(n, std::memory_order_relaxed); }

    // What requestStop() does besides setting stop: wake every stage that
    // waits (closing its queues).
    void setOnStop(std::function<void()> onStop) { m_onStop = std::move(onStop); }
    // Sets stop and wakes every stage, once.
    void requestStop();

    // The write stage is done with every record before record.
    void advance(size_t record);
    // A stage failed on the record (kNoRecord: after the files): the first
    // failure is kept, and the save stops.
    static constexpr size_t kNoRecord = SIZE_MAX;
    void fail(WriteCode code, size_t record, const WriteDetail &detail);
    // The write stage has the whole archive in its temporary file: it waits
    // for the go-ahead to put it in place. False when stopped instead.
    bool waitToPlace();
    // The conductor's go-ahead.
    void allowPlacing();
    // The last step is over: Complete, or its failure.
    void finish(WriteCode code, const WriteDetail &detail);

    // Starts up to count threads of group running body, each counted from
    // before it starts until it ends (StageThread), so that a conductor that
    // sees none running knows none is about to; returns how many started.
    int startThreads(ThreadGroup &group, int count, const std::function<void(int)> &body);
    void threadEnded();

    struct State {
        uint64_t version = 0; // changes with every change
        size_t position = 0; // records done by the write stage
        WriteCode failure = WriteCode::Complete; // the first failure's code (Complete: none)
        size_t failedRecord = kNoRecord;
        WriteDetail detail;
        bool waitingToPlace = false;
        bool finished = false;
        int running = 0;
    };
    State snapshot();
    // Waits at most timeoutMs for a change after the snapshot of version.
    void waitForChange(uint64_t version, int timeoutMs);

private:
    void changed(); // with m_mutex held
    void addThreads(int n);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_onStop;
    bool m_stopRequested = false;
    bool m_allowed = false;
    State m_state;
};

// Counts a stage thread for its whole body.
class StageThread {
public:
    explicit StageThread(SaveControl &control) : m_control(control) {}
    ~StageThread() { m_control.threadEnded(); }
    StageThread(const StageThread &) = delete;
    StageThread &operator=(const StageThread &) = delete;

private:
    SaveControl &m_control;
};

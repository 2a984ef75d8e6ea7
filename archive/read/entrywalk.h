// The chosen entries of a run, walked in entry order by the calling thread
// while worker threads do each entry's work ahead of the walk: for
// extraction, decoding its items into a file that has no name yet; for
// verification, decoding them into nothing.
//
// The stages, each joined to the next by a bounded queue kept in order:
//   submit  (calling thread) runs of consecutive entries go to the work
//           pool as one job each, so that thousands of small files do not
//           cost a hand-over each; at most kMostEntriesAhead entries and
//           kMostBytesAhead decoded bytes are ahead of the walk;
//   work    (worker threads) each job does its entries' work in order,
//           reading the archive at positions, with work buffers of its own;
//           an entry of more than one job's worth whose items can be done
//           apart (a large texture's chunks) near the end of the run is a
//           job per item instead, so that several workers share it
//           rather than wait for the one that has it (SplitEntryWork);
//   take    (calling thread) the walk takes each entry's outcome at its
//           turn, in entry order, and decides what becomes of it (places
//           the file, counts, reports). While it waits it keeps the window
//           alive and watches Cancel.
// Cancel, and the end of a run, stop the workers at their next block of
// 1 MiB; what they were doing is thrown away.
//
// Every outcome is the one the calling thread alone would have had: a
// failure that depends on what else is going on (no memory, a full disk,
// no more files) is not taken from a worker as it is: everything ahead is
// thrown away and the entry is done again on the calling thread, alone.
// After a worker ran out of memory, the rest of the run is done on the
// calling thread. Under a limit of the address space, workers are only
// started as far as they leave room for the work. With no workers, every
// entry is done at its turn on the calling thread: the one-thread run.
#pragma once

#include "codec/itemdecode.h"
#include "progress.h"
#include "system/pendingfile.h"
#include "system/workpool.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

// What the work of one entry came to.
struct EntryOutcome {
    ExtractCode code = ExtractCode::Complete; // Complete (or skipped), or the failure's code
    bool skipped = false; // the output file was left as it was
    QString subject; // the failure's subject (extractResultText)
    QString detail; // where and why
    std::vector<ItemResult> items; // verification: each item's result
    // Extraction: the entry's name, its written file, and where it goes.
    QString name;
    std::unique_ptr<PendingFile> file;
    QString destination;
    bool occupied = false; // something was at destination
};

// What an entry's work is given: work buffers of its thread, and the gate
// it asks between blocks, which answers false when it must stop at once
// (its outcome is then thrown away).
struct EntryWorkContext {
    Ba2ItemBuffers &buffers;
    const std::function<bool()> &gate;
    // The work adds its decoded bytes here as they go (null: not counted).
    std::atomic<uint64_t> *decoded = nullptr;
};

// Does the work of the entry at position pos into out. Runs on any thread,
// several at once.
using EntryWork = std::function<void(size_t pos, EntryWorkContext &context, EntryOutcome &out)>;

// The work of an entry whose items several workers do at once, each item
// as a job of its own. begin runs first, on the worker of the first item:
// what comes before the items (false when that settles the outcome, and
// the items are not done). Then each item runs on whichever worker takes
// it, several at once, with out only read; an item is not done once an
// earlier one has failed. end, on the thread that takes the outcome, makes
// it from the items' results in item order. The three together give the
// outcome that the entry's EntryWork gives, which is what a run on the
// calling thread alone still does.
struct SplitEntryWork {
    std::function<int(size_t pos)> items; // 0 or 1: not split
    std::function<bool(size_t pos, EntryWorkContext &context, EntryOutcome &out)> begin;
    std::function<ItemResult(size_t pos, int item, EntryWorkContext &context, const EntryOutcome &out)> item;
    std::function<void(size_t pos, const std::vector<ItemResult> &results, EntryOutcome &out)> end;
};

class EntryWalk {
public:
    static constexpr size_t kMostEntriesAhead = 256; // each may hold an open file
    static constexpr uint64_t kMostBytesAhead = 512u << 20;
    static constexpr size_t kMostEntriesPerJob = 64;
    static constexpr uint64_t kBytesPerJob = 1u << 20;
    static constexpr uint64_t kCostPerEntry = 16u << 10; // what opening a file costs, as bytes
    static constexpr int kWaitSliceMs = 20;
    // What a worker takes of a limited address space: its stack, its heap
    // and the work buffers of a typical item.
    static constexpr uint64_t kAddressSpacePerWorker = 96u << 20;
    // Workers' buffers up to this size are had once, before the workers
    // start, for the whole run (see the constructor).
    static constexpr uint64_t kMostWorkerCapacityAhead = 64u << 20;

    // count positions; workers as OrderedPool::workersFor gives them (0:
    // all on the calling thread); bytesAt(pos): the entry's decoded bytes;
    // callerCapacity: the start size of the calling thread's work buffers;
    // workerCapacity: what the workers' buffers need for the largest item
    // of the run (0: not known). The hooks must outlive the walk.
    EntryWalk(size_t count, int workers, const ProgressHooks &hooks, EntryWork work,
              std::function<uint64_t(size_t pos)> bytesAt, uint64_t callerCapacity, uint64_t workerCapacity = 0);

    // Entries of more than kBytesPerJob decoded bytes with two items or
    // more, among the last as many entries as there are workers, are done
    // as split (set before the first take); a run of one such entry gets
    // workers for it.
    void splitLargeEntries(SplitEntryWork split);
    ~EntryWalk(); // stops the workers at their next block and throws their work away
    EntryWalk(const EntryWalk &) = delete;
    EntryWalk &operator=(const EntryWalk &) = delete;

    // The outcome of position pos, done ahead by a worker or here now.
    // Positions are taken in order, each once; the outcome stays valid
    // until the next call. Null when Cancel was pressed meanwhile.
    EntryOutcome *take(size_t pos);

private:
    struct Split; // what the jobs of a split entry share
    struct Batch {
        size_t first = 0;
        size_t end = 0;
        uint64_t bytes = 0;
        size_t jobs = 1; // in the pool: one, or one per item of a split entry
        size_t jobsTaken = 0; // taken back from the pool
        bool collected = false; // every job taken back
        std::vector<EntryOutcome> outcomes;
        std::unique_ptr<Split> split;
        std::atomic<uint64_t> decoded{0}; // by its work so far
        ~Batch();
    };
    class Shelf; // the workers' work buffers

    bool dependsOnTheRest(const EntryOutcome &out) const;
    void fill();
    void submit(size_t first, size_t end, uint64_t bytes);
    int splitItems(size_t pos) const;
    void submitSplit(size_t pos, int items, uint64_t bytes);
    void runSplitItem(Batch &b, int item);
    void endSplit(Batch &b);
    bool waitForFront();
    void dropAhead();
    EntryOutcome *doHere(size_t pos);
    EntryOutcome *takeOutcome(size_t pos);
    // Bytes progress (the hooks' setBytes): the entries before pos are
    // done; while pos is at work, decoded of its bytes are.
    void bytesBefore(size_t pos);
    void showBytes(uint64_t decoded);

    const size_t m_count;
    const ProgressHooks &m_hooks;
    const EntryWork m_work;
    const std::function<uint64_t(size_t)> m_bytesAt;
    int m_workers = 0;
    bool m_alone = false; // the rest of the run on the calling thread
    bool m_canceled = false;
    std::atomic<bool> m_stop{false};
    std::function<bool()> m_workerGate;
    std::function<bool()> m_callerGate;
    Ba2ItemBuffers m_buffers; // the calling thread's
    std::deque<std::unique_ptr<Batch>> m_batches; // oldest first; the pool's jobs in the same order
    size_t m_nextToSubmit = 0;
    size_t m_entriesAhead = 0;
    size_t m_jobsAhead = 0;
    SplitEntryWork m_split;
    uint64_t m_bytesAhead = 0;
    // Bytes progress: the run's decoded bytes, those of the entries before
    // m_bytesPos, the entry at work's, the last reported.
    bool m_countsBytes = false;
    uint64_t m_bytesTotal = 0;
    uint64_t m_bytesDone = 0;
    size_t m_bytesPos = 0;
    uint64_t m_bytesOfPos = 0;
    uint64_t m_bytesShown = 0;
    bool m_bytesReported = false;
    std::atomic<uint64_t> *m_hereDecoded = nullptr; // the entry done on this thread
    std::unique_ptr<Shelf> m_shelf;
    std::unique_ptr<OrderedPool> m_pool; // last: its threads go first
};

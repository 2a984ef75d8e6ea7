#include "read/entrywalk.h"
#include "format/extractresult.h"
#include "system/addressspace.h"

#include <algorithm>

#include <climits>
#include <condition_variable>
#include <mutex>
#include <new>

// What the jobs of a split entry share: whether its first job has done the
// entry's beginning (and whether the items are to be done), the first item
// that failed, and each item's result.
struct EntryWalk::Split {
    std::mutex mutex;
    std::condition_variable begun;
    bool beginDone = false;
    bool go = false;
    bool ended = false; // the outcome made from the results
    std::atomic<int> firstFailed{INT_MAX};
    std::vector<ItemResult> results;
};

EntryWalk::Batch::~Batch() = default;

// Work buffers lent to one job at a time. After a worker ran out of memory
// they are all given back to the system.
class EntryWalk::Shelf {
public:
    explicit Shelf(uint64_t capacity) : m_capacity(capacity) {}
    std::unique_ptr<Ba2ItemBuffers> take()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_free.empty()) {
                std::unique_ptr<Ba2ItemBuffers> b = std::move(m_free.back());
                m_free.pop_back();
                return b;
            }
        }
        return std::unique_ptr<Ba2ItemBuffers>(new (std::nothrow) Ba2ItemBuffers(m_capacity));
    }
    void give(std::unique_ptr<Ba2ItemBuffers> b)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.push_back(std::move(b));
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.clear();
    }

private:
    const uint64_t m_capacity;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Ba2ItemBuffers>> m_free;
};

EntryWalk::EntryWalk(size_t count, int workers, const ProgressHooks &hooks, EntryWork work,
                     std::function<uint64_t(size_t pos)> bytesAt, uint64_t callerCapacity,
                     uint64_t workerCapacity) :
        m_count(count),
        m_hooks(hooks), m_work(std::move(work)), m_bytesAt(std::move(bytesAt)), m_workers(std::max(workers, 0)),
        m_buffers(callerCapacity)
{
    m_workerGate = [this] { return !m_stop.load(std::memory_order_relaxed); };
    // On the calling thread the gate keeps the window alive and sees Cancel.
    m_callerGate = [this] {
        if (m_countsBytes && m_hereDecoded)
            showBytes(m_hereDecoded->load(std::memory_order_relaxed));
        m_hooks.stayResponsive();
        if (m_hooks.wasCanceled())
            m_canceled = true;
        return !m_canceled;
    };
    m_countsBytes = bool(m_hooks.setBytes);
    for (size_t pos = 0; m_countsBytes && pos < m_count; ++pos)
        m_bytesTotal += m_bytesAt(pos);
    if (m_countsBytes)
        m_bytesOfPos = m_count > 0 ? m_bytesAt(0) : 0;
    // Under a limit of the address space, only as many workers as leave
    // room besides their own share.
    const uint64_t left = addressSpaceLeft();
    if (left != UINT64_MAX)
        m_workers = int(std::min<uint64_t>(uint64_t(m_workers), left / kAddressSpacePerWorker / 2));
    // Each worker's buffers are had here, at the size the run's largest
    // item needs, before any worker starts: buffers that grew item by item
    // on the workers would be mapped and unmapped while the others fault
    // in the pages they read into, and every mapping stops the faults of
    // all threads of the process. Under a limit of the address space, or
    // for a larger item, they grow on the workers as items need.
    const bool ahead = left == UINT64_MAX && workerCapacity > 0 && workerCapacity <= kMostWorkerCapacityAhead;
    if (m_workers > 0 && m_count > 1) {
        m_shelf = std::make_unique<Shelf>(ahead ? workerCapacity : 0);
        m_pool = std::make_unique<OrderedPool>(m_workers);
        m_workers = m_pool->workers();
        for (int i = 0; ahead && i < m_workers; ++i) {
            std::unique_ptr<Ba2ItemBuffers> b(new (std::nothrow) Ba2ItemBuffers(workerCapacity));
            if (!b || !b->reserve(workerCapacity))
                break; // the rest are had by the workers as they need them
            m_shelf->give(std::move(b));
        }
    }
    if (!m_pool || m_workers == 0)
        m_alone = true;
}

void EntryWalk::splitLargeEntries(SplitEntryWork split)
{
    m_split = std::move(split);
    // A run of one entry has no workers; one whose items are done apart
    // gets them.
    if (m_pool || m_workers == 0 || m_count != 1 || !m_split.items)
        return;
    const int items = m_split.items(0);
    if (items < 2 || m_bytesAt(0) <= kBytesPerJob)
        return;
    m_shelf = std::make_unique<Shelf>(0);
    m_pool = std::make_unique<OrderedPool>(std::min(m_workers, items));
    m_workers = m_pool->workers();
    m_alone = m_workers == 0;
}

EntryWalk::~EntryWalk()
{
    dropAhead();
}

// A failure that another entry's work may have caused: memory, disk space
// or open files taken by the work ahead.
bool EntryWalk::dependsOnTheRest(const EntryOutcome &out) const
{
    return out.code == ExtractCode::NoMemory || out.code == ExtractCode::WriteError || out.code == ExtractCode::OpenError;
}

// The items of the entry at pos when it is done as split, 0 otherwise:
// a large entry among the last, where workers would otherwise wait.
int EntryWalk::splitItems(size_t pos) const
{
    // Before the last entries there is other work for every worker, and
    // the workers' files are their own: several threads writing into one
    // file take turns at the system's lock of the file.
    if (m_alone || !m_split.items || m_bytesAt(pos) <= kBytesPerJob || m_count - pos > size_t(m_workers))
        return 0;
    const int items = m_split.items(pos);
    return items >= 2 ? items : 0;
}

void EntryWalk::fill()
{
    if (m_alone)
        return;
    while (m_nextToSubmit < m_count) {
        const bool busy = m_jobsAhead >= size_t(m_workers);
        if (busy && (m_jobsAhead >= size_t(2 * m_workers + 2) || m_bytesAhead >= kMostBytesAhead))
            return;
        const int items = splitItems(m_nextToSubmit);
        if (items > 0) {
            if (m_entriesAhead + 1 > kMostEntriesAhead && !m_batches.empty())
                return;
            submitSplit(m_nextToSubmit, items, m_bytesAt(m_nextToSubmit) + kCostPerEntry);
            ++m_nextToSubmit;
            continue;
        }
        // A run of entries that together cost about one job's worth, up to
        // an entry that is split.
        size_t end = m_nextToSubmit;
        uint64_t bytes = 0;
        while (end < m_count && end - m_nextToSubmit < kMostEntriesPerJob &&
               (end == m_nextToSubmit || (bytes < kBytesPerJob && splitItems(end) == 0)))
            bytes += m_bytesAt(end++) + kCostPerEntry;
        if (m_entriesAhead + (end - m_nextToSubmit) > kMostEntriesAhead && !m_batches.empty())
            return;
        submit(m_nextToSubmit, end, bytes);
        m_nextToSubmit = end;
    }
}

void EntryWalk::submit(size_t first, size_t end, uint64_t bytes)
{
    auto batch = std::make_unique<Batch>();
    batch->first = first;
    batch->end = end;
    batch->bytes = bytes;
    batch->outcomes.resize(end - first);
    Batch *const b = batch.get();
    m_batches.push_back(std::move(batch));
    m_entriesAhead += end - first;
    m_bytesAhead += bytes;
    ++m_jobsAhead;
    m_pool->submit([this, b] {
        std::unique_ptr<Ba2ItemBuffers> buffers = m_shelf->take();
        for (size_t pos = b->first; pos < b->end; ++pos) {
            EntryOutcome &out = b->outcomes[pos - b->first];
            if (!buffers) {
                out.code = ExtractCode::NoMemory;
                continue;
            }
            if (m_stop.load(std::memory_order_relaxed)) {
                out.code = ExtractCode::Aborted;
                continue;
            }
            EntryWorkContext context{*buffers, m_workerGate, &b->decoded};
            m_work(pos, context, out);
        }
        if (buffers)
            m_shelf->give(std::move(buffers));
    });
}

// A split entry: a job per item, the first of which begins the entry.
void EntryWalk::submitSplit(size_t pos, int items, uint64_t bytes)
{
    auto batch = std::make_unique<Batch>();
    batch->first = pos;
    batch->end = pos + 1;
    batch->bytes = bytes;
    batch->jobs = size_t(items);
    batch->outcomes.resize(1);
    batch->split = std::make_unique<Split>();
    batch->split->results.resize(size_t(items));
    Batch *const b = batch.get();
    m_batches.push_back(std::move(batch));
    ++m_entriesAhead;
    m_bytesAhead += bytes;
    m_jobsAhead += size_t(items);
    for (int k = 0; k < items; ++k)
        m_pool->submit([this, b, k] { runSplitItem(*b, k); });
}

// One item of a split entry, on a worker. Jobs start in the order they
// were submitted, so the first item's job, which begins the entry, is
// running by the time another item's job waits for it.
void EntryWalk::runSplitItem(Batch &b, int item)
{
    Split &s = *b.split;
    EntryOutcome &out = b.outcomes[0];
    std::unique_ptr<Ba2ItemBuffers> buffers = m_shelf->take();
    if (item == 0) {
        bool go = false;
        if (!buffers) {
            out.code = ExtractCode::NoMemory;
        } else if (m_stop.load(std::memory_order_relaxed)) {
            out.code = ExtractCode::Aborted;
        } else {
            EntryWorkContext context{*buffers, m_workerGate, &b.decoded};
            go = m_split.begin(b.first, context, out);
        }
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.beginDone = true;
            s.go = go;
        }
        s.begun.notify_all();
    } else {
        std::unique_lock<std::mutex> lock(s.mutex);
        s.begun.wait(lock, [&s] { return s.beginDone; });
    }
    // s.go is only written before beginDone is set.
    if (s.go && item < s.firstFailed.load()) {
        ItemResult r;
        if (!buffers) {
            r.code = ItemCode::NoMemory;
        } else {
            EntryWorkContext context{*buffers, m_workerGate, &b.decoded};
            r = m_split.item(b.first, item, context, out);
        }
        if (!r.ok()) {
            int first = s.firstFailed.load();
            while (item < first && !s.firstFailed.compare_exchange_weak(first, item)) {
            }
        }
        s.results[size_t(item)] = std::move(r);
    }
    if (buffers)
        m_shelf->give(std::move(buffers));
}

// The outcome of a split entry once every job of it is back.
void EntryWalk::endSplit(Batch &b)
{
    Split &s = *b.split;
    if (s.ended)
        return;
    s.ended = true;
    if (s.go)
        m_split.end(b.first, s.results, b.outcomes[0]);
}

bool EntryWalk::waitForFront()
{
    Batch &front = *m_batches.front();
    while (!front.collected) {
        if (m_pool->waitOldest(kWaitSliceMs)) {
            if (++front.jobsTaken >= front.jobs)
                front.collected = true;
            continue;
        }
        if (m_countsBytes)
            showBytes(front.decoded.load(std::memory_order_relaxed));
        m_hooks.stayResponsive();
        if (m_hooks.wasCanceled()) {
            m_canceled = true;
            return false;
        }
    }
    return true;
}

// Stops the workers at their next block, waits for them, and throws away
// every outcome ahead (their files with them).
void EntryWalk::dropAhead()
{
    if (!m_pool)
        return;
    m_stop = true;
    m_pool->dropQueued();
    while (m_pool->inFlight() > 0) {
        if (!m_pool->waitOldest(kWaitSliceMs))
            m_hooks.stayResponsive();
    }
    m_batches.clear();
    m_entriesAhead = 0;
    m_bytesAhead = 0;
    m_jobsAhead = 0;
    m_stop = false;
}

EntryOutcome *EntryWalk::doHere(size_t pos)
{
    auto batch = std::make_unique<Batch>();
    batch->first = pos;
    batch->end = pos + 1;
    batch->jobs = 0;
    batch->collected = true;
    batch->outcomes.resize(1);
    EntryOutcome &out = batch->outcomes[0];
    m_batches.push_front(std::move(batch));
    ++m_entriesAhead; // as every batch counts until it is done with
    EntryWorkContext context{m_buffers, m_callerGate, &m_batches.front()->decoded};
    m_hereDecoded = context.decoded;
    m_work(pos, context, out);
    m_hereDecoded = nullptr;
    if (m_canceled)
        return nullptr;
    if (m_countsBytes)
        showBytes(m_bytesOfPos);
    return &out;
}

void EntryWalk::bytesBefore(size_t pos)
{
    while (m_bytesPos < pos && m_bytesPos < m_count) {
        m_bytesDone += m_bytesOfPos;
        ++m_bytesPos;
        m_bytesOfPos = m_bytesPos < m_count ? m_bytesAt(m_bytesPos) : 0;
    }
}

// What the work of the entry at m_bytesPos decoded counts up to its own
// bytes (a batch's count may hold its later entries' too).
void EntryWalk::showBytes(uint64_t decoded)
{
    const uint64_t done = m_bytesDone + std::min(decoded, m_bytesOfPos);
    if (m_bytesReported && done <= m_bytesShown)
        return;
    m_bytesReported = true;
    m_bytesShown = std::max(done, m_bytesShown);
    m_hooks.bytes(m_bytesShown, m_bytesTotal);
}

EntryOutcome *EntryWalk::take(size_t pos)
{
    if (m_countsBytes) {
        bytesBefore(pos);
        showBytes(0);
    }
    EntryOutcome *out = takeOutcome(pos);
    if (out && m_countsBytes)
        showBytes(m_bytesOfPos);
    return out;
}

EntryOutcome *EntryWalk::takeOutcome(size_t pos)
{
    // The batches before pos are done with.
    while (!m_batches.empty() && m_batches.front()->end <= pos) {
        Batch &done = *m_batches.front();
        if (!done.collected && !waitForFront())
            return nullptr;
        m_entriesAhead -= done.outcomes.size();
        m_bytesAhead -= done.bytes;
        m_jobsAhead -= done.jobs;
        m_batches.pop_front();
    }
    if (m_nextToSubmit <= pos && m_batches.empty())
        m_nextToSubmit = pos; // nothing ahead: sending starts here
    fill();
    if (m_batches.empty() || m_batches.front()->first > pos) {
        m_nextToSubmit = std::max(m_nextToSubmit, pos + 1);
        return doHere(pos);
    }
    if (!waitForFront())
        return nullptr;
    Batch &front = *m_batches.front();
    if (front.split)
        endSplit(front);
    EntryOutcome &out = front.outcomes[pos - front.first];
    if (!dependsOnTheRest(out))
        return &out;
    // Done again here, alone: with nothing ahead, the failure is its own.
    const bool noMemory = out.code == ExtractCode::NoMemory;
    dropAhead();
    if (noMemory) {
        // The rest of the run here; the workers' buffers and stacks go.
        m_alone = true;
        m_pool.reset();
        m_shelf.reset();
    }
    m_nextToSubmit = pos + 1;
    return doHere(pos);
}

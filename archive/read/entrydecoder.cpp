#include "read/entrydecoder.h"
#include "format/extractresult.h"
#include "system/mappedpages.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

// Work buffers for the workers' decoding (a zlib state; a window where
// only the result is kept), lent to one job at a time.
struct EntryDecoder::Shelf {
    std::mutex mutex;
    std::vector<std::unique_ptr<Ba2ItemBuffers>> free;
    std::atomic<bool> stopping{false}; // jobs that have not started do nothing

    std::unique_ptr<Ba2ItemBuffers> take()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!free.empty()) {
                std::unique_ptr<Ba2ItemBuffers> b = std::move(free.back());
                free.pop_back();
                return b;
            }
        }
        return std::unique_ptr<Ba2ItemBuffers>(new (std::nothrow) Ba2ItemBuffers(0));
    }
    void give(std::unique_ptr<Ba2ItemBuffers> b)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (free.size() < free.capacity())
            free.push_back(std::move(b));
    }
};

// The buffers of the items in flight, used only by the caller. A buffer
// comes back when its item has been taken back and serves a later item:
// fresh memory costs a page fault and a clearing for every page, which
// for fast codecs is as much work as decoding. For the same reason large
// buffers are asked for in huge pages where the system has them (Linux:
// one fault per 2 MiB instead of per 4 KiB). The buffers in use and the
// spare ones hold at most the budget; spare ones that are too small for
// the next item are freed to make room.
class EntryDecoder::Stock {
public:
    struct Buffer {
        char *data = nullptr;
        uint64_t size = 0;
    };

    Stock() = default;
    ~Stock()
    {
        for (const Buffer &b : m_spare)
            deallocate(b);
    }
    Stock(const Stock &) = delete;
    Stock &operator=(const Stock &) = delete;

    // The budget grows to at least bytes.
    void allow(uint64_t bytes) { m_budget = std::max(m_budget, bytes); }

    // Whether a buffer of size bytes can be had within the budget.
    bool fits(uint64_t size) const { return spareFor(size) >= 0 || m_held - m_spareBytes + rounded(size) <= m_budget; }

    // A buffer of at least size bytes; no data when memory cannot be had.
    Buffer take(uint64_t size)
    {
        const int spare = spareFor(size);
        if (spare >= 0) {
            const Buffer b = m_spare[size_t(spare)];
            m_spare.erase(m_spare.begin() + spare);
            m_spareBytes -= b.size;
            return b;
        }
        const uint64_t want = rounded(size);
        // The spare buffers are all smaller: free the largest first.
        std::sort(m_spare.begin(), m_spare.end(), [](const Buffer &x, const Buffer &y) { return x.size < y.size; });
        while (!m_spare.empty() && m_held + want > m_budget) {
            release(m_spare.back());
            m_spare.pop_back();
        }
        Buffer b{allocate(want), want};
        if (b.data)
            m_held += want;
        return b;
    }

    // Frees one spare buffer; false when there is none.
    bool releaseOne()
    {
        if (m_spare.empty())
            return false;
        release(m_spare.back());
        m_spare.pop_back();
        return true;
    }

    void give(const Buffer &b)
    {
        if (!b.data)
            return;
        m_spare.push_back(b);
        m_spareBytes += b.size;
    }

private:
    static constexpr uint64_t kHugePage = 2u << 20;

    // Sizes go up to whole steps, so that buffers fit the items after.
    static uint64_t rounded(uint64_t size)
    {
        const uint64_t step = size >= kHugePage ? kHugePage : (64u << 10);
        return (size + step - 1) / step * step;
    }
    // Large buffers are mapped straight from the system on Linux, where they
    // can have huge pages and nothing of them is touched before a worker
    // writes the item into them; malloc elsewhere and for small ones.
    static bool mapped(uint64_t size) { return pagesCanBeMapped() && size >= kHugePage; }
    static char *allocate(uint64_t size)
    {
        if (mapped(size))
            return static_cast<char *>(mapPages(size_t(size), true));
        return static_cast<char *>(std::malloc(size_t(size)));
    }
    static void deallocate(const Buffer &b)
    {
        if (mapped(b.size))
            unmapPages(b.data, size_t(b.size));
        else
            std::free(b.data);
    }
    // The smallest spare buffer that holds size bytes, or -1.
    int spareFor(uint64_t size) const
    {
        int best = -1;
        for (size_t i = 0; i < m_spare.size(); ++i) {
            if (m_spare[i].size >= size && (best < 0 || m_spare[i].size < m_spare[size_t(best)].size))
                best = int(i);
        }
        return best;
    }
    void release(const Buffer &b)
    {
        deallocate(b);
        m_held -= b.size;
        m_spareBytes -= b.size;
    }

    uint64_t m_budget = 0;
    uint64_t m_held = 0; // in use and spare
    uint64_t m_spareBytes = 0;
    std::vector<Buffer> m_spare;
};

// One item sent ahead. The caller fills it and hands it to a job; after
// the job it is the caller's again.
struct EntryDecoder::Slot {
    size_t pos = 0;
    int item = 0;
    // Keep::Bytes: the decoded item (decodedRoom() bytes) first, then the
    // bytes read from the archive; Keep::Result: only those.
    Stock::Buffer buffer;
    char *out = nullptr;
    char *in = nullptr;
    Ba2ItemBytes bytes;
    // result is the item's result when known is set (by the caller when
    // reading found the item damaged, by the job once it decoded it);
    // otherwise the caller decodes the item itself at its turn, as when
    // memory for decoding it ahead could not be had.
    bool known = false;
    ItemResult result;
};

EntryDecoder::EntryDecoder(Ba2Archive &archive, const std::vector<uint32_t> *entries, int workers, Keep keep,
                           const ProgressHooks &hooks) :
        m_archive(archive),
        m_entries(entries), m_count(entries ? entries->size() : archive.fileCount), m_keep(keep), m_hooks(hooks),
        // Extraction keeps its large start size; verification grows to the
        // largest item so far.
        m_buffers(keep == Keep::Bytes ? Ba2ItemBuffers::kInitialCapacity : 0)
{
    // The threads start with the first item sent: a run with nothing for
    // them (stored or small items only) has none.
    m_workers = std::max(workers, 0);
    m_maxInFlight = size_t(m_workers) * kItemsPerWorker;
    if (m_workers > 0) {
        m_shelf = std::make_unique<Shelf>();
        m_shelf->free.reserve(size_t(m_workers));
        m_stock = std::make_unique<Stock>();
        m_readHandle = positionedReadHandle(archive.file);
    }
}

EntryDecoder::~EntryDecoder()
{
    if (m_shelf)
        m_shelf->stopping = true;
    while (!m_slots.empty())
        dropOldest();
    // Giving a gigabyte back to the system takes a while: piece by piece.
    while (m_stock && m_stock->releaseOne())
        m_hooks.stayResponsive();
}

bool EntryDecoder::goesAhead(const Ba2Item &item) const
{
    return m_workers > 0 && item.codec != ItemCodec::Stored && item.unpackedSize >= kSmallestAhead &&
           needOf(item) <= kLargestAhead && item.unpackedSize <= std::max(kSmallItem, kMostGrowth * item.packedSize);
}

uint64_t EntryDecoder::needOf(const Ba2Item &item) const
{
    return item.packedSize + (m_keep == Keep::Bytes ? decodedRoom(item) : 0);
}

void EntryDecoder::fill()
{
    if (m_workers == 0)
        return;
    // Stored items are passed over without cost; a bounded number per call
    // keeps each call short on long tables of them.
    for (int steps = 0; steps < kScanSteps && m_slots.size() < m_maxInFlight && m_aheadPos < m_count; ++steps) {
        const uint32_t index = entryAt(m_aheadPos);
        if (m_aheadItem >= m_archive.itemCount(index)) {
            ++m_aheadPos;
            m_aheadItem = 0;
            continue;
        }
        const Ba2Item item = m_archive.item(index, m_aheadItem);
        if (goesAhead(item)) {
            const uint64_t need = needOf(item);
            m_stock->allow(std::min(kBufferBytes, uint64_t(m_workers) * need));
            if (!m_slots.empty() && !m_stock->fits(need))
                return;
            send(m_aheadPos, m_aheadItem, item);
            m_hooks.stayResponsive();
        }
        ++m_aheadItem;
    }
}

void EntryDecoder::send(size_t pos, int item, const Ba2Item &what)
{
    auto slot = std::make_unique<Slot>();
    slot->pos = pos;
    slot->item = item;
    bool decode = false;
    const ItemResult checked = checkItem(m_archive.fileSize, what);
    if (!checked.ok()) {
        // Damage that shows before reading is the item's result.
        slot->known = true;
        slot->result = checked;
    } else if ((slot->buffer = m_stock->take(needOf(what))).data) {
        // Without memory for it, the item is left to the caller's turn.
        slot->out = slot->buffer.data;
        slot->in = slot->buffer.data + (m_keep == Keep::Bytes ? decodedRoom(what) : 0);
        slot->bytes.item = what;
        // The worker reads the item itself where it can; otherwise the
        // caller reads it now.
        const ItemResult read = m_readHandle >= 0 ? ItemResult()
                                                  : readItemBytes(m_archive.file, what, slot->in, slot->bytes,
                                                                  [this] { m_hooks.stayResponsive(); });
        if (read.ok()) {
            decode = true;
        } else {
            slot->known = true;
            slot->result = read;
        }
    }
    Slot *const s = slot.get();
    m_slots.push_back(std::move(slot));
    if (!m_pool)
        m_pool = std::make_unique<OrderedPool>(m_workers);
    if (!decode) {
        m_pool->submit([] {}); // keeps the pool's jobs in step with the slots
        return;
    }
    m_pool->submit([s, shelf = m_shelf.get(), keep = m_keep, handle = m_readHandle] {
        if (shelf->stopping)
            return;
        if (handle >= 0)
            readItemBytesAt(handle, s->bytes.item, s->in, s->bytes);
        std::unique_ptr<Ba2ItemBuffers> buffers = shelf->take();
        if (!buffers)
            return;
        ItemResult r = keep == Keep::Bytes
                           ? decodeItemBytesInto(s->bytes, *buffers, s->out)
                           : decodeItemBytes(s->bytes, *buffers, [](const char *, uint64_t) { return true; });
        shelf->give(std::move(buffers));
        // A decoder short of memory here is no verdict: the caller tries
        // again with its own buffers.
        if (r.code == extract::kNoMemory)
            return;
        s->result = std::move(r);
        s->known = true;
    });
}

void EntryDecoder::waitForOldest()
{
    while (!m_pool->waitOldest(kWaitSliceMs))
        m_hooks.stayResponsive();
}

void EntryDecoder::dropOldest()
{
    waitForOldest();
    m_stock->give(m_slots.front()->buffer);
    m_slots.pop_front();
}

void EntryDecoder::decodeEntry(size_t pos, const ByteSink &sink, const Ba2Archive::ItemDone &done)
{
    while (!m_slots.empty() && m_slots.front()->pos < pos)
        dropOldest();
    const uint32_t index = entryAt(pos);
    const int count = m_archive.itemCount(index);
    // Sending moves on with the walk, also over stored items and entries
    // without any (each call looks at a bounded number of items).
    fill();
    for (int k = 0; k < count; ++k) {
        const Ba2Item item = m_archive.item(index, k);
        ItemResult r;
        if (goesAhead(item)) {
            // The oldest item in flight is this one. Should it not be
            // (nothing in flight, or another item), what is in flight is
            // dropped and sending starts again here: no item is ever taken
            // for another.
            if (m_slots.empty() || m_slots.front()->pos != pos || m_slots.front()->item != k) {
                while (!m_slots.empty())
                    dropOldest();
                m_aheadPos = pos;
                m_aheadItem = k;
                fill();
            }
            r = takeBack(item, sink);
        } else {
            r = decodeHere(item, sink);
        }
        fill();
        m_hooks.stayResponsive();
        if (!done(k, r))
            return;
    }
}

ItemResult EntryDecoder::takeBack(const Ba2Item &item, const ByteSink &sink)
{
    waitForOldest();
    const Slot &s = *m_slots.front();
    ItemResult r;
    if (!s.known) {
        r = decodeHere(item, sink);
    } else if (!s.result.ok() || m_keep == Keep::Result) {
        r = s.result;
    } else {
        for (uint64_t at = 0; at < item.unpackedSize;) {
            const uint64_t n = std::min<uint64_t>(item.unpackedSize - at, kDeliveryBlock);
            if (!sink(s.out + at, n)) {
                r = {extract::kWriteError, QString()};
                break;
            }
            at += n;
            m_hooks.stayResponsive();
        }
    }
    m_stock->give(s.buffer);
    m_slots.pop_front();
    return r;
}

ItemResult EntryDecoder::decodeHere(const Ba2Item &item, const ByteSink &sink)
{
    return m_archive.decodeItem(item, m_buffers, [this, &sink](const char *data, uint64_t n) {
        const bool ok = sink(data, n);
        m_hooks.stayResponsive();
        return ok;
    });
}

#include "entrydecoder.h"
#include "extractresult.h"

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

// One item sent ahead. The caller fills it and hands it to a job; after
// the job it is the caller's again.
struct EntryDecoder::Slot {
    size_t pos = 0;
    int item = 0;
    uint64_t cost = 0;
    Ba2ItemBytes bytes;
    char *out = nullptr; // Keep::Bytes: decodedRoom() bytes for the decoded item
    // result is the item's result when known is set (by the caller when
    // reading found the item damaged, by the job once it decoded it);
    // otherwise the caller decodes the item itself at its turn, as when
    // memory for decoding it ahead could not be had.
    bool known = false;
    ItemResult result;
    ~Slot() { std::free(out); }
};

EntryDecoder::EntryDecoder(Ba2Archive &archive, const std::vector<uint32_t> *entries, int workers, Keep keep,
                           const ProgressHooks &hooks) :
        m_archive(archive),
        m_entries(entries), m_count(entries ? entries->size() : archive.fileCount), m_keep(keep), m_hooks(hooks),
        // Extraction keeps its large start size; verification grows to the
        // largest item so far.
        m_buffers(keep == Keep::Bytes ? Ba2ItemBuffers::kInitialCapacity : 0)
{
    if (workers > 0)
        m_pool = std::make_unique<OrderedPool>(workers);
    m_workers = m_pool ? m_pool->workers() : 0;
    m_maxInFlight = size_t(m_workers) + 2;
    if (m_workers > 0) {
        m_shelf = std::make_unique<Shelf>();
        m_shelf->free.reserve(size_t(m_workers));
    }
}

EntryDecoder::~EntryDecoder()
{
    if (m_shelf)
        m_shelf->stopping = true;
    while (!m_slots.empty())
        dropOldest();
}

bool EntryDecoder::goesAhead(const Ba2Item &item) const
{
    return m_workers > 0 && item.codec != ItemCodec::Stored && costOf(item) <= kLargestAhead;
}

uint64_t EntryDecoder::costOf(const Ba2Item &item) const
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
            if (!m_slots.empty() && m_bytesInFlight + costOf(item) > kInFlightBytes)
                return;
            send(m_aheadPos, m_aheadItem, item);
        }
        ++m_aheadItem;
    }
}

void EntryDecoder::send(size_t pos, int item, const Ba2Item &what)
{
    auto slot = std::make_unique<Slot>();
    slot->pos = pos;
    slot->item = item;
    slot->cost = costOf(what);
    bool decode = false;
    const ItemResult read =
        readItemBytes(m_archive.file, m_archive.fileSize, what, slot->bytes, [this] { m_hooks.stayResponsive(); });
    if (!read.ok()) {
        // Damage that shows before decoding is the item's result; without
        // memory to read it ahead, the caller decodes it from the file.
        if (read.code != extract::kNoMemory) {
            slot->known = true;
            slot->result = read;
        }
    } else if (m_keep == Keep::Bytes && !(slot->out = static_cast<char *>(std::malloc(size_t(decodedRoom(what)))))) {
        slot->bytes.release();
    } else {
        decode = true;
    }
    Slot *const s = slot.get();
    m_slots.push_back(std::move(slot));
    m_bytesInFlight += s->cost;
    if (!decode) {
        m_pool->submit([] {}); // keeps the pool's jobs in step with the slots
        return;
    }
    m_pool->submit([s, shelf = m_shelf.get(), keep = m_keep] {
        if (shelf->stopping)
            return;
        std::unique_ptr<Ba2ItemBuffers> buffers = shelf->take();
        if (!buffers)
            return;
        ItemResult r = keep == Keep::Bytes
                           ? decodeItemBytesInto(s->bytes, *buffers, s->out)
                           : decodeItemBytes(s->bytes, *buffers, [](const char *, uint64_t) { return true; });
        shelf->give(std::move(buffers));
        s->bytes.release();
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
    m_bytesInFlight -= m_slots.front()->cost;
    m_slots.pop_front();
}

void EntryDecoder::decodeEntry(size_t pos, const ByteSink &sink, const Ba2Archive::ItemDone &done)
{
    while (!m_slots.empty() && m_slots.front()->pos < pos)
        dropOldest();
    if (m_slots.empty() && m_aheadPos < pos) {
        m_aheadPos = pos;
        m_aheadItem = 0;
    }
    const uint32_t index = entryAt(pos);
    const int count = m_archive.itemCount(index);
    for (int k = 0; k < count; ++k) {
        const Ba2Item item = m_archive.item(index, k);
        ItemResult r;
        if (goesAhead(item)) {
            if (m_slots.empty() && (m_aheadPos < pos || (m_aheadPos == pos && m_aheadItem < k))) {
                m_aheadPos = pos;
                m_aheadItem = k;
            }
            fill();
            Q_ASSERT(!m_slots.empty() && m_slots.front()->pos == pos && m_slots.front()->item == k);
            r = takeBack(item, sink);
            fill();
        } else {
            r = decodeHere(item, sink);
        }
        m_hooks.stayResponsive();
        if (!done(k, r))
            return;
    }
}

ItemResult EntryDecoder::takeBack(const Ba2Item &item, const ByteSink &sink)
{
    waitForOldest();
    Slot &s = *m_slots.front();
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
    m_bytesInFlight -= s.cost;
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

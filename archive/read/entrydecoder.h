// The items of chosen entries, decoded in entry order for extraction and
// verification, on worker threads where there are any.
//
// The caller (the GUI thread in the window) owns the archive file and walks
// the entries in order, each entry's items in order. The decoder reads the
// compressed items of the entries ahead of that walk (or has the workers
// read them, where the system reads at positions without moving the
// file's own) and lets worker threads decode them while the walk is still
// at earlier items; the walk
// takes each one back at its turn. Stored items, and items too large to be
// held in memory, are decoded by the caller at their turn straight from
// the file, block by block. Every item gives the result, the detail and the
// bytes that decoding it on the caller gives, so what a run writes does not
// depend on the number of workers. With no worker every item is decoded at
// its turn: the one-thread run.
//
// At most kItemsPerWorker items per worker are in flight. Their buffers,
// and the ones kept for the next items, hold at most as much as each worker
// holding the largest item sent so far (and never more than kBufferBytes).
// The caller never waits for a worker for longer than kWaitSliceMs without
// calling the hooks' stayResponsive(), and calls it between the blocks it
// reads and writes.
#pragma once

#include "read/ba2archive.h"
#include "codec/itemdecode.h"
#include "progress.h"
#include "system/workpool.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class EntryDecoder {
public:
    // What the walk keeps of a decoded item: its bytes (extraction), or
    // only its result (verification, which decodes into nothing).
    enum class Keep { Bytes, Result };

    static constexpr uint64_t kBufferBytes = 1024u << 20;
    static constexpr int kItemsPerWorker = 8;
    // An item that needs more (its packed bytes and, for Keep::Bytes, its
    // decoded bytes) is decoded by the caller at its turn, and so is one that
    // decodes to more than kMostGrowth times its packed size (and more than
    // kSmallItem): what is held ahead stays in proportion to the archive.
    // One that decodes to less than kSmallestAhead is decoded by the caller
    // too: handing it over costs about as much as decoding it.
    static constexpr uint64_t kLargestAhead = 256u << 20;
    static constexpr uint64_t kSmallestAhead = 16u << 10;
    static constexpr uint64_t kMostGrowth = 16;
    static constexpr uint64_t kSmallItem = 64u << 10;
    static constexpr uint64_t kDeliveryBlock = 4u << 20; // most bytes handed to a sink at once
    static constexpr int kWaitSliceMs = 20;

    // entries: the indexes of the entries to walk, in walk order (null:
    // every entry of the archive); workers: as OrderedPool::workersFor
    // gives them (0: none). The archive, the list and the hooks must
    // outlive the decoder.
    EntryDecoder(Ba2Archive &archive, const std::vector<uint32_t> *entries, int workers, Keep keep,
                 const ProgressHooks &hooks);
    ~EntryDecoder(); // takes back every job still in flight
    EntryDecoder(const EntryDecoder &) = delete;
    EntryDecoder &operator=(const EntryDecoder &) = delete;

    // Decodes the items of the entry at position pos of the walk into sink,
    // in order, calling done after each; stops when done returns false.
    // Positions only go forward; the items of positions passed over are
    // dropped.
    void decodeEntry(size_t pos, const ByteSink &sink, const Ba2Archive::ItemDone &done);

private:
    struct Slot;
    struct Shelf; // work buffers the workers share
    class Stock; // the caller's buffers for items in flight
    static constexpr int kScanSteps = 4096; // most items fill() looks at per call
    uint32_t entryAt(size_t pos) const { return m_entries ? (*m_entries)[pos] : uint32_t(pos); }
    bool goesAhead(const Ba2Item &item) const;
    uint64_t needOf(const Ba2Item &item) const;
    void fill(); // sends items ahead while the limits allow
    void send(size_t pos, int k, const Ba2Item &item);
    void waitForOldest();
    void dropOldest(); // waits for the oldest item in flight and forgets it
    ItemResult takeBack(const Ba2Item &item, const ByteSink &sink); // the oldest item in flight
    ItemResult decodeHere(const Ba2Item &item, const ByteSink &sink);

    Ba2Archive &m_archive;
    const std::vector<uint32_t> *const m_entries;
    const size_t m_count; // positions in the walk
    const Keep m_keep;
    const ProgressHooks &m_hooks;
    int m_workers = 0;
    size_t m_maxInFlight = 0;
    int m_readHandle = -1; // where workers read items themselves (positionedReadHandle)
    Ba2ItemBuffers m_buffers; // the caller's, for the items it decodes itself
    std::unique_ptr<Stock> m_stock;
    std::deque<std::unique_ptr<Slot>> m_slots; // sent ahead, oldest first; the pool's jobs in the same order
    size_t m_aheadPos = 0; // the next item to consider sending ahead
    int m_aheadItem = 0;
    std::unique_ptr<Shelf> m_shelf;
    std::unique_ptr<OrderedPool> m_pool; // last: its threads go first
};

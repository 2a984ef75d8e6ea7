#include "codec/lz4highmem.h"
#include "system/mappedpages.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace {

// Memory that reads as zero, taken as fresh pages from the system so that
// nothing has to be cleared and untouched pages cost nothing. Where huge
// pages can be had they are asked for: the tables are read at random, and a
// 1 GiB table in 4 KiB pages spends its time in page faults and TLB misses.
class ZeroedBlock {
public:
    explicit ZeroedBlock(size_t size) : m_size(size)
    {
        // Small blocks come from the heap: a mapping per piece would cost
        // more in system calls than clearing them does.
        if (size >= (size_t(2) << 20)) {
            m_data = mapPages(size, true);
            m_mapped = m_data != nullptr;
        }
        if (!m_data)
            m_data = std::calloc(1, size);
    }
    ~ZeroedBlock()
    {
        if (m_mapped)
            unmapPages(m_data, m_size);
        else
            std::free(m_data);
    }
    ZeroedBlock(const ZeroedBlock &) = delete;
    ZeroedBlock &operator=(const ZeroedBlock &) = delete;
    void *data() const { return m_data; }

private:
    void *m_data = nullptr;
    size_t m_size = 0;
    bool m_mapped = false;
};

constexpr int kMinMatch = 4;
constexpr int kMinLength = 13; // shorter inputs are stored as literals only
constexpr int kMfLimit = 12; // a match starts at least this far before the end
constexpr int kLastLiterals = 5;
constexpr uint32_t kMaxDistance = 65535;
constexpr int kMaxInputSize = 0x7E000000;
constexpr int kSmallInputLimit = 65536 + kMfLimit - 1; // 65547: below it positions fit in u16
constexpr int kSkipTrigger = 6;
constexpr int kRunMask = 15;
constexpr int kMlMask = 15;
constexpr int kTableBytes = 1 << 30;

// Tail of the state behind the table.
struct StateTail {
    uint64_t dictionary;
    uint64_t dictionaryContext;
    uint32_t currentOffset;
    uint32_t tableType;
    uint32_t dictionarySize;
    uint32_t pad;
};
static_assert(sizeof(StateTail) == 32, "state tail is 32 bytes");

constexpr uint32_t kTableTypeU32 = 2;
constexpr uint32_t kTableTypeU16 = 3;

inline uint32_t read32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v; // the hash uses the value as read on a little-endian machine
}

inline uint32_t readLE32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t readLE64(const uint8_t *p)
{
    return uint64_t(readLE32(p)) | uint64_t(readLE32(p + 4)) << 32;
}

// 29-bit hash of the 4 bytes at p (u16 slots).
inline uint32_t hashSmall(const uint8_t *p)
{
    return (readLE32(p) * 2654435761u) >> 3;
}

// 28-bit hash of the 8 bytes at p (u32 slots).
inline uint32_t hashLarge(const uint8_t *p)
{
    return uint32_t((readLE64(p) * 0xCF1BBCDCBB000000ull) >> 36);
}

// The table as a plain array of 2^29 u16 or 2^28 u32 slots.
template <typename Slot> struct DenseTable {
    Slot *slots;
    uint32_t get(uint32_t h) const { return slots[h]; }
    void put(uint32_t h, uint32_t pos) { slots[h] = Slot(pos); }
};

// The same table, holding only the slots that the call writes. A slot never
// written reads as 0, exactly like the cleared dense table, so the output is
// identical; the memory is proportional to the input instead of 1 GiB, and
// nothing has to be cleared.
template <typename Slot> struct SparseTable {
    std::unique_ptr<ZeroedBlock> block;
    uint64_t *cells = nullptr; // (hash + 1) << 32 | position; 0 = empty
    uint32_t mask = 0;
    int shift = 0;

    // Cells for maxEntries slots at most half full: a power of two.
    static size_t capacityFor(size_t maxEntries, int *bitsOut = nullptr)
    {
        size_t cap = 16;
        int bits = 4;
        while (cap < maxEntries * 2) {
            cap <<= 1;
            ++bits;
        }
        if (bitsOut)
            *bitsOut = bits;
        return cap;
    }

    bool init(size_t maxEntries)
    {
        block.reset(new (std::nothrow) ZeroedBlock(capacityFor(maxEntries) * sizeof(uint64_t)));
        if (!block || !block->data())
            return false;
        attach(block->data(), maxEntries);
        return true;
    }
    // Over zeroed memory of capacityFor(maxEntries) cells that is not its own.
    void attach(void *zeroed, size_t maxEntries)
    {
        int bits = 0;
        const size_t cap = capacityFor(maxEntries, &bits);
        cells = static_cast<uint64_t *>(zeroed);
        mask = uint32_t(cap - 1);
        shift = 32 - bits;
    }
    size_t home(uint32_t h) const { return (h * 0x9E3779B1u) >> shift; }
    uint32_t get(uint32_t h) const
    {
        const uint64_t key = uint64_t(h) + 1;
        for (size_t i = home(h);; i = (i + 1) & mask) {
            const uint64_t c = cells[i];
            if (c == 0)
                return 0;
            if ((c >> 32) == key)
                return uint32_t(c);
        }
    }
    void put(uint32_t h, uint32_t pos)
    {
        const uint64_t key = uint64_t(h) + 1;
        const uint32_t value = Slot(pos);
        for (size_t i = home(h);; i = (i + 1) & mask) {
            const uint64_t c = cells[i];
            if (c == 0 || (c >> 32) == key) {
                cells[i] = key << 32 | value;
                return;
            }
        }
    }
};

inline void writeLength(uint8_t *&op, unsigned len)
{
    for (; len >= 255; len -= 255)
        *op++ = 255;
    *op++ = uint8_t(len);
}

inline unsigned countEqual(const uint8_t *a, const uint8_t *b, const uint8_t *aLimit)
{
    const uint8_t *start = a;
    while (a + 8 <= aLimit) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        const uint64_t diff = x ^ y;
        if (diff) {
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            return unsigned(a - start) + unsigned(__builtin_ctzll(diff) >> 3);
#else
            while (*a == *b) {
                ++a;
                ++b;
            }
            return unsigned(a - start);
#endif
        }
        a += 8;
        b += 8;
    }
    while (a < aLimit && *a == *b) {
        ++a;
        ++b;
    }
    return unsigned(a - start);
}

// A stop request is looked at each time the input position passes another
// kStopCheckBytes: a gigabyte takes seconds in this mode.
constexpr uint32_t kStopCheckBytes = 1u << 20;

// The literals of a sequence: their length in token (and the bytes after
// it), then the bytes themselves. False when limited and they would not
// leave room in the output for the rest of the block.
inline bool writeLiterals(uint8_t *token, uint8_t *&op, const uint8_t *olimit, const uint8_t *literals,
                          unsigned litLength, bool limited)
{
    if (limited && (olimit - op) < ptrdiff_t(litLength) + (2 + 1 + kLastLiterals) + litLength / 255)
        return false;
    if (litLength >= unsigned(kRunMask)) {
        *token = uint8_t(kRunMask << 4);
        writeLength(op, litLength - kRunMask);
    } else {
        *token = uint8_t(litLength << 4);
    }
    std::memcpy(op, literals, litLength);
    op += litLength;
    return true;
}

// The match length (matchCode: beyond the minimum) in token and the bytes
// after the offset. False when limited and there is no room for it.
inline bool writeMatchLength(uint8_t *token, uint8_t *&op, const uint8_t *olimit, unsigned matchCode, bool limited)
{
    if (limited && (olimit - op) < ptrdiff_t(1 + kLastLiterals + (matchCode + 240) / 255))
        return false;
    if (matchCode >= unsigned(kMlMask)) {
        *token = uint8_t(*token + kMlMask);
        writeLength(op, matchCode - kMlMask);
    } else {
        *token = uint8_t(*token + matchCode);
    }
    return true;
}

// The last sequence: literals only, to the end of the input. False when
// limited and they do not fit.
inline bool writeLastLiterals(uint8_t *&op, const uint8_t *olimit, const uint8_t *literals, size_t lastRun,
                              bool limited)
{
    if (limited && (olimit - op) < ptrdiff_t(lastRun + 1 + (lastRun + 255 - kRunMask) / 255))
        return false;
    if (lastRun >= size_t(kRunMask)) {
        *op++ = uint8_t(kRunMask << 4);
        size_t acc = lastRun - kRunMask;
        for (; acc >= 255; acc -= 255)
            *op++ = 255;
        *op++ = uint8_t(acc);
    } else {
        *op++ = uint8_t(lastRun << 4);
    }
    std::memcpy(op, literals, lastRun);
    op += lastRun;
    return true;
}

// Looks forward from ip for a position whose four bytes an earlier one in
// the table holds (within kMaxDistance unless small), stepping further the
// longer none is found, and puts each position looked at into the table.
// Sets ip and match; false when the search passes limit, the rest of the
// input then being the last literals.
template <bool small, typename Table, typename Hash>
inline bool findMatch(Table &table, const uint8_t *src, const Hash &hashAt, uint32_t limit, int acceleration,
                      uint32_t &ip, uint32_t &forwardH, uint32_t &match)
{
    uint32_t forward = ip;
    unsigned step = 1;
    unsigned searchMatchNb = unsigned(acceleration) << kSkipTrigger;
    for (;;) {
        const uint32_t h = forwardH;
        const uint32_t cur = forward;
        const uint32_t candidate = table.get(h);
        ip = forward;
        forward += step;
        step = searchMatchNb++ >> kSkipTrigger;
        if (forward > limit)
            return false;
        forwardH = hashAt(forward);
        table.put(h, cur);
        if (!small && candidate + kMaxDistance < cur)
            continue;
        if (read32(src + candidate) == read32(src + ip)) {
            match = candidate;
            return true;
        }
    }
}

// Moves a match found at ip back over the bytes before it that equal those
// before match, down to anchor (the first literal not yet written).
inline void extendBackwards(const uint8_t *src, uint32_t anchor, uint32_t &ip, uint32_t &match)
{
    while (ip > anchor && match > 0 && src[ip - 1] == src[match - 1]) {
        --ip;
        --match;
    }
}

// The block compressor over a table that reads 0 for every slot at the start.
// limited: destCapacity is below the worst-case bound, so every write is
// checked against it.
template <bool small, typename Table>
int compressBlock(Table &table, const uint8_t *src, uint8_t *dst, int sourceSize, int destCapacity, bool limited,
                  int acceleration, const std::atomic<bool> *stop = nullptr)
{
    auto hashAt = [src](uint32_t pos) { return small ? hashSmall(src + pos) : hashLarge(src + pos); };

    const uint32_t end = uint32_t(sourceSize);
    const uint32_t limit = end > 11 ? end - 11 : 0; // last position a match may start at, plus one
    const uint32_t matchLimit = end > 5 ? end - kLastLiterals : 0;
    uint8_t *op = dst;
    uint8_t *const olimit = dst + destCapacity;
    uint32_t anchor = 0;

    if (sourceSize >= kMinLength) {
        table.put(hashAt(0), 0);
        uint32_t ip = 1;
        uint32_t forwardH = hashAt(1);
        uint32_t nextStopCheck = kStopCheckBytes;

        for (;;) {
            uint32_t match = 0;
            uint8_t *token;

            if (stop && ip >= nextStopCheck) {
                if (stop->load(std::memory_order_relaxed))
                    return 0;
                nextStopCheck = ip + kStopCheckBytes;
            }

            if (!findMatch<small>(table, src, hashAt, limit, acceleration, ip, forwardH, match))
                goto lastLiterals;

            extendBackwards(src, anchor, ip, match);

            // Literals.
            token = op++;
            if (!writeLiterals(token, op, olimit, src + anchor, ip - anchor, limited))
                return 0;

            for (;;) {
                // Offset.
                const uint32_t distance = ip - match;
                op[0] = uint8_t(distance);
                op[1] = uint8_t(distance >> 8);
                op += 2;

                // Match length.
                unsigned matchCode = countEqual(src + ip + kMinMatch, src + match + kMinMatch, src + matchLimit);
                ip += kMinMatch + matchCode;
                if (!writeMatchLength(token, op, olimit, matchCode, limited))
                    return 0;

                anchor = ip;
                if (ip >= limit)
                    goto lastLiterals;

                table.put(hashAt(ip - 2), ip - 2);

                // An immediate match at the new position starts a sequence
                // without literals.
                const uint32_t h = hashAt(ip);
                const uint32_t candidate = table.get(h);
                table.put(h, ip);
                if ((small || candidate + kMaxDistance >= ip) && read32(src + candidate) == read32(src + ip)) {
                    token = op++;
                    *token = 0;
                    match = candidate;
                    continue;
                }
                break;
            }

            ++ip;
            forwardH = hashAt(ip);
        }
    }

lastLiterals:
    if (!writeLastLiterals(op, olimit, src + anchor, end - anchor, limited))
        return 0;
    return int(op - dst);
}

int clampAcceleration(int acceleration)
{
    return acceleration < 1 ? 1 : acceleration > 65537 ? 65537 : acceleration;
}

// Steps common to both entry points before the table is needed. Returns -1
// to go on, otherwise the result.
int preamble(char *dest, int sourceSize, int destCapacity, bool &limited)
{
    if (sourceSize < 0 || sourceSize > kMaxInputSize)
        return 0;
    const int64_t bound = int64_t(sourceSize) + sourceSize / 255 + 16;
    limited = int64_t(destCapacity) < bound;
    if (sourceSize == 0) {
        if (limited && destCapacity <= 0)
            return 0;
        dest[0] = 0;
        return 1;
    }
    return -1;
}

template <bool small>
int runDense(void *state, const char *source, char *dest, int sourceSize, int destCapacity, bool limited,
             int acceleration, const std::atomic<bool> *stop = nullptr)
{
    auto *tail = reinterpret_cast<StateTail *>(static_cast<char *>(state) + kTableBytes);
    tail->tableType = small ? kTableTypeU16 : kTableTypeU32;
    tail->currentOffset += uint32_t(sourceSize);
    tail->dictionarySize += uint32_t(sourceSize);
    using Slot = typename std::conditional<small, uint16_t, uint32_t>::type;
    DenseTable<Slot> table{static_cast<Slot *>(state)};
    return compressBlock<small>(table, reinterpret_cast<const uint8_t *>(source), reinterpret_cast<uint8_t *>(dest),
                                sourceSize, destCapacity, limited, acceleration, stop);
}

// In zeroed (when given: memory of the caller's that reads as zero), else
// in a table of its own; ok false when that could not be had.
template <bool small>
int runSparse(const char *source, char *dest, int sourceSize, int destCapacity, bool limited, bool &ok,
              const std::atomic<bool> *stop, void *zeroed = nullptr)
{
    using Slot = typename std::conditional<small, uint16_t, uint32_t>::type;
    SparseTable<Slot> table;
    ok = true;
    if (zeroed)
        table.attach(zeroed, size_t(sourceSize));
    else
        ok = table.init(size_t(sourceSize));
    if (!ok)
        return 0;
    return compressBlock<small>(table, reinterpret_cast<const uint8_t *>(source), reinterpret_cast<uint8_t *>(dest),
                                sourceSize, destCapacity, limited, 1, stop);
}

// Up to this input size the slots are kept in a table sized to the input;
// above it the 1 GiB table is used, taken as fresh zero pages.
constexpr int kSparseLimit = 8 << 20;

} // namespace

int lz4CompressHighMemoryState(void *state, const char *source, char *dest, int sourceSize, int destCapacity,
                               int acceleration)
{
    if (!state || (reinterpret_cast<uintptr_t>(state) & 7) != 0)
        return 0;
    std::memset(state, 0, kLz4HighMemoryStateSize);
    acceleration = clampAcceleration(acceleration);
    bool limited = false;
    const int early = preamble(dest, sourceSize, destCapacity, limited);
    if (early >= 0)
        return early;
    if (sourceSize < kSmallInputLimit)
        return runDense<true>(state, source, dest, sourceSize, destCapacity, limited, acceleration);
    return runDense<false>(state, source, dest, sourceSize, destCapacity, limited, acceleration);
}

size_t lz4HighMemoryWorkingSize(int sourceSize)
{
    if (sourceSize <= kSparseLimit)
        return SparseTable<uint32_t>::capacityFor(size_t(std::max(sourceSize, 0))) * sizeof(uint64_t);
    return kLz4HighMemoryStateSize;
}

int lz4CompressHighMemoryIn(void *work, size_t workSize, const char *source, char *dest, int sourceSize,
                            int destCapacity, const std::atomic<bool> *stop)
{
    if (!work || (reinterpret_cast<uintptr_t>(work) & 7) != 0 || workSize < lz4HighMemoryWorkingSize(sourceSize))
        return 0;
    bool limited = false;
    const int early = preamble(dest, sourceSize, destCapacity, limited);
    if (early >= 0)
        return early;
    bool ok = true;
    if (sourceSize <= kSparseLimit)
        return sourceSize < kSmallInputLimit
                   ? runSparse<true>(source, dest, sourceSize, destCapacity, limited, ok, stop, work)
                   : runSparse<false>(source, dest, sourceSize, destCapacity, limited, ok, stop, work);
    return runDense<false>(work, source, dest, sourceSize, destCapacity, limited, 1, stop);
}

int lz4CompressHighMemory(const char *source, char *dest, int sourceSize, int destCapacity,
                          const std::atomic<bool> *stop)
{
    bool limited = false;
    const int early = preamble(dest, sourceSize, destCapacity, limited);
    if (early >= 0)
        return early;
    if (sourceSize <= kSparseLimit) {
        bool ok = false;
        const int n = sourceSize < kSmallInputLimit
                          ? runSparse<true>(source, dest, sourceSize, destCapacity, limited, ok, stop)
                          : runSparse<false>(source, dest, sourceSize, destCapacity, limited, ok, stop);
        if (ok)
            return n;
    }
    // A fresh zero-filled block: the table is clear without a memset.
    ZeroedBlock state(kLz4HighMemoryStateSize);
    if (!state.data())
        return 0;
    return sourceSize < kSmallInputLimit
               ? runDense<true>(state.data(), source, dest, sourceSize, destCapacity, limited, 1, stop)
               : runDense<false>(state.data(), source, dest, sourceSize, destCapacity, limited, 1, stop);
}

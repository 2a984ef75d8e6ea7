// Items: a general entry's data, or one texture chunk. What an item is, the
// work buffers that decoding one uses, and the sink its decoded bytes go to.
#pragma once

#include "format/extractresult.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

enum class ItemCodec : uint8_t {
    Stored, // unpackedSize raw bytes
    Zlib, // a zlib stream (RFC 1950) without a length prefix
    Lz4, // one LZ4 block
};

struct Ba2Item {
    uint64_t offset = 0;
    uint32_t packedSize = 0; // 0 = stored
    uint32_t unpackedSize = 0;
    ItemCodec codec = ItemCodec::Stored;
};

// Takes an item's decoded bytes, in order. Returns false when it cannot
// (a short write); decoding stops there.
using ByteSink = std::function<bool(const char *data, uint64_t size)>;

// How decoding one item ended.
enum class ItemCode : uint8_t {
    Decoded, // every byte of the item went to the sink
    SinkRefused, // the sink took no more bytes (no detail: the sink knows why)
    ReadError, // the item's data is outside the file or cannot be read
    Lz4Error, // an LZ4 block does not decode to its size
    ZlibError, // a zlib stream does not inflate to its size
    NoMemory, // the work buffers cannot be had
};

// The extraction code that an item's failure ends an entry with: a refused
// sink is a short write of the output file.
ExtractCode extractCodeOf(ItemCode code);

// The code, with a line that says what was wrong with the item.
struct ItemResult {
    ItemCode code = ItemCode::Decoded;
    QString detail; // "data outside the file (offset 9, 100 bytes, file size 60)", ...
    bool ok() const { return code == ItemCode::Decoded; }
};

// The work buffers of one extraction or verification run. Decoded bytes
// pass through B in blocks of kBlockSize (an LZ4 block keeps the last
// 64 KiB before them), so no item needs a buffer of its decoded size; A
// holds a whole LZ4 block, or one block of a zlib stream at a time. Both
// start at `capacity` bytes, are allocated on first use with malloc
// (untouched pages stay out of memory), and are only replaced when an item
// needs more, then with 4096 bytes to spare.
struct Ba2ItemBuffers {
    static constexpr uint64_t kInitialCapacity = 0x20000000u;
    static constexpr uint64_t kBlockSize = 1u << 20;
    uint64_t capacity;
    char *a = nullptr;
    char *b = nullptr;
    struct z_stream_s *inflater = nullptr; // one zlib state for the run

    explicit Ba2ItemBuffers(uint64_t initialCapacity = kInitialCapacity) : capacity(initialCapacity) {}
    ~Ba2ItemBuffers();
    Ba2ItemBuffers(const Ba2ItemBuffers &) = delete;
    Ba2ItemBuffers &operator=(const Ba2ItemBuffers &) = delete;

    // Makes both buffers hold at least need bytes. False when memory for
    // them cannot be had.
    bool reserve(uint64_t need);
    void release();
};

// The most bytes that packedSize bytes of an LZ4 block (lz4) or of a zlib
// stream can decode to. Decoding refuses a larger unpackedSize as damage
// before it reads anything of the item.
uint64_t maxDecodedSize(uint32_t packedSize, bool lz4);

class QFile;

// Called between the blocks of a long read or decode (progress hooks' keep-alive).
using BetweenBlocks = std::function<void()>;

// Reads one item from file (fileSize bytes long) and decodes it, handing
// the decoded bytes to sink block by block; the item's bytes are complete
// and exact only when the result is ok(). A stream that would decode to
// more than unpackedSize, or ends before it, stops there.
ItemResult decodeItem(QFile &file, uint64_t fileSize, const Ba2Item &item, Ba2ItemBuffers &buffers,
                      const ByteSink &sink);

// What decodeItem finds wrong with an item before it reads any of it: data
// outside the file, or a decoded size that no stream of the item's packed
// size can reach. Decoded when there is nothing.
ItemResult checkItem(uint64_t fileSize, const Ba2Item &item);

// The bytes the item takes in the archive: unpackedSize when stored,
// packedSize otherwise.
uint64_t storedSize(const Ba2Item &item);

// An item's stored or compressed bytes, read from the archive by the thread
// that owns the file, so that another thread can decode them. The bytes are
// read in the same pieces as decodeItem reads them; when a read fails, the
// pieces before it are kept with what the failed read said, and decoding
// meets that failure where decodeItem would have met it. So decoding these
// bytes gives the result, the detail and the output that decodeItem gives.
struct Ba2ItemBytes {
    Ba2Item item;
    const char *data = nullptr; // not owned
    uint64_t size = 0; // bytes read: all of them unless a read failed
    ItemResult failure; // the failed read's result
};

// Reads the bytes of an item that checkItem passed into buffer (room for
// storedSize(item) bytes) and describes them in into. A failure (the file cannot be positioned) is decodeItem's result for the item.
// between is called between pieces.
ItemResult readItemBytes(QFile &file, const Ba2Item &item, char *buffer, Ba2ItemBytes &into,
                         const BetweenBlocks &between = BetweenBlocks());

// decodeItem with reads at positions of handle (positionedReadHandle in
// system/positionedread.h), from any thread: the same pieces, bytes,
// results and details. Where there is no such handle, only the thread that
// owns the file decodes, with decodeItem.
ItemResult decodeItemAt(int handle, uint64_t fileSize, const Ba2Item &item, Ba2ItemBuffers &buffers,
                        const ByteSink &sink);

// Decodes bytes read by readItemBytes into sink, block by block through
// buffers (which only needs room for the decoding window): what decodeItem
// on the file would give.
ItemResult decodeItemBytes(const Ba2ItemBytes &bytes, Ba2ItemBuffers &buffers, const ByteSink &sink);

// The bytes decodeItem and decodeItemAt ask of the work buffers (reserve)
// for the item: the decoding window, or an LZ4 item's whole block.
uint64_t bufferNeed(const Ba2Item &item);

// The bytes that decodeItemBytesInto needs in out for the item.
uint64_t decodedRoom(const Ba2Item &item);

// Decodes bytes read by readItemBytes straight into out, which holds
// decodedRoom(item) bytes; on success its first unpackedSize bytes are the
// item. buffers only lends its zlib state.
ItemResult decodeItemBytesInto(const Ba2ItemBytes &bytes, Ba2ItemBuffers &buffers, char *out);

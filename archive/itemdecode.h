// Items: a general entry's data, or one texture chunk. What an item is, the
// work buffers that decoding one uses, and the sink its decoded bytes go to.
#pragma once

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

// How decoding one item ended: 1, or the extraction code of the failure
// (extractresult.h) with a line that says what was wrong with the item.
struct ItemResult {
    int code = 1;
    QString detail; // "data outside the file (offset 9, 100 bytes, file size 60)", ...
    bool ok() const { return code == 1; }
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

// Reads one item from file (fileSize bytes long) and decodes it, handing
// the decoded bytes to sink block by block; the item's bytes are complete
// and exact only when the result is 1. A stream that would decode to more
// than unpackedSize, or ends before it, stops there. Failure codes are
// extraction's: -3 when sink refused bytes (no detail: the sink knows why),
// -4 read, -5 LZ4, -6 zlib, -10 memory.
ItemResult decodeItem(QFile &file, uint64_t fileSize, const Ba2Item &item, Ba2ItemBuffers &buffers,
                      const ByteSink &sink);

// Decoding one item in bounded memory: stored bytes and zlib streams block
// by block, LZ4 blocks through a window (lz4block.h).
#include "codec/itemdecode.h"
#include "format/extractresult.h"
#include "codec/lz4block.h"
#include "system/positionedread.h"

#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// B holds the decoding window: the LZ4 history and one output block.
constexpr uint64_t kWindowSize = lz4WindowSize(Ba2ItemBuffers::kBlockSize);

ItemResult unreadableAt(uint64_t offset, const QString &why)
{
    return {ItemCode::ReadError, QStringLiteral("data cannot be read at offset %1: %2").arg(offset).arg(why)};
}

ItemResult unreadable(QFile &file, uint64_t offset)
{
    return unreadableAt(offset,
                        file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("end of file"));
}

ItemResult damaged(const Ba2Item &item)
{
    if (item.codec == ItemCodec::Lz4)
        return {ItemCode::Lz4Error,
                QStringLiteral("does not decode (LZ4) to its size of %1 bytes").arg(item.unpackedSize)};
    return {ItemCode::ZlibError,
            QStringLiteral("does not inflate (zlib) to its size of %1 bytes").arg(item.unpackedSize)};
}

ItemResult tooLarge(const Ba2Item &item)
{
    return {ItemCode::NoMemory, QStringLiteral("too large to decode in memory (%1 bytes)").arg(item.unpackedSize)};
}

const ItemResult kSinkFailed{ItemCode::SinkRefused, QString()};

constexpr uint64_t kBlock = Ba2ItemBuffers::kBlockSize;

// The piece of the item that reading asks for next, with left bytes still
// to read: stored bytes and zlib streams go in blocks, an LZ4 block whole.
uint64_t pieceSize(const Ba2Item &item, uint64_t left)
{
    return item.codec == ItemCodec::Lz4 ? left : std::min(left, kBlock);
}

// Reads n bytes at offset of handle (system/positionedread.h). False with
// the failure's result.
bool readAt(int handle, uint64_t offset, char *into, uint64_t n, ItemResult &failure)
{
    QString why;
    if (readAtPosition(handle, offset, into, n, why))
        return true;
    failure = unreadableAt(offset, why);
    return false;
}

// Where an item's bytes come from: the archive file, each piece read into
// the buffer offered; reads at positions of a handle, the same way; or
// bytes read ahead (readItemBytes).
struct ItemInput {
    QFile *file = nullptr;
    int handle = -1;
    uint64_t at = 0; // the handle's next offset
    const Ba2ItemBytes *ahead = nullptr;
    uint64_t used = 0;

    // The next n bytes, in piece; false when their read failed, with
    // failure set to what it said.
    bool take(char *into, uint64_t n, const char *&piece, ItemResult &failure)
    {
        if (handle >= 0) {
            if (n > 0 && !readAt(handle, at, into, n, failure))
                return false;
            at += n;
            piece = into;
            return true;
        }
        if (file) {
            const uint64_t at = uint64_t(file->pos());
            if (n > 0 && file->read(into, qint64(n)) != qint64(n)) {
                failure = unreadable(*file, at);
                return false;
            }
            piece = into;
            return true;
        }
        if (ahead->size - used < n) {
            failure = ahead->failure;
            return false;
        }
        piece = ahead->data + used;
        used += n;
        return true;
    }
};

// Where decoded bytes go: block by block through one buffer to a sink, or
// (no sink) straight into a buffer that holds the whole item.
struct ItemOutput {
    char *buffer;
    uint64_t block; // the most bytes one step puts into buffer
    const ByteSink *sink;

    // Where the step that follows done decoded bytes writes.
    char *at(uint64_t done) const { return sink ? buffer : buffer + done; }
    bool deliver(const char *p, uint64_t n) const { return !sink || (*sink)(p, n); }
};

ItemResult copyStored(ItemInput &in, const Ba2Item &item, const ItemOutput &out)
{
    for (uint64_t done = 0; done < item.unpackedSize;) {
        const uint64_t n = pieceSize(item, item.unpackedSize - done);
        char *const dest = out.at(done);
        const char *piece = nullptr;
        ItemResult failure;
        if (!in.take(dest, n, piece, failure))
            return failure;
        if (!out.sink && piece != dest)
            std::memcpy(dest, piece, size_t(n));
        if (!out.deliver(piece, n))
            return kSinkFailed;
        done += n;
    }
    return {};
}

// Inflates at most the declared size; one spare byte past it shows a
// stream that would go on.
ItemResult inflateStream(ItemInput &in, const Ba2Item &item, Ba2ItemBuffers &buffers, const ItemOutput &out)
{
    if (!buffers.inflater) {
        auto *z = new (std::nothrow) z_stream();
        if (!z)
            return tooLarge(item);
        if (inflateInit(z) != Z_OK) {
            delete z;
            return tooLarge(item);
        }
        buffers.inflater = z;
    } else if (inflateReset(buffers.inflater) != Z_OK) {
        return damaged(item);
    }
    z_stream &z = *buffers.inflater;
    uint64_t inputLeft = item.packedSize;
    uint64_t outputLeft = item.unpackedSize;
    z.avail_in = 0;
    for (;;) {
        if (z.avail_in == 0 && inputLeft > 0) {
            const uint64_t n = pieceSize(item, inputLeft);
            const char *piece = nullptr;
            ItemResult failure;
            if (!in.take(buffers.a, n, piece, failure))
                return failure;
            // zlib only reads its input.
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece));
            z.avail_in = uInt(n);
            inputLeft -= n;
        }
        char spare = 0;
        const uint64_t room = std::min(outputLeft, out.block);
        char *const dest = room > 0 ? out.at(item.unpackedSize - outputLeft) : &spare;
        z.next_out = reinterpret_cast<Bytef *>(dest);
        z.avail_out = room > 0 ? uInt(room) : 1;
        const int ret = inflate(&z, Z_NO_FLUSH);
        const uint64_t produced = (room > 0 ? room : 1) - z.avail_out;
        if (ret == Z_MEM_ERROR)
            return tooLarge(item);
        if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR)
            return damaged(item); // a bad stream, or one that needs a dictionary
        if (room == 0 && produced > 0)
            return damaged(item); // more than the declared size
        if (produced > 0) {
            if (!out.deliver(dest, produced))
                return kSinkFailed;
            outputLeft -= produced;
        }
        if (ret == Z_STREAM_END)
            return outputLeft == 0 ? ItemResult() : damaged(item);
        // No progress with all input given: the stream is cut short.
        if (ret == Z_BUF_ERROR && z.avail_in == 0 && inputLeft == 0)
            return damaged(item);
    }
}

ItemResult decodeLz4(ItemInput &in, const Ba2Item &item, Ba2ItemBuffers &buffers, const ItemOutput &out)
{
    const char *block = nullptr;
    ItemResult failure;
    if (!in.take(buffers.a, item.packedSize, block, failure))
        return failure;
    // Straight into a buffer of the whole item, the window is that buffer
    // and its one hand-over finds the bytes in place.
    const ByteSink inPlace = [](const char *, uint64_t) { return true; };
    switch (decodeLz4Block(block, item.packedSize, item.unpackedSize, out.buffer, size_t(out.block),
                           out.sink ? *out.sink : inPlace)) {
    case Lz4BlockResult::Ok:
        return {};
    case Lz4BlockResult::SinkFailed:
        return kSinkFailed;
    case Lz4BlockResult::Damaged:
        break;
    }
    return damaged(item);
}

ItemResult decodeFrom(ItemInput &in, const Ba2Item &item, Ba2ItemBuffers &buffers, const ItemOutput &out)
{
    switch (item.codec) {
    case ItemCodec::Stored:
        return copyStored(in, item, out);
    case ItemCodec::Zlib:
        return inflateStream(in, item, buffers, out);
    case ItemCodec::Lz4:
        return decodeLz4(in, item, buffers, out);
    }
    return damaged(item);
}

// What decoding an item from the archive needs before it reads anything:
// an item that passes checkItem, and buffers for the decoding window and,
// for an LZ4 item, its whole block.
ItemResult prepareToDecode(uint64_t fileSize, const Ba2Item &item, Ba2ItemBuffers &buffers)
{
    const ItemResult checked = checkItem(fileSize, item);
    if (!checked.ok())
        return checked;
    if (!buffers.reserve(bufferNeed(item)))
        return tooLarge(item);
    return {};
}

} // namespace

Ba2ItemBuffers::~Ba2ItemBuffers()
{
    release();
}

void Ba2ItemBuffers::release()
{
    std::free(a);
    std::free(b);
    a = nullptr;
    b = nullptr;
    if (inflater) {
        inflateEnd(inflater);
        delete inflater;
        inflater = nullptr;
    }
}

bool Ba2ItemBuffers::reserve(uint64_t need)
{
    if (a && b && need <= capacity)
        return true;
    if (need > capacity)
        capacity = need + 4096;
    std::free(a);
    std::free(b);
    // malloc leaves the pages untouched, so only what an item fills becomes
    // resident. When the 512 MiB start size cannot be had, the item's own
    // size is tried before giving up.
    a = static_cast<char *>(std::malloc(capacity));
    b = static_cast<char *>(std::malloc(capacity));
    if ((!a || !b) && need + 4096 < capacity) {
        std::free(a);
        std::free(b);
        capacity = need + 4096;
        a = static_cast<char *>(std::malloc(capacity));
        b = static_cast<char *>(std::malloc(capacity));
    }
    if (a && b)
        return true;
    std::free(a);
    std::free(b);
    a = nullptr;
    b = nullptr;
    return false;
}

ItemResult checkItem(uint64_t fileSize, const Ba2Item &item)
{
    const uint64_t stored = storedSize(item);
    if (item.offset > fileSize || fileSize - item.offset < stored)
        return {ItemCode::ReadError, QStringLiteral("data outside the file (offset %1, %2 bytes, file size %3)")
                                         .arg(item.offset)
                                         .arg(stored)
                                         .arg(fileSize)};
    if (item.codec != ItemCodec::Stored &&
        uint64_t(item.unpackedSize) > maxDecodedSize(item.packedSize, item.codec == ItemCodec::Lz4)) {
        ItemResult r = damaged(item);
        r.detail = QStringLiteral("declares %1 bytes, more than %2 compressed bytes can hold")
                       .arg(item.unpackedSize)
                       .arg(item.packedSize);
        return r;
    }
    return {};
}

ExtractCode extractCodeOf(ItemCode code)
{
    switch (code) {
    case ItemCode::Decoded:
        break;
    case ItemCode::SinkRefused:
        return ExtractCode::WriteError;
    case ItemCode::ReadError:
        return ExtractCode::ReadError;
    case ItemCode::Lz4Error:
        return ExtractCode::Lz4Error;
    case ItemCode::ZlibError:
        return ExtractCode::ZlibError;
    case ItemCode::NoMemory:
        return ExtractCode::NoMemory;
    }
    return ExtractCode::Complete;
}

uint64_t storedSize(const Ba2Item &item)
{
    return item.codec == ItemCodec::Stored ? item.unpackedSize : item.packedSize;
}

uint64_t maxDecodedSize(uint32_t packedSize, bool lz4)
{
    // An LZ4 sequence of n bytes yields fewer than 255 n bytes (each
    // length byte of 255 adds 255); deflate's best case is a 258-byte match
    // in 2 bits, 1032 bytes per byte.
    return uint64_t(packedSize) * (lz4 ? 255u : 1032u);
}

ItemResult decodeItem(QFile &file, uint64_t fileSize, const Ba2Item &item, Ba2ItemBuffers &buffers,
                      const ByteSink &sink)
{
    const ItemResult prepared = prepareToDecode(fileSize, item, buffers);
    if (!prepared.ok())
        return prepared;
    if (!file.seek(qint64(item.offset)))
        return unreadable(file, item.offset);
    ItemInput in;
    in.file = &file;
    return decodeFrom(in, item, buffers, {buffers.b, kBlock, &sink});
}

uint64_t bufferNeed(const Ba2Item &item)
{
    return std::max<uint64_t>(kWindowSize, item.codec == ItemCodec::Lz4 ? item.packedSize : 0);
}

ItemResult decodeItemAt(int handle, uint64_t fileSize, const Ba2Item &item, Ba2ItemBuffers &buffers,
                        const ByteSink &sink)
{
    const ItemResult prepared = prepareToDecode(fileSize, item, buffers);
    if (!prepared.ok())
        return prepared;
    ItemInput in;
    in.handle = handle;
    in.at = item.offset;
    return decodeFrom(in, item, buffers, {buffers.b, kBlock, &sink});
}

ItemResult readItemBytes(QFile &file, const Ba2Item &item, char *buffer, Ba2ItemBytes &into,
                         const BetweenBlocks &between)
{
    into.item = item;
    into.data = buffer;
    into.size = 0;
    into.failure = ItemResult();
    if (!file.seek(qint64(item.offset)))
        return unreadable(file, item.offset);
    const uint64_t total = storedSize(item);
    while (into.size < total) {
        const uint64_t n = pieceSize(item, total - into.size);
        const uint64_t at = uint64_t(file.pos());
        if (file.read(buffer + into.size, qint64(n)) != qint64(n)) {
            into.failure = unreadable(file, at);
            break;
        }
        into.size += n;
        if (between && into.size < total)
            between();
    }
    return {};
}

ItemResult decodeItemBytes(const Ba2ItemBytes &bytes, Ba2ItemBuffers &buffers, const ByteSink &sink)
{
    if (!buffers.reserve(kWindowSize))
        return tooLarge(bytes.item);
    ItemInput in;
    in.ahead = &bytes;
    return decodeFrom(in, bytes.item, buffers, {buffers.b, kBlock, &sink});
}

uint64_t decodedRoom(const Ba2Item &item)
{
    return item.codec == ItemCodec::Lz4 ? lz4WindowSize(item.unpackedSize) : std::max<uint64_t>(item.unpackedSize, 1);
}

ItemResult decodeItemBytesInto(const Ba2ItemBytes &bytes, Ba2ItemBuffers &buffers, char *out)
{
    ItemInput in;
    in.ahead = &bytes;
    return decodeFrom(in, bytes.item, buffers, {out, bytes.item.unpackedSize, nullptr});
}

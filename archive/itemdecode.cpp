// Decoding one item in bounded memory: stored bytes and zlib streams block
// by block, LZ4 blocks through a window (lz4block.h).
#include "itemdecode.h"
#include "extractresult.h"
#include "lz4block.h"

#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// B holds the decoding window: the LZ4 history and one output block.
constexpr uint64_t kWindowSize = lz4WindowSize(Ba2ItemBuffers::kBlockSize);

ItemResult unreadable(QFile &file, uint64_t offset)
{
    const QString why = file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("end of file");
    return {extract::kReadError, QStringLiteral("data cannot be read at offset %1: %2").arg(offset).arg(why)};
}

ItemResult damaged(const Ba2Item &item)
{
    if (item.codec == ItemCodec::Lz4)
        return {extract::kLz4Error,
                QStringLiteral("does not decode (LZ4) to its size of %1 bytes").arg(item.unpackedSize)};
    return {extract::kZlibError,
            QStringLiteral("does not inflate (zlib) to its size of %1 bytes").arg(item.unpackedSize)};
}

ItemResult tooLarge(const Ba2Item &item)
{
    return {extract::kNoMemory, QStringLiteral("too large to decode in memory (%1 bytes)").arg(item.unpackedSize)};
}

const ItemResult kSinkFailed{extract::kWriteError, QString()};

ItemResult copyStored(QFile &file, const Ba2Item &item, Ba2ItemBuffers &buffers, const ByteSink &sink)
{
    uint64_t left = item.unpackedSize;
    while (left > 0) {
        const qint64 n = qint64(std::min(left, Ba2ItemBuffers::kBlockSize));
        const uint64_t at = uint64_t(file.pos());
        if (file.read(buffers.b, n) != n)
            return unreadable(file, at);
        if (!sink(buffers.b, uint64_t(n)))
            return kSinkFailed;
        left -= uint64_t(n);
    }
    return {};
}

// Inflates into blocks of B with at most the declared size as room; one
// spare byte past it shows a stream that would go on.
ItemResult inflateStream(QFile &file, const Ba2Item &item, Ba2ItemBuffers &buffers, const ByteSink &sink)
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
            const qint64 n = qint64(std::min(inputLeft, Ba2ItemBuffers::kBlockSize));
            const uint64_t at = uint64_t(file.pos());
            if (file.read(buffers.a, n) != n)
                return unreadable(file, at);
            z.next_in = reinterpret_cast<Bytef *>(buffers.a);
            z.avail_in = uInt(n);
            inputLeft -= uint64_t(n);
        }
        char spare = 0;
        const uint64_t room = std::min(outputLeft, Ba2ItemBuffers::kBlockSize);
        char *const out = room > 0 ? buffers.b : &spare;
        z.next_out = reinterpret_cast<Bytef *>(out);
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
            if (!sink(out, produced))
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

ItemResult decodeLz4(QFile &file, const Ba2Item &item, Ba2ItemBuffers &buffers, const ByteSink &sink)
{
    const uint64_t at = uint64_t(file.pos());
    if (file.read(buffers.a, item.packedSize) != qint64(item.packedSize))
        return unreadable(file, at);
    switch (
        decodeLz4Block(buffers.a, item.packedSize, item.unpackedSize, buffers.b, Ba2ItemBuffers::kBlockSize, sink)) {
    case Lz4BlockResult::Ok:
        return {};
    case Lz4BlockResult::SinkFailed:
        return kSinkFailed;
    case Lz4BlockResult::Damaged:
        break;
    }
    return damaged(item);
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
    const uint64_t stored = item.codec == ItemCodec::Stored ? item.unpackedSize : item.packedSize;
    if (item.offset > fileSize || fileSize - item.offset < stored)
        return {extract::kReadError, QStringLiteral("data outside the file (offset %1, %2 bytes, file size %3)")
                                         .arg(item.offset)
                                         .arg(stored)
                                         .arg(fileSize)};
    // A size no stream of packedSize bytes can decode to is damage; it is
    // refused before anything is read for it.
    if (item.codec != ItemCodec::Stored &&
        uint64_t(item.unpackedSize) > maxDecodedSize(item.packedSize, item.codec == ItemCodec::Lz4)) {
        ItemResult r = damaged(item);
        r.detail = QStringLiteral("declares %1 bytes, more than %2 compressed bytes can hold")
                       .arg(item.unpackedSize)
                       .arg(item.packedSize);
        return r;
    }
    const uint64_t need = std::max<uint64_t>(kWindowSize, item.codec == ItemCodec::Lz4 ? item.packedSize : 0);
    if (!buffers.reserve(need))
        return tooLarge(item);
    if (!file.seek(qint64(item.offset)))
        return unreadable(file, item.offset);
    switch (item.codec) {
    case ItemCodec::Stored:
        return copyStored(file, item, buffers, sink);
    case ItemCodec::Zlib:
        return inflateStream(file, item, buffers, sink);
    case ItemCodec::Lz4:
        return decodeLz4(file, item, buffers, sink);
    }
    return damaged(item);
}

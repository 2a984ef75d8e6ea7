#include "write/piececompressor.h"

#include "codec/lz4highmem.h"
#include "format/writeresult.h"
#include "system/physicalmemory.h"
#include "write/writereasons.h"

#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <climits>

namespace {
// zlib is given this much of a piece per call, with the stop request looked
// at between calls: about 10 ms of work at its slowest level.
constexpr uint64_t kDeflateBlock = 1u << 20;
} // namespace

uint64_t Codec::outputNeed(uint64_t pieceSize) const
{
    if (lz4())
        return pieceSize > uint64_t(LZ4_MAX_INPUT_SIZE) ? 0 : uint64_t(LZ4_compressBound(int(pieceSize)));
    return pieceSize > kMaxSourceFileSize ? 0 : uint64_t(compressBound(uLong(pieceSize)));
}

PieceCompressor::PieceCompressor(const Codec &codec, const std::atomic<bool> &stop, int threads) :
        m_codec(codec), m_stop(stop), m_states(std::max<uint64_t>(physicalMemory() / 2, kLz4HighMemoryStateSize)),
        m_gate(threads)
{
}

WriteCode PieceCompressor::compress(ChunkPlan &piece, uint8_t *out, uint64_t capacity, QString &reason)
{
    piece.packedSize = 0;
    piece.packed = nullptr;
    const uint64_t need = m_codec.outputNeed(piece.unpackedSize);
    if (need == 0 || capacity < need) {
        reason = QStringLiteral("a piece of %1 is too large to compress").arg(bytesText(piece.unpackedSize));
        return m_codec.lz4() ? WriteCode::Lz4Error : WriteCode::ZlibError;
    }
    return m_codec.lz4() ? lz4Piece(piece, out, capacity, reason) : deflatePiece(piece, out, capacity, reason);
}

// The zlib stream exactly as qCompress makes it, without the four-byte size
// that qCompress puts in front of it. A failure to allocate zlib's working
// memory beside other threads is tried once more holding the whole budget,
// which is how it runs alone.
WriteCode PieceCompressor::deflatePiece(ChunkPlan &piece, uint8_t *out, uint64_t capacity, QString &reason)
{
    uint64_t packed = 0;
    int z = Z_OK;
    WriteCode r = deflateInBlocks(piece, out, capacity, packed, z);
    if (r == WriteCode::Complete && z == Z_MEM_ERROR) {
        const uint64_t taken = m_states.take(m_states.total());
        r = deflateInBlocks(piece, out, capacity, packed, z);
        m_states.give(taken);
    }
    if (r != WriteCode::Complete)
        return r;
    if (z == Z_MEM_ERROR) {
        reason = QStringLiteral("zlib could not allocate its working memory");
        return WriteCode::OutOfMemory;
    }
    if (z != Z_STREAM_END || packed == 0 || packed > UINT32_MAX) {
        reason = QStringLiteral("zlib error %1").arg(z);
        return WriteCode::ZlibError;
    }
    piece.packedSize = uint32_t(packed);
    piece.packed = out;
    return WriteCode::Complete;
}

// One deflate stream over the piece, fed kDeflateBlock bytes at a time with
// no flush until the last: the same stream as one call over all of it. z is
// zlib's last answer (Z_STREAM_END when complete); returns 1, or
// kCancelled when the stop request came first.
WriteCode PieceCompressor::deflateInBlocks(const ChunkPlan &piece, uint8_t *out, uint64_t capacity, uint64_t &packed,
                                     int &z)
{
    z_stream s{};
    z = deflateInit(&s, m_codec.zlibLevel);
    if (z != Z_OK)
        return WriteCode::Complete;
    const uint64_t n = piece.unpackedSize;
    uint64_t fed = 0;
    s.next_out = out;
    do {
        if (m_stop.load(std::memory_order_relaxed)) {
            deflateEnd(&s);
            return WriteCode::Cancelled;
        }
        const uint64_t take = std::min(n - fed, kDeflateBlock);
        s.next_in = const_cast<Bytef *>(piece.source + fed);
        s.avail_in = uInt(take);
        fed += take;
        s.avail_out = uInt(std::min<uint64_t>(capacity - uint64_t(s.next_out - out), UINT_MAX));
        z = deflate(&s, fed == n ? Z_FINISH : Z_NO_FLUSH);
    } while (fed < n && z == Z_OK && s.avail_in == 0);
    packed = uint64_t(s.next_out - out);
    deflateEnd(&s);
    return WriteCode::Complete;
}

WriteCode PieceCompressor::lz4Piece(ChunkPlan &piece, uint8_t *out, uint64_t capacity, QString &reason)
{
    const int cap = capacity > uint64_t(INT_MAX) ? INT_MAX : int(capacity);
    int packed = 0;
    if (m_codec.lz4Mode == Lz4Mode::HighMemory) {
        const WriteCode r = highMemory(piece, out, cap, packed);
        if (r != WriteCode::Complete)
            return r;
    } else {
        packed = LZ4_compress_default(reinterpret_cast<const char *>(piece.source), reinterpret_cast<char *>(out),
                                      int(piece.unpackedSize), cap);
    }
    if (packed <= 0) {
        reason = m_codec.lz4Mode == Lz4Mode::HighMemory ? QStringLiteral("the compressor failed (it needs 1 GiB of memory per piece)")
                                      : QStringLiteral("the compressor failed");
        return WriteCode::Lz4Error;
    }
    piece.packedSize = uint32_t(packed);
    piece.packed = out;
    return WriteCode::Complete;
}

// The high-memory compressor, its working state taken from the budget and
// a place at the gate. A piece that finds no memory for its state beside
// the others lets fewer hold one at once and tries again when it may; one
// that fails with no other state held has failed (packed 0).
WriteCode PieceCompressor::highMemory(const ChunkPlan &piece, uint8_t *out, int capacity, int &packed)
{
    const int n = int(piece.unpackedSize);
    for (;;) {
        if (!m_gate.enter(m_stop))
            return WriteCode::Cancelled;
        const uint64_t taken = m_states.take(lz4HighMemoryWorkingSize(n));
        packed = lz4CompressHighMemory(reinterpret_cast<const char *>(piece.source), reinterpret_cast<char *>(out), n,
                                       capacity, &m_stop);
        m_states.give(taken);
        m_gate.leave();
        if (packed > 0)
            return WriteCode::Complete;
        if (m_stop.load())
            return WriteCode::Cancelled;
        if (!m_gate.fewer())
            return inReserve(piece, out, capacity, packed);
        if (m_onFewer)
            m_onFewer(m_gate.limit());
    }
}

bool PieceCompressor::withoutStates(const std::function<bool()> &work)
{
    m_gate.toOne();
    if (m_onFewer)
        m_onFewer(1);
    if (!m_gate.enterAlone(m_stop))
        return false;
    const bool done = work();
    m_gate.leave();
    return done;
}

bool PieceCompressor::keepReserve(uint64_t largestPiece)
{
    if (largestPiece > uint64_t(LZ4_MAX_INPUT_SIZE))
        return false;
    return m_reserve.allocate(lz4HighMemoryWorkingSize(int(largestPiece)));
}

// The last resort of a piece that failed alone: the state kept from the
// start of the save, one piece at a time.
WriteCode PieceCompressor::inReserve(const ChunkPlan &piece, uint8_t *out, int capacity, int &packed)
{
    std::lock_guard<std::mutex> lock(m_reserveMutex);
    const int n = int(piece.unpackedSize);
    packed = lz4CompressHighMemoryIn(m_reserve.data(), m_reserve.size(), reinterpret_cast<const char *>(piece.source),
                                     reinterpret_cast<char *>(out), n, capacity, &m_stop);
    if (m_reserve.data())
        m_reserve.rezero(lz4HighMemoryWorkingSize(n));
    if (packed <= 0 && m_stop.load())
        return WriteCode::Cancelled;
    return WriteCode::Complete;
}

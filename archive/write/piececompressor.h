// Compressing one piece of an archive, on whichever thread of the compress
// stage runs it: zlib for every version but 3, LZ4 for version 3. zlib works
// through the piece in blocks and looks at the stop request between them,
// so that a cancelled save does not wait for a gigabyte to be compressed;
// the stream it makes is byte for byte the one a single call of compress2
// makes. The high-memory LZ4 compressor takes its working state from a
// budget shared by the threads, so that they never hold more than the
// machine has at once.
#pragma once

#include "write/chunkplan.h"
#include "system/workpool.h"

#include <QString>

#include <atomic>
#include <cstdint>

// How the pieces of this archive are compressed.
struct Codec {
    int version = 1;
    int zlibLevel = 0;
    int lz4Mode = 0;

    bool stores() const { return version == 3 ? lz4Mode == 0 : zlibLevel == 0; }

    // True when a piece of this size is compressed (not stored): an empty
    // piece is stored in a zlib archive, as qCompress hands back no stream
    // for it.
    bool compresses(uint64_t pieceSize, bool storeFile) const
    {
        return !storeFile && !stores() && (pieceSize > 0 || version == 3);
    }

    // Bytes of output a compressed piece may need: LZ4's or zlib's bound.
    // 0 when the piece is too large for the compressor.
    uint64_t outputNeed(uint64_t pieceSize) const;
};

class PieceCompressor {
public:
    PieceCompressor(const Codec &codec, const std::atomic<bool> &stop);

    // Compresses piece (source, unpackedSize) into out, which holds
    // capacity bytes (at least outputNeed), setting its packedSize and
    // packed. Returns 1; writecode::kCancelled when stopped; or a failure
    // code with reason.
    int compress(ChunkPlan &piece, uint8_t *out, uint64_t capacity, QString &reason);

private:
    int deflatePiece(ChunkPlan &piece, uint8_t *out, uint64_t capacity, QString &reason);
    int deflateInBlocks(const ChunkPlan &piece, uint8_t *out, uint64_t capacity, uint64_t &packed, int &z);
    int lz4Piece(ChunkPlan &piece, uint8_t *out, uint64_t capacity, QString &reason);

    const Codec m_codec;
    const std::atomic<bool> &m_stop;
    MemoryBudget m_states; // of the high-memory compressor and, after a failure, zlib's
};

// Compressing one piece of an archive, on whichever thread of the compress
// stage runs it: zlib for every version but 3, LZ4 for version 3. zlib works
// through the piece in blocks and looks at the stop request between them,
// so that a cancelled save does not wait for a gigabyte to be compressed;
// the stream it makes is byte for byte the one a single call of compress2
// makes. The high-memory LZ4 compressor looks at the stop request too; it
// takes its working state from a budget shared by the threads, so that they
// never hold more than the machine has at once, and when a state cannot be
// had beside the others, fewer are held at once from then on, down to the
// one a save of one thread holds.
#pragma once

#include "format/writeresult.h"
#include "write/chunkplan.h"
#include "write/writeoptions.h"
#include "system/mappedpages.h"
#include "system/shrinkinggate.h"
#include "system/workpool.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

// How the pieces of this archive are compressed.
struct Codec {
    ArchiveVersion version = ArchiveVersion::V1;
    int zlibLevel = 0;
    Lz4Mode lz4Mode = Lz4Mode::Store;
    bool storeUnshrunk = false; // WriteOptions::storeUnshrunk

    bool lz4() const { return version == ArchiveVersion::V3; }
    bool stores() const { return lz4() ? lz4Mode == Lz4Mode::Store : zlibLevel == 0; }

    // True when a piece of this size is compressed (not stored): an empty
    // piece is stored in a zlib archive, as qCompress hands back no stream
    // for it.
    bool compresses(uint64_t pieceSize, bool storeFile) const
    {
        return !storeFile && !stores() && (pieceSize > 0 || lz4());
    }

    // Bytes of output a compressed piece may need: LZ4's or zlib's bound.
    // 0 when the piece is too large for the compressor.
    uint64_t outputNeed(uint64_t pieceSize) const;
};

class PieceCompressor {
public:
    // threads: how many compress at once.
    PieceCompressor(const Codec &codec, const std::atomic<bool> &stop, int threads = 1);

    // Compresses piece (source, unpackedSize) into out, which holds
    // capacity bytes (at least outputNeed), setting its packedSize and
    // packed. Returns Complete; Cancelled when stopped; or a failure
    // code with reason.
    WriteCode compress(ChunkPlan &piece, uint8_t *out, uint64_t capacity, QString &reason);

    // Told the number of high-memory states that may be held at once each
    // time it falls: after a state could not be had beside the others.
    void setOnFewerStates(std::function<void(int states)> onFewer) { m_onFewer = std::move(onFewer); }

    // Takes, before the save's threads start, the working state of one
    // high-memory piece of up to largestPiece bytes, kept for the save: a
    // piece whose own state cannot be had even alone is compressed in it,
    // so that the memory the threads come to hold (their stacks, the
    // system's heaps for them, the batches in flight) cannot leave a save
    // of several threads short where one of one thread has room. False
    // when it cannot be had either (the save goes on without it).
    bool keepReserve(uint64_t largestPiece);

    // Runs work (an allocation that failed once) while no high-memory state
    // is held, and lets one at a time be held from then on. False when
    // stopped first.
    bool withoutStates(const std::function<bool()> &work);

private:
    WriteCode deflatePiece(ChunkPlan &piece, uint8_t *out, uint64_t capacity, QString &reason);
    WriteCode deflateInBlocks(const ChunkPlan &piece, uint8_t *out, uint64_t capacity, uint64_t &packed, int &z);
    WriteCode lz4Piece(ChunkPlan &piece, uint8_t *out, uint64_t capacity, QString &reason);
    WriteCode highMemory(const ChunkPlan &piece, uint8_t *out, int capacity, int &packed);
    WriteCode inReserve(const ChunkPlan &piece, uint8_t *out, int capacity, int &packed);

    const Codec m_codec;
    const std::atomic<bool> &m_stop;
    MemoryBudget m_states; // of the high-memory compressor and, after a failure, zlib's
    // High-memory states held at once: one per thread at first, fewer when
    // memory runs short (as under an address-space limit), down to one.
    ShrinkingGate m_gate;
    std::function<void(int)> m_onFewer;
    std::mutex m_reserveMutex;
    ZeroedPages m_reserve;
};

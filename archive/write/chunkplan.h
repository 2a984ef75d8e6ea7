// A piece of data the writer stores: a general file, or one texture chunk.
#pragma once

#include <cstdint>

// One piece of data to store: a general file, or one texture chunk.
struct ChunkPlan {
    uint32_t packedSize = 0; // 0 = stored uncompressed
    uint32_t unpackedSize = 0;
    const uint8_t *source = nullptr; // start of the piece in the input buffer
    const uint8_t *packed = nullptr; // the compressed bytes
    uint16_t firstMip = 0;
    uint16_t lastMip = 0;
    uint64_t offset = 0; // data offset of the piece
};

// One entry of an archive as the reader keeps it: the fields of its record
// (docs/format.md) and its name, and the chunk records of texture entries.
#pragma once

#include <cstdint>

struct Ba2Chunk {
    uint64_t offset = 0;
    uint32_t packedSize = 0; // 0 = stored
    uint32_t unpackedSize = 0;
    uint8_t firstMip = 0; // low byte of the record's 16-bit value
    uint8_t lastMip = 0;
};

struct Ba2FileEntry {
    uint32_t nameHash = 0;
    uint8_t extension[4] = {0, 0, 0, 0};
    uint32_t dirHash = 0;

    // General archives.
    uint32_t fileFlags = 0;
    uint64_t offset = 0;
    uint32_t packedSize = 0; // 0 = stored
    uint32_t unpackedSize = 0;

    // Texture archives. The entry's chunks are the chunkCount elements of
    // Ba2Archive::chunks from firstChunk on.
    uint8_t reservedByte = 0;
    uint8_t chunkCount = 0; // 0..16
    uint16_t chunkRecordSize = 0;
    uint16_t height = 0;
    uint16_t width = 0;
    uint8_t mipCount = 0;
    uint8_t dxgiFormat = 0;
    uint16_t textureFlags = 0; // bit 0: cube map
    uint32_t firstChunk = 0;

    uint16_t nameSize = 0;
    const char *name = nullptr; // zero-terminated, inside Ba2Archive::names
};

// The CRC-32 table behind BA2 name hashes and the hash routine itself.
#pragma once

#include <cstdint>

struct Crc32Table {
    // The reflected table of the polynomial 0xEDB88320 (zlib's crc32 table).
    uint32_t entries[256];
    // True once entries is filled; while false every hash is 0.
    bool valid = false;

    Crc32Table();

    // The BA2 name hash: CRC-32 steps with no initial or final inversion. In
    // directory mode '/' is hashed as '\' and each one adds 1 to the depth,
    // which starts at 1 and is stored through depthOut (also for count 0).
    uint32_t hash(const uint8_t *bytes, uint32_t count, bool directoryMode, uint8_t *depthOut = nullptr) const;
};

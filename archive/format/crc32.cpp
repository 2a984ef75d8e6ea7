/*
 * Builds the 256-entry table in the constructor, then hashes names one byte at a time through it.
 */
#include "format/crc32.h"

Crc32Table::Crc32Table()
{
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        entries[n] = c;
    }
    valid = true;
}

uint32_t Crc32Table::hash(const uint8_t *bytes, uint32_t count, bool directoryMode, uint8_t *depthOut) const
{
    if (!valid)
        return 0;
    uint32_t crc = 0;
    uint8_t depth = 1;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        // Only the local copy of the byte changes. A '\' already in the name adds no depth: a\b/c
        // gives 2.
        if (directoryMode && b == '/') {
            b = '\\';
            ++depth;
        }
        crc = (crc >> 8) ^ entries[(crc ^ b) & 0xFFu];
    }
    if (directoryMode && depthOut)
        *depthOut = depth;
    return crc;
}

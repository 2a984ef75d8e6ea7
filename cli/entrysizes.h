// What an entry of a read archive amounts to: the bytes its items decode
// to, the bytes they take in the archive, and the size of the file that
// extraction writes for it.
#pragma once

#include "read/ba2archive.h"

#include <cstdint>

struct EntrySizes {
    uint64_t unpacked = 0; // its items, decoded
    uint64_t packed = 0; // its items in the archive (a stored item takes its unpacked size)
    // The DDS header extraction writes before a texture's data; 0 for a
    // general entry, -1 for a texture format no DDS header can describe.
    int headerSize = 0;
    // The extracted file: the header and the decoded items.
    uint64_t extracted() const { return unpacked + uint64_t(headerSize > 0 ? headerSize : 0); }
};

EntrySizes entrySizes(const Ba2Archive &archive, uint32_t index);

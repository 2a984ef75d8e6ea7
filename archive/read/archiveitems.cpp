// The items of an archive's entries: what each is and how it is stored.
#include "read/ba2archive.h"

ItemCodec Ba2Archive::codecFor(uint32_t packedSize) const
{
    if (packedSize == 0)
        return ItemCodec::Stored;
    return usesLz4() ? ItemCodec::Lz4 : ItemCodec::Zlib;
}

// Neither index nor the table is checked here: entries must be loaded and index below fileCount.
int Ba2Archive::itemCount(uint32_t index) const
{
    const Ba2FileEntry &e = entries[index];
    if (isTexture)
        return e.chunkCount;
    // A stored entry has packedSize 0, so both sizes are tested: 0 packed and 500 unpacked is one
    // item.
    return e.packedSize != 0 || e.unpackedSize != 0 ? 1 : 0;
}

// k must be below itemCount(index), since chunk() adds it to firstChunk unchecked; a general entry
// ignores it.
Ba2Item Ba2Archive::item(uint32_t index, int k) const
{
    const Ba2FileEntry &e = entries[index];
    if (isTexture) {
        const Ba2Chunk &ch = chunk(index, k);
        return {ch.offset, ch.packedSize, ch.unpackedSize, codecFor(ch.packedSize)};
    }
    return {e.offset, e.packedSize, e.unpackedSize, codecFor(e.packedSize)};
}

uint64_t Ba2Archive::decodedSize(uint32_t index) const
{
    // The sum needs 64 bits: two chunks of 3000000000 bytes already pass the 32-bit range.
    uint64_t bytes = 0;
    for (int k = 0; k < itemCount(index); ++k)
        bytes += item(index, k).unpackedSize;
    return bytes;
}

ItemResult Ba2Archive::decodeItem(const Ba2Item &item, Ba2ItemBuffers &buffers, const ByteSink &sink)
{
    return ::decodeItem(file, fileSize, item, buffers, sink);
}

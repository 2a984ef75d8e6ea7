/*
 * Moves records between the bytes of a BA2 file and plain structs, field by field at fixed
 * offsets. Each decoder has an encoder that uses the same offsets, so a change of layout must be
 * made in both. Multi-byte fields go through the little-endian helpers, which keeps the host's
 * byte order, alignment and struct padding out of the result. Of the decoders only readHeader is
 * given a length to test; the others read the full record at once.
 */
#include "format/ba2records.h"

namespace ba2 {

namespace {

RecordName readRecordName(const uint8_t *in)
{
    RecordName r;
    r.nameHash = readU32(in);
    r.extension = readU32(in + 4);
    r.dirHash = readU32(in + 8);
    return r;
}

void writeRecordName(const RecordName &r, uint8_t *out)
{
    writeU32(out, r.nameHash);
    writeU32(out + 4, r.extension);
    writeU32(out + 8, r.dirHash);
}

} // namespace

bool readHeader(const uint8_t *in, size_t n, Header &h)
{
    // The version in bytes 4 to 7 decides how much is needed, so 8 bytes must be there before it
    // can be read. A version 3 header cut to 32 bytes fails, while version 7 needs only 24.
    if (n < 8 || n < size_t(headerSize(readU32(in + 4))))
        return false;
    h = Header();
    h.magic = readU32(in);
    h.version = readU32(in + 4);
    h.archiveType = readU32(in + 8);
    h.fileCount = readU32(in + 12);
    h.nameTableOffset = readU64(in + 16);
    // size() depends on h.version, which must be set by now. Fields that a shorter header lacks
    // become 0, not the struct's defaults of 1 and LZ4, so version 2 reads as zlib.
    h.reserved = h.size() >= 32 ? readU64(in + 24) : 0;
    h.compressionMethod = h.size() >= 36 ? readU32(in + 32) : 0;
    return true;
}

int writeHeader(const Header &h, uint8_t *out)
{
    writeU32(out, h.magic);
    writeU32(out + 4, h.version);
    writeU32(out + 8, h.archiveType);
    writeU32(out + 12, h.fileCount);
    writeU64(out + 16, h.nameTableOffset);
    const int size = h.size();
    // Version 1 ends after byte 23; out is not touched beyond the version's size.
    if (size >= 32)
        writeU64(out + 24, h.reserved);
    if (size >= 36)
        writeU32(out + 32, h.compressionMethod);
    return size;
}

GeneralRecord readGeneralRecord(const uint8_t *in)
{
    GeneralRecord r;
    static_cast<RecordName &>(r) = readRecordName(in);
    r.fileFlags = readU32(in + 12);
    r.offset = readU64(in + 16);
    r.packedSize = readU32(in + 24);
    r.unpackedSize = readU32(in + 28);
    r.sentinel = readU32(in + 32);
    return r;
}

void writeGeneralRecord(const GeneralRecord &r, uint8_t *out)
{
    writeRecordName(r, out);
    writeU32(out + 12, r.fileFlags);
    writeU64(out + 16, r.offset);
    writeU32(out + 24, r.packedSize);
    writeU32(out + 28, r.unpackedSize);
    writeU32(out + 32, r.sentinel);
}

TextureRecordHead readTextureRecordHead(const uint8_t *in)
{
    TextureRecordHead r;
    static_cast<RecordName &>(r) = readRecordName(in);
    r.reservedByte = in[12];
    r.chunkCount = in[13];
    r.chunkRecordSize = readU16(in + 14);
    r.height = readU16(in + 16);
    r.width = readU16(in + 18);
    r.mipCount = in[20];
    r.dxgiFormat = in[21];
    r.textureFlags = readU16(in + 22);
    return r;
}

void writeTextureRecordHead(const TextureRecordHead &r, uint8_t *out)
{
    writeRecordName(r, out);
    out[12] = r.reservedByte;
    out[13] = r.chunkCount;
    writeU16(out + 14, r.chunkRecordSize);
    writeU16(out + 16, r.height);
    writeU16(out + 18, r.width);
    out[20] = r.mipCount;
    out[21] = r.dxgiFormat;
    writeU16(out + 22, r.textureFlags);
}

ChunkRecord readChunkRecord(const uint8_t *in)
{
    ChunkRecord r;
    r.offset = readU64(in + kChunkOffsetField);
    r.packedSize = readU32(in + 8);
    r.unpackedSize = readU32(in + 12);
    r.firstMip = readU16(in + 16);
    r.lastMip = readU16(in + 18);
    r.sentinel = readU32(in + 20);
    return r;
}

void writeChunkRecord(const ChunkRecord &r, uint8_t *out)
{
    writeU64(out + kChunkOffsetField, r.offset);
    writeU32(out + 8, r.packedSize);
    writeU32(out + 12, r.unpackedSize);
    writeU16(out + 16, r.firstMip);
    writeU16(out + 18, r.lastMip);
    writeU32(out + 20, r.sentinel);
}

// The size alone bounds the copy. A name of 300 bytes adds 2C 01, then the 300 bytes.
void appendNameRecord(QByteArray &table, const char *name, uint16_t size)
{
    uint8_t length[2];
    writeU16(length, size);
    table.append(reinterpret_cast<const char *>(length), 2);
    table.append(name, size);
}

} // namespace ba2

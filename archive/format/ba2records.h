// The fixed-size records of a BA2 file (docs/format.md), each as a plain
// struct with one function that decodes it from bytes and one that encodes
// it: the header, the general record, the texture record's head and the
// chunk record; and the name-table record, which only gets appended.
//
// The decoders take a buffer that holds the whole record (the callers check
// lengths against the file first); they accept any value in any field. The
// encoders write the record's bytes and nothing else.
#pragma once

#include "format/ba2format.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace ba2 {

// Every header holds these 24 bytes; versions 2 and 3 add 8 and 12.
constexpr int kHeaderBaseSize = 24;
constexpr int kMaxHeaderSize = 36;
// Byte offsets of the fields that a writer fills in after the fact.
constexpr int kNameTableOffsetField = 16; // in the header
constexpr int kChunkOffsetField = 0; // in a chunk record

struct Header {
    uint32_t magic = kMagic;
    uint32_t version = 1;
    uint32_t archiveType = kTypeGeneral;
    uint32_t fileCount = 0;
    uint64_t nameTableOffset = 0;
    uint64_t reserved = 1; // versions 2 and 3 only
    uint32_t compressionMethod = kCompressionLz4; // version 3 only

    int size() const { return headerSize(version); }
};

// Decodes the header from the n bytes at in. False when they do not hold
// all of it (fewer than 8 bytes, or fewer than the header's size for the
// version they name); h is then left alone.
bool readHeader(const uint8_t *in, size_t n, Header &h);
// Writes h.size() bytes (at most kMaxHeaderSize) and returns that count.
int writeHeader(const Header &h, uint8_t *out);

// The fields that start both kinds of entry record.
struct RecordName {
    uint32_t nameHash = 0;
    uint32_t extension = 0; // the extension's first four bytes, read little-endian
    uint32_t dirHash = 0;
};

struct GeneralRecord : RecordName {
    uint32_t fileFlags = kFileFlagsWritten;
    uint64_t offset = 0;
    uint32_t packedSize = 0; // 0 = stored
    uint32_t unpackedSize = 0;
    uint32_t sentinel = kSentinel;
};

// kGeneralRecordSize bytes.
GeneralRecord readGeneralRecord(const uint8_t *in);
void writeGeneralRecord(const GeneralRecord &r, uint8_t *out);

struct TextureRecordHead : RecordName {
    uint8_t reservedByte = 0;
    uint8_t chunkCount = 0; // chunk records that follow the head
    uint16_t chunkRecordSize = kChunkRecordSize;
    uint16_t height = 0;
    uint16_t width = 0;
    uint8_t mipCount = 0;
    uint8_t dxgiFormat = 0;
    uint16_t textureFlags = kTextureFlagsWritten;
};

// kTextureHeadSize bytes.
TextureRecordHead readTextureRecordHead(const uint8_t *in);
void writeTextureRecordHead(const TextureRecordHead &r, uint8_t *out);

struct ChunkRecord {
    uint64_t offset = 0;
    uint32_t packedSize = 0; // 0 = stored
    uint32_t unpackedSize = 0;
    uint16_t firstMip = 0;
    uint16_t lastMip = 0;
    uint32_t sentinel = kSentinel;
};

// kChunkRecordSize bytes.
ChunkRecord readChunkRecord(const uint8_t *in);
void writeChunkRecord(const ChunkRecord &r, uint8_t *out);

// Appends one name-table record: the 16-bit length, then the name's bytes
// without a terminator.
void appendNameRecord(QByteArray &table, const char *name, uint16_t size);

} // namespace ba2

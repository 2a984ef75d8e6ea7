// The BA2 file layout as Korvo reads and writes it (see docs/format.md):
// tags, header and record sizes, and little-endian field access.
#pragma once

#include <cstdint>
#include <cstring>

namespace ba2 {

// A four-character tag as the u32 that its bytes form when read little-endian.
constexpr uint32_t tag(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

constexpr uint32_t kMagic = tag("BTDX");
constexpr uint32_t kTypeGeneral = tag("GNRL");
constexpr uint32_t kTypeTexture = tag("DX10");
constexpr uint32_t kDdsMagic = tag("DDS ");
constexpr uint32_t kSentinel = 0xBAADF00Du;

// The compression methods a version 3 header may name: its compressed items
// are zlib streams (as in every other version) or LZ4 blocks.
constexpr uint32_t kCompressionZlib = 0;
constexpr uint32_t kCompressionLz4 = 3;

constexpr uint32_t kFileFlagsWritten = 0x00100100u;
constexpr uint16_t kTextureFlagsWritten = 0x0800u;
constexpr uint16_t kTextureFlagCubeMap = 0x0001u;

constexpr int kGeneralRecordSize = 36;
constexpr int kTextureHeadSize = 24;
constexpr int kChunkRecordSize = 24;
constexpr int kMaxChunks = 16;

// Header size: 24 bytes for version 1 and for every number other than 2 and 3.
constexpr int headerSize(uint32_t version)
{
    return version == 2 ? 32 : version == 3 ? 36 : 24;
}

inline uint16_t readU16(const void *p)
{
    const auto *b = static_cast<const uint8_t *>(p);
    return uint16_t(b[0] | b[1] << 8);
}
inline uint32_t readU32(const void *p)
{
    const auto *b = static_cast<const uint8_t *>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
inline uint64_t readU64(const void *p)
{
    const auto *b = static_cast<const uint8_t *>(p);
    return uint64_t(readU32(b)) | uint64_t(readU32(b + 4)) << 32;
}
inline void writeU16(void *p, uint16_t v)
{
    auto *b = static_cast<uint8_t *>(p);
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
}
inline void writeU32(void *p, uint32_t v)
{
    auto *b = static_cast<uint8_t *>(p);
    for (int i = 0; i < 4; ++i)
        b[i] = uint8_t(v >> (8 * i));
}
inline void writeU64(void *p, uint64_t v)
{
    auto *b = static_cast<uint8_t *>(p);
    writeU32(b, uint32_t(v));
    writeU32(b + 4, uint32_t(v >> 32));
}

} // namespace ba2

// A test-only BA2 builder, independent of the archive writer: it lays out
// header, entry table, data and names with the record encoders, and lets a
// test break any field on purpose.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>
#include <optional>

enum class Codec { Stored, Zlib, Lz4 };

// The bytes an item is stored as: raw, a zlib stream (qCompress without its
// four-byte size prefix), or an LZ4 block.
QByteArray packItem(const QByteArray &data, Codec codec);

// One texture chunk: its decoded bytes, how it is stored and, through the
// setters, its mip range and any deliberate damage.
struct TestChunk {
    QByteArray data; // decoded bytes
    Codec codec = Codec::Stored;
    uint16_t firstMip = 0;
    uint16_t lastMip = 0;
    std::optional<QByteArray> packedOverride; // stored bytes instead of packItem(data)
    std::optional<uint64_t> offsetOverride;
    std::optional<uint32_t> unpackedOverride;

    TestChunk() = default;
    explicit TestChunk(const QByteArray &bytes, Codec how = Codec::Stored) : data(bytes), codec(how) {}

    TestChunk &mips(uint16_t first, uint16_t last)
    {
        firstMip = first;
        lastMip = last;
        return *this;
    }
    // The record's unpackedSize instead of the data's size.
    TestChunk &declaredSize(uint32_t size)
    {
        unpackedOverride = size;
        return *this;
    }
    // The record's offset instead of where the bytes are.
    TestChunk &at(uint64_t offset)
    {
        offsetOverride = offset;
        return *this;
    }
    // These bytes in the data area instead of the packed data.
    TestChunk &packedAs(const QByteArray &bytes)
    {
        packedOverride = bytes;
        return *this;
    }
};

// One entry. General entries use data, codec and the overrides; texture
// entries the texture fields and chunks. The setters return the entry, so
// that they chain after Ba2Builder::addFile / addTexture.
struct TestEntry {
    QByteArray name;
    // General entries.
    QByteArray data;
    Codec codec = Codec::Stored;
    std::optional<QByteArray> packedOverride;
    std::optional<uint64_t> offsetOverride;
    std::optional<uint32_t> unpackedOverride;
    // Texture entries.
    uint16_t height = 4;
    uint16_t width = 4;
    uint8_t mipCount = 1;
    uint8_t dxgiFormat = 71;
    uint16_t textureFlags = 0x0800;
    uint16_t chunkRecordSize = 24;
    QVector<TestChunk> chunks;

    TestEntry &declaredSize(uint32_t size)
    {
        unpackedOverride = size;
        return *this;
    }
    TestEntry &at(uint64_t offset)
    {
        offsetOverride = offset;
        return *this;
    }
    TestEntry &packedAs(const QByteArray &bytes)
    {
        packedOverride = bytes;
        return *this;
    }
    TestEntry &format(uint8_t dxgi)
    {
        dxgiFormat = dxgi;
        return *this;
    }
    TestEntry &dimensions(uint16_t w, uint16_t h)
    {
        width = w;
        height = h;
        return *this;
    }
    TestEntry &mips(uint8_t count)
    {
        mipCount = count;
        return *this;
    }
    TestEntry &flags(uint16_t value)
    {
        textureFlags = value;
        return *this;
    }
    TestEntry &recordSize(uint16_t size)
    {
        chunkRecordSize = size;
        return *this;
    }
};

struct Ba2Builder {
    uint32_t version = 1;
    bool texture = false;
    uint32_t compressionMethod = 3; // written for version 3
    QVector<TestEntry> entries;

    // Deliberate damage.
    QByteArray magic = "BTDX";
    std::optional<QByteArray> typeTag;
    std::optional<uint32_t> fileCountOverride;
    std::optional<uint64_t> nameTableOffsetOverride;
    bool omitNames = false;

    TestEntry &addFile(const QByteArray &name, const QByteArray &data, Codec codec = Codec::Stored);
    // A texture entry: 4 x 4, one mip, BC1 (71) until the setters say otherwise.
    TestEntry &addTexture(const QByteArray &name, const QVector<TestChunk> &chunks = {});

    QByteArray build() const;
    bool writeTo(const QString &path) const;
};

class Ba2Archive;
class QTemporaryDir;

// Writes b to dir/a.ba2 and reads that into archive; false when either
// fails (archive.readError says why a read failed).
bool openBuilt(Ba2Archive &archive, const Ba2Builder &b, const QTemporaryDir &dir);

#include "progress.h"

#include <QList>
#include <QPair>

#include <QMetaType>
Q_DECLARE_METATYPE(Ba2Builder)

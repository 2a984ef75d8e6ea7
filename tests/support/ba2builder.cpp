#include "ba2builder.h"

#include <QFile>

#include <lz4.h>

namespace {

void putU16(QByteArray &b, uint32_t v)
{
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
void putU32(QByteArray &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}
void putU64(QByteArray &b, uint64_t v)
{
    putU32(b, uint32_t(v));
    putU32(b, uint32_t(v >> 32));
}

} // namespace

QByteArray packItem(const QByteArray &data, Codec codec)
{
    switch (codec) {
    case Codec::Stored:
        return data;
    case Codec::Zlib:
        return qCompress(data).mid(4);
    case Codec::Lz4: {
        QByteArray out(LZ4_compressBound(data.size()), '\0');
        const int n = LZ4_compress_default(data.constData(), out.data(), data.size(), out.size());
        out.resize(n);
        return out;
    }
    }
    return data;
}

TestEntry &Ba2Builder::addFile(const QByteArray &name, const QByteArray &data, Codec codec)
{
    TestEntry e;
    e.name = name;
    e.data = data;
    e.codec = codec;
    entries.push_back(e);
    return entries.last();
}

TestEntry &Ba2Builder::addTexture(const QByteArray &name, uint8_t dxgiFormat, uint16_t width, uint16_t height,
                                  uint8_t mipCount, const QVector<TestChunk> &chunks)
{
    TestEntry e;
    e.name = name;
    e.dxgiFormat = dxgiFormat;
    e.width = width;
    e.height = height;
    e.mipCount = mipCount;
    e.chunks = chunks;
    entries.push_back(e);
    return entries.last();
}

QByteArray Ba2Builder::build() const
{
    const uint32_t headerSize = version == 2 ? 32 : version == 3 ? 36 : 24;
    uint64_t tableSize = 0;
    for (const TestEntry &e : entries)
        tableSize += texture ? 24 + uint64_t(e.chunks.size()) * e.chunkRecordSize : 36;

    // Data area first, so the records can name their offsets.
    QByteArray data;
    const uint64_t dataStart = headerSize + tableSize;
    struct Placed {
        uint64_t offset;
        uint32_t packed;
    };
    QVector<QVector<Placed>> placed;
    for (const TestEntry &e : entries) {
        QVector<Placed> items;
        if (texture) {
            for (const TestChunk &c : e.chunks) {
                const QByteArray bytes = c.packedOverride ? *c.packedOverride : packItem(c.data, c.codec);
                items.push_back(
                    {dataStart + uint64_t(data.size()), c.codec == Codec::Stored ? 0u : uint32_t(bytes.size())});
                data += bytes;
            }
        } else {
            const QByteArray bytes = e.packedOverride ? *e.packedOverride : packItem(e.data, e.codec);
            items.push_back(
                {dataStart + uint64_t(data.size()), e.codec == Codec::Stored ? 0u : uint32_t(bytes.size())});
            data += bytes;
        }
        placed.push_back(items);
    }

    QByteArray out = magic.left(4);
    putU32(out, version);
    out += typeTag ? typeTag->left(4) : QByteArray(texture ? "DX10" : "GNRL");
    putU32(out, fileCountOverride ? *fileCountOverride : uint32_t(entries.size()));
    const uint64_t namesAt = dataStart + uint64_t(data.size());
    putU64(out, nameTableOffsetOverride ? *nameTableOffsetOverride : namesAt);
    if (version == 2 || version == 3)
        putU64(out, 1);
    if (version == 3)
        putU32(out, compressionMethod);

    for (int i = 0; i < entries.size(); ++i) {
        const TestEntry &e = entries[i];
        putU32(out, 0x11111111u * uint32_t(i + 1)); // nameHash: not checked by readers
        out += QByteArray(texture ? "dds" : "txt").leftJustified(4, '\0');
        putU32(out, 0x22222222u);
        if (!texture) {
            putU32(out, 0x00100100u);
            putU64(out, e.offsetOverride ? *e.offsetOverride : placed[i][0].offset);
            putU32(out, placed[i][0].packed);
            putU32(out, e.unpackedOverride ? *e.unpackedOverride : uint32_t(e.data.size()));
            putU32(out, 0xBAADF00Du);
            continue;
        }
        out.append(char(0)).append(char(e.chunks.size()));
        putU16(out, e.chunkRecordSize);
        putU16(out, e.height);
        putU16(out, e.width);
        out.append(char(e.mipCount)).append(char(e.dxgiFormat));
        putU16(out, e.textureFlags);
        for (int c = 0; c < e.chunks.size(); ++c) {
            const TestChunk &ch = e.chunks[c];
            QByteArray rec;
            putU64(rec, ch.offsetOverride ? *ch.offsetOverride : placed[i][c].offset);
            putU32(rec, placed[i][c].packed);
            putU32(rec, ch.unpackedOverride ? *ch.unpackedOverride : uint32_t(ch.data.size()));
            putU16(rec, ch.firstMip);
            putU16(rec, ch.lastMip);
            putU32(rec, 0xBAADF00Du);
            out += rec.leftJustified(e.chunkRecordSize, '\x7F', true);
        }
    }
    out += data;
    if (!omitNames) {
        for (const TestEntry &e : entries) {
            putU16(out, uint32_t(e.name.size()));
            out += e.name;
        }
    }
    return out;
}

bool Ba2Builder::writeTo(const QString &path) const
{
    QFile f(path);
    const QByteArray bytes = build();
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

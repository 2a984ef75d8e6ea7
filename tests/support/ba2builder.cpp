/*
 * Turns a description of entries into the bytes of an archive, and can write them to disk and read
 * them back. Entries are collected by the add methods and adjusted through the references these
 * return; build then lays everything out in two passes. The first packs the items and notes where
 * each will land, the second writes header, records, data and names using those positions.
 * Overrides replace single values in the output without moving the rest of the layout, so a
 * damaged field stays the only difference.
 */
#include "ba2builder.h"
#include "format/ba2records.h"
#include "read/ba2archive.h"

#include <QFile>
#include <QTemporaryDir>

#include <lz4.h>

QByteArray packItem(const QByteArray &data, Codec codec)
{
    switch (codec) {
    case Codec::Stored:
        return data;
    case Codec::Zlib:
        return qCompress(data).mid(4);
    case Codec::Lz4: {
        // The bound is LZ4's worst case, so incompressible data fits too; the buffer is then cut
        // to the length really written.
        QByteArray out(LZ4_compressBound(data.size()), '\0');
        const int n = LZ4_compress_default(data.constData(), out.data(), data.size(), out.size());
        out.resize(n);
        return out;
    }
    }
    return data;
}

// The reference points into entries, and a later add may move that storage. Finish the chained
// setters before adding the next entry.
TestEntry &Ba2Builder::addFile(const QByteArray &name, const QByteArray &data, Codec codec)
{
    TestEntry e;
    e.name = name;
    e.data = data;
    e.codec = codec;
    entries.push_back(e);
    return entries.last();
}

TestEntry &Ba2Builder::addTexture(const QByteArray &name, const QVector<TestChunk> &chunks)
{
    TestEntry e;
    e.name = name;
    e.chunks = chunks;
    entries.push_back(e);
    return entries.last();
}

namespace {

// The encoder is a template argument, so one helper serves all record kinds. It must fill exactly
// size bytes and fit the header-sized buffer.
template <typename Record, void (*encode)(const Record &, uint8_t *)>
void append(QByteArray &out, const Record &r, int size)
{
    uint8_t bytes[ba2::kMaxHeaderSize];
    encode(r, bytes);
    out.append(reinterpret_cast<const char *>(bytes), size);
}

// Bytes after the fourth are ignored and missing ones count as 0, so a short tag still gives a
// value.
uint32_t tagOf(const QByteArray &bytes)
{
    uint8_t b[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < bytes.size(); ++i)
        b[i] = uint8_t(bytes[i]);
    return ba2::readU32(b);
}

} // namespace

QByteArray Ba2Builder::build() const
{
    const uint32_t headerSize = uint32_t(ba2::headerSize(version));
    // Summed per entry because each texture may choose its own chunk record size: two chunks of 28
    // bytes add 56 to the head. It must match what the second pass writes, or the offsets miss
    // their data.
    uint64_t tableSize = 0;
    for (const TestEntry &e : entries)
        tableSize +=
            texture ? ba2::kTextureHeadSize + uint64_t(e.chunks.size()) * e.chunkRecordSize : ba2::kGeneralRecordSize;

    // Data area first, so the records can name their offsets.
    QByteArray data;
    const uint64_t dataStart = headerSize + tableSize;
    struct Placed {
        uint64_t offset;
        uint32_t packed;
    };
    // Indexed by entry, then by chunk; a general entry has one item at index 0.
    QVector<QVector<Placed>> placed;
    for (const TestEntry &e : entries) {
        QVector<Placed> items;
        if (texture) {
            for (const TestChunk &c : e.chunks) {
                const QByteArray bytes = c.packedOverride ? *c.packedOverride : packItem(c.data, c.codec);
                // The offset is taken before the bytes are appended: with dataStart at 100 and a
                // first item of 10 bytes, the items land at 100 and 110. The codec alone decides
                // on a packed size of 0, even when packedOverride supplies the bytes.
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

    ba2::Header header;
    header.magic = tagOf(magic);
    header.version = version;
    header.archiveType = typeTag ? tagOf(*typeTag) : texture ? ba2::kTypeTexture : ba2::kTypeGeneral;
    // An override changes only the number in the header; the entries are all still written.
    header.fileCount = fileCountOverride ? *fileCountOverride : uint32_t(entries.size());
    header.nameTableOffset = nameTableOffsetOverride ? *nameTableOffsetOverride : dataStart + uint64_t(data.size());
    header.compressionMethod = compressionMethod;
    uint8_t headerBytes[ba2::kMaxHeaderSize];
    // writeHeader fills the buffer and returns its length while the arguments are evaluated, so
    // the array copies finished bytes.
    QByteArray out(reinterpret_cast<const char *>(headerBytes), ba2::writeHeader(header, headerBytes));
    // A magic of fewer than four bytes is a shorter file.
    if (magic.size() < 4)
        out.remove(magic.size(), 4 - magic.size());

    for (int i = 0; i < entries.size(); ++i) {
        const TestEntry &e = entries[i];
        ba2::RecordName name;
        name.nameHash = 0x11111111u * uint32_t(i + 1); // not checked by readers
        name.extension = tagOf(texture ? "dds" : "txt");
        name.dirHash = 0x22222222u;
        if (!texture) {
            ba2::GeneralRecord r;
            static_cast<ba2::RecordName &>(r) = name;
            r.offset = e.offsetOverride ? *e.offsetOverride : placed[i][0].offset;
            r.packedSize = placed[i][0].packed;
            // Without an override this is the size of the decoded data, even if packedOverride put
            // other bytes in the data area.
            r.unpackedSize = e.unpackedOverride ? *e.unpackedOverride : uint32_t(e.data.size());
            append<ba2::GeneralRecord, ba2::writeGeneralRecord>(out, r, ba2::kGeneralRecordSize);
            continue;
        }
        ba2::TextureRecordHead head;
        static_cast<ba2::RecordName &>(head) = name;
        // The count is stored in one byte, so a texture can describe at most 255 chunks.
        head.chunkCount = uint8_t(e.chunks.size());
        head.chunkRecordSize = e.chunkRecordSize;
        head.height = e.height;
        head.width = e.width;
        head.mipCount = e.mipCount;
        head.dxgiFormat = e.dxgiFormat;
        head.textureFlags = e.textureFlags;
        append<ba2::TextureRecordHead, ba2::writeTextureRecordHead>(out, head, ba2::kTextureHeadSize);
        for (int c = 0; c < e.chunks.size(); ++c) {
            const TestChunk &ch = e.chunks[c];
            ba2::ChunkRecord r;
            r.offset = ch.offsetOverride ? *ch.offsetOverride : placed[i][c].offset;
            r.packedSize = placed[i][c].packed;
            r.unpackedSize = ch.unpackedOverride ? *ch.unpackedOverride : uint32_t(ch.data.size());
            r.firstMip = ch.firstMip;
            r.lastMip = ch.lastMip;
            // Encoded apart from out, so that fitting it to the record size touches this record
            // only. A size of 20 drops its last bytes.
            QByteArray rec;
            append<ba2::ChunkRecord, ba2::writeChunkRecord>(rec, r, ba2::kChunkRecordSize);
            // Other record sizes: cut short, or padded with 0x7F.
            out += rec.leftJustified(e.chunkRecordSize, '\x7F', true);
        }
    }
    out += data;
    // Names follow entry order, which is how they are matched to records. When omitted, the
    // default name table offset equals the end of the file.
    if (!omitNames) {
        for (const TestEntry &e : entries)
            ba2::appendNameRecord(out, e.name.constData(), uint16_t(e.name.size()));
    }
    return out;
}

// Replaces an existing file. The file is closed when f goes out of scope, so openBuilt can read it
// straight afterwards.
bool Ba2Builder::writeTo(const QString &path) const
{
    QFile f(path);
    const QByteArray bytes = build();
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The file name is fixed, so a second call with the same folder overwrites the first archive.
// Reading is skipped if writing failed.
bool openBuilt(Ba2Archive &archive, const Ba2Builder &b, const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("a.ba2"));
    return b.writeTo(path) && archive.readArchive(path, ProgressHooks());
}

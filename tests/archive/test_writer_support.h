// Test helpers for archives written by writeArchive: a small independent
// parser of the written bytes, item decoding, what a save leaves in a
// folder, and textures of every fixed-size DXGI format.
#pragma once

#include "format/ba2format.h"
#include "ddsbuilder.h"
#include "patterns.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QStringList>
#include <QtEndian>

#include <lz4.h>

namespace wt {

// One stored block: the single body of a general entry or one chunk of a texture entry. A packed
// size of 0 marks bytes stored raw, so unpacked then gives the stored length too. The mip range is
// filled for chunks only and stays 0 for general entries.
struct Item {
    uint64_t offset = 0;
    uint32_t packed = 0;
    uint32_t unpacked = 0;
    uint16_t firstMip = 0;
    uint16_t lastMip = 0;
    uint32_t sentinel = 0;
};

// One record of either kind. fileFlags is read for general entries only, and the fields from
// reservedByte to dxgiFormat for textures only; those that don't apply keep their 0. The name
// comes from the separate name table, so it stays empty when parse stops before reaching it.
struct Entry {
    uint32_t nameHash = 0, extension = 0, dirHash = 0, fileFlags = 0;
    uint8_t reservedByte = 0, chunkCount = 0;
    uint16_t chunkRecordSize = 0, height = 0, width = 0, textureFlags = 0;
    uint8_t mipCount = 0, dxgiFormat = 0;
    QList<Item> items;
    QByteArray name;
};

// The parse result together with the bytes it came from, which rawItem needs because the items
// hold only offsets. When ok is false, the fields read before the stop keep their values and the
// others stay 0 or empty.
struct Archive {
    bool ok = false;
    QByteArray bytes;
    uint32_t version = 0, type = 0, count = 0, method = 0;
    uint64_t nameTableOffset = 0;
    int headerSize = 0;
    int entriesEnd = 0;
    QList<Entry> entries;
};

// Walks the header, then the entry table, then the name table, and returns early with ok still
// false as soon as one of them runs past the end. Item data isn't looked at here; rawItem and
// decodeItem do that on request.
inline Archive parse(const QByteArray &bytes)
{
    Archive a;
    a.bytes = bytes;
    const auto *b = reinterpret_cast<const uint8_t *>(bytes.constData());
    const qint64 n = bytes.size();
    // 24 bytes cover the fields read up to the name table offset: four 32-bit values and one
    // 64-bit value.
    if (n < 24 || ba2::readU32(b) != ba2::kMagic)
        return a;
    a.version = ba2::readU32(b + 4);
    a.type = ba2::readU32(b + 8);
    a.count = ba2::readU32(b + 12);
    a.nameTableOffset = ba2::readU64(b + 16);
    a.headerSize = ba2::headerSize(a.version);
    // The method is a 32-bit value at byte 32, so it needs 36 bytes. A shorter version 3 file, or
    // another version, leaves method at 0.
    if (a.version == 3 && n >= 36)
        a.method = ba2::readU32(b + 32);
    qint64 pos = a.headerSize;
    const bool texture = a.type == ba2::kTypeTexture;
    // The count comes from the file, so each record is checked against the size before it is read.
    // A count larger than the table can hold ends in an early return.
    for (uint32_t i = 0; i < a.count; ++i) {
        Entry e;
        if (pos + (texture ? 24 : 36) > n)
            return a;
        e.nameHash = ba2::readU32(b + pos);
        e.extension = ba2::readU32(b + pos + 4);
        e.dirHash = ba2::readU32(b + pos + 8);
        if (!texture) {
            e.fileFlags = ba2::readU32(b + pos + 12);
            Item it;
            it.offset = ba2::readU64(b + pos + 16);
            it.packed = ba2::readU32(b + pos + 24);
            it.unpacked = ba2::readU32(b + pos + 28);
            it.sentinel = ba2::readU32(b + pos + 32);
            e.items << it;
            pos += 36;
        } else {
            e.reservedByte = b[pos + 12];
            e.chunkCount = b[pos + 13];
            e.chunkRecordSize = ba2::readU16(b + pos + 14);
            e.height = ba2::readU16(b + pos + 16);
            e.width = ba2::readU16(b + pos + 18);
            e.mipCount = b[pos + 20];
            e.dxgiFormat = b[pos + 21];
            e.textureFlags = ba2::readU16(b + pos + 22);
            pos += 24;
            // All chunk records are checked at once, before the first is read: 3 chunks need 72
            // bytes after the 24-byte head. On failure the entry isn't added to the list.
            if (pos + 24 * qint64(e.chunkCount) > n)
                return a;
            for (int c = 0; c < e.chunkCount; ++c, pos += 24) {
                Item it;
                it.offset = ba2::readU64(b + pos);
                it.packed = ba2::readU32(b + pos + 8);
                it.unpacked = ba2::readU32(b + pos + 12);
                it.firstMip = ba2::readU16(b + pos + 16);
                it.lastMip = ba2::readU16(b + pos + 18);
                it.sentinel = ba2::readU32(b + pos + 20);
                e.items << it;
            }
        }
        a.entries << e;
    }
    // Set only once every record has fitted; otherwise it stays 0. It is the position just after
    // the last record.
    a.entriesEnd = int(pos);
    // Names are 16-bit lengths followed by that many bytes, in the order of the entries. A length
    // of 5 moves np on by 7.
    qint64 np = qint64(a.nameTableOffset);
    for (Entry &e : a.entries) {
        if (np + 2 > n)
            return a;
        const int len = ba2::readU16(b + np);
        if (np + 2 + len > n)
            return a;
        e.name = bytes.mid(int(np + 2), len);
        np += 2 + len;
    }
    // The last name must end exactly at the end of the file, so trailing bytes fail the parse.
    // With no entries, the name table offset itself must equal the file size.
    a.ok = np == n;
    return a;
}

// The item's bytes as stored in the archive ("" when out of bounds).
inline QByteArray rawItem(const Archive &a, const Item &it)
{
    // With packed 0 and unpacked 100, 100 bytes are taken; with packed 40 and unpacked 100, only
    // 40.
    const uint64_t size = it.packed ? it.packed : it.unpacked;
    if (it.offset + size > uint64_t(a.bytes.size()))
        return QByteArray();
    return a.bytes.mid(int(it.offset), int(size));
}

// The item decoded; a null array when it does not decode to unpacked bytes.
inline QByteArray decodeItem(const Archive &a, const Item &it)
{
    const QByteArray raw = rawItem(a, it);
    if (it.packed == 0)
        return raw.size() == int(it.unpacked) ? raw : QByteArray();
    // The version alone picks the codec here: LZ4 for 3, zlib for the rest. The method field isn't
    // consulted.
    if (a.version == 3) {
        QByteArray out(int(it.unpacked), 0);
        // LZ4 returns a negative number for malformed input and the decoded length otherwise, so
        // the one comparison below rejects both damaged and short data.
        const int n = LZ4_decompress_safe(raw.constData(), out.data(), raw.size(), out.size());
        // A decoded item of zero bytes must not be null, since decodeEntry takes null as failure.
        return n == int(it.unpacked) ? (out.isNull() ? QByteArray("") : out) : QByteArray();
    }
    // qUncompress expects a four-byte big-endian length before the zlib stream, and the archive
    // stores the stream alone. For 300 unpacked bytes the prefix is 00 00 01 2C.
    QByteArray prefixed(4, 0);
    qToBigEndian<quint32>(it.unpacked, prefixed.data());
    prefixed += raw;
    const QByteArray out = qUncompress(prefixed);
    return out.size() == int(it.unpacked) ? out : QByteArray();
}

// Joins the decoded items in record order. A single item that fails makes the whole result null,
// so a partly decoded entry can't pass as complete.
inline QByteArray decodeEntry(const Archive &a, const Entry &e)
{
    // Starts empty but not null, so that an entry without items differs from a failed one.
    QByteArray all("");
    for (const Item &it : e.items) {
        const QByteArray part = decodeItem(a, it);
        if (part.isNull())
            return QByteArray();
        all += part;
    }
    return all;
}

// Files directly in a folder other than the ones named in keep: what a save
// left behind, whatever it was called.
inline QStringList leftoversIn(const QString &folder, const QStringList &keep = {})
{
    // Hidden and system files are asked for explicitly because QDir leaves them out by default,
    // and a leftover temporary file may be one. Subfolders aren't listed.
    QStringList found = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &k : keep)
        found.removeAll(k);
    return found;
}

// The DXGI formats with a fixed size, as the DXGI documentation gives them:
// bytes per pixel, per 2 x 1 pair ('p') or per 4 x 4 block ('b').
struct DxgiSize {
    int format;
    int bytes;
    char unit; // ' ', 'p' or 'b'
};

inline QList<DxgiSize> fixedSizeDxgiFormats()
{
    // Both ends are included: {70, 72, 8, 'b'} yields formats 70, 71 and 72. Numbers in no range,
    // such as 66 and 100 to 114, are left out of the list.
    struct Range {
        int first, last, bytes;
        char unit;
    };
    const Range ranges[] = {
        {1, 4, 16, ' '},  {5, 8, 12, ' '},  {9, 22, 8, ' '},   {23, 47, 4, ' '},   {48, 59, 2, ' '}, {60, 65, 1, ' '},
        {67, 67, 4, ' '}, {68, 69, 4, 'p'}, {70, 72, 8, 'b'},  {73, 78, 16, 'b'},  {79, 81, 8, 'b'}, {82, 84, 16, 'b'},
        {85, 86, 2, ' '}, {87, 93, 4, ' '}, {94, 99, 16, 'b'}, {115, 115, 2, ' '},
    };
    QList<DxgiSize> out;
    for (const Range &r : ranges)
        for (int f = r.first; f <= r.last; ++f)
            out << DxgiSize{f, r.bytes, r.unit};
    return out;
}

// Bytes of a mip chain of the given size class, each level halved down to 1.
inline uint64_t mipChainBytes(const DxgiSize &s, uint32_t width, uint32_t height, uint32_t mips)
{
    uint64_t total = 0;
    uint64_t w = width, h = height;
    for (uint32_t m = 0; m < mips; ++m) {
        // Sides round up to whole blocks, so a level smaller than 4 x 4 still takes one. An 8 x 8
        // chain of 4 levels at 8 bytes a block is 32 + 8 + 8 + 8 = 56 bytes.
        if (s.unit == 'b')
            total += uint64_t(qMax<uint64_t>(1, (w + 3) / 4) * qMax<uint64_t>(1, (h + 3) / 4)) * uint64_t(s.bytes);
        else if (s.unit == 'p')
            total += (w + 1) / 2 * h * uint64_t(s.bytes);
        else
            total += w * h * uint64_t(s.bytes);
        // Halving rounds down and stops at 1, so a width of 5 goes 5, 2, 1, 1. A narrow side stays
        // at 1 while the other still shrinks.
        w = qMax<uint64_t>(1, w / 2);
        h = qMax<uint64_t>(1, h / 2);
    }
    return total;
}

// An unlisted format gets a size of 0 bytes, which makes mipChainBytes return 0 for it instead of
// failing.
inline DxgiSize sizeOfDxgi(int format)
{
    for (const DxgiSize &s : fixedSizeDxgiFormats())
        if (s.format == format)
            return s;
    return DxgiSize{format, 0, ' '};
}

// A pixel format of a DDS header without the DX10 extension, and the DXGI
// format it stands for.
struct LegacySpelling {
    const char *name;
    // A row uses either fourCC, with bits and masks left at 0, or bits and masks with fourCC 0.
    uint32_t flags, fourCC, bits, r, g, b, a;
    int dxgi;
};

// The array reference accepts only literals of four characters plus the terminator; another length
// doesn't compile.
inline uint32_t fourCCOf(const char (&s)[5])
{
    return ba2::tag(s);
}

// Every legacy spelling the import reads: the ones extraction writes and
// the others texture tools write.
inline QList<LegacySpelling> legacySpellings()
{
    // Several rows may lead to one format: BC4U and ATI1 both give 80. The flags count as well as
    // the masks: 8 bits with mask 0xFF mean 61 under 0x20000 but 63 under 0x40.
    return {
        {"DXT1", 0x4, fourCCOf("DXT1"), 0, 0, 0, 0, 0, 71},
        {"DXT3", 0x4, fourCCOf("DXT3"), 0, 0, 0, 0, 0, 74},
        {"DXT5", 0x4, fourCCOf("DXT5"), 0, 0, 0, 0, 0, 77},
        {"BC4U", 0x4, fourCCOf("BC4U"), 0, 0, 0, 0, 0, 80},
        {"BC5U", 0x4, fourCCOf("BC5U"), 0, 0, 0, 0, 0, 83},
        {"BC5S", 0x4, fourCCOf("BC5S"), 0, 0, 0, 0, 0, 84},
        {"A16B16G16R16 (36)", 0x4, 36, 0, 0, 0, 0, 0, 11},
        {"A16B16G16R16F (113)", 0x4, 113, 0, 0, 0, 0, 0, 10},
        {"L8", 0x20000, 0, 8, 0xFF, 0, 0, 0, 61},
        {"A8B8G8R8", 0x41, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 28},
        {"A8R8G8B8", 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 87},
        {"ATI1", 0x4, fourCCOf("ATI1"), 0, 0, 0, 0, 0, 80},
        {"BC4S", 0x4, fourCCOf("BC4S"), 0, 0, 0, 0, 0, 81},
        {"ATI2", 0x4, fourCCOf("ATI2"), 0, 0, 0, 0, 0, 83},
        {"RGBG", 0x4, fourCCOf("RGBG"), 0, 0, 0, 0, 0, 68},
        {"GRGB", 0x4, fourCCOf("GRGB"), 0, 0, 0, 0, 0, 69},
        {"Q16W16V16U16 (110)", 0x4, 110, 0, 0, 0, 0, 0, 13},
        {"R16F (111)", 0x4, 111, 0, 0, 0, 0, 0, 54},
        {"G16R16F (112)", 0x4, 112, 0, 0, 0, 0, 0, 34},
        {"R32F (114)", 0x4, 114, 0, 0, 0, 0, 0, 41},
        {"G32R32F (115)", 0x4, 115, 0, 0, 0, 0, 0, 16},
        {"A32B32G32R32F (116)", 0x4, 116, 0, 0, 0, 0, 0, 2},
        {"X8R8G8B8", 0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, 88},
        {"A2B10G10R10", 0x41, 0, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, 24},
        {"G16R16", 0x40, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0, 35},
        {"R32F as a mask", 0x40, 0, 32, 0xFFFFFFFF, 0, 0, 0, 41},
        {"R5G6B5", 0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0, 85},
        {"A1R5G5B5", 0x41, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, 86},
        {"A4R4G4B4", 0x41, 0, 16, 0xF00, 0xF0, 0xF, 0xF000, 115},
        {"8-bit red with the RGB flag", 0x40, 0, 8, 0xFF, 0, 0, 0, 63},
        {"L16", 0x20000, 0, 16, 0xFFFF, 0, 0, 0, 56},
        {"A8L8", 0x20001, 0, 16, 0xFF, 0, 0, 0xFF00, 49},
        {"A8", 0x2, 0, 8, 0, 0, 0, 0xFF, 65},
        {"V8U8", 0x80000, 0, 16, 0xFF, 0xFF00, 0, 0, 51},
        {"Q8W8V8U8", 0x80000, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 31},
        {"V16U16", 0x80000, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0, 37},
        // Both kinds of flag: the luminance layout is tried first.
        {"8-bit with luminance and RGB flags", 0x20040, 0, 8, 0xFF, 0, 0, 0, 61},
    };
}

// A DDS file in a legacy spelling, or with the DX10 extension naming
// dx10Format, followed by the whole mip chain of pattern bytes.
inline QByteArray makeTexture(uint32_t width, uint32_t height, uint32_t mips, const LegacySpelling *legacy,
                              int dx10Format, uint32_t seed)
{
    DdsBuilder dds;
    dds.size(width, height).mips(mips).caps(mips > 1 ? 0x401008 : 0x1000);
    // A non-null legacy wins and dx10Format is then ignored, both here and for the data size
    // below.
    if (legacy) {
        DdsPixelFormat pf;
        pf.flags = legacy->flags;
        pf.fourCC = legacy->fourCC;
        pf.rgbBitCount = legacy->bits;
        pf.rMask = legacy->r;
        pf.gMask = legacy->g;
        pf.bMask = legacy->b;
        pf.aMask = legacy->a;
        dds.pixelFormat(pf);
    } else {
        dds.dx10(uint32_t(dx10Format));
    }
    // The size comes from the DXGI format the header stands for, so header and data agree: DXT1
    // maps to 71, and one 4 x 4 level gets 8 bytes.
    const uint64_t data = mipChainBytes(sizeOfDxgi(legacy ? legacy->dxgi : dx10Format), width, height, mips);
    return dds.data(patternBytes(int(data), seed, false)).build();
}

} // namespace wt

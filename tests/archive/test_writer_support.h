// Test helpers for archives written by writeArchive: a small independent
// parser of the written bytes, item decoding, DDS fixtures and a recorder
// of progress hooks.
#pragma once

#include "ba2format.h"
#include "files.h"
#include "loosefiles.h"
#include "pathrecord.h"
#include "progress.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QtEndian>

#include <lz4.h>

#include <functional>
#include <vector>

namespace wt {

struct Item {
    uint64_t offset = 0;
    uint32_t packed = 0;
    uint32_t unpacked = 0;
    uint16_t firstMip = 0;
    uint16_t lastMip = 0;
    uint32_t sentinel = 0;
};

struct Entry {
    uint32_t nameHash = 0, extension = 0, dirHash = 0, fileFlags = 0;
    uint8_t reservedByte = 0, chunkCount = 0;
    uint16_t chunkRecordSize = 0, height = 0, width = 0, textureFlags = 0;
    uint8_t mipCount = 0, dxgiFormat = 0;
    QList<Item> items;
    QByteArray name;
};

struct Archive {
    bool ok = false;
    QByteArray bytes;
    uint32_t version = 0, type = 0, count = 0, method = 0;
    uint64_t nameTableOffset = 0;
    int headerSize = 0;
    int entriesEnd = 0;
    QList<Entry> entries;
};

inline Archive parse(const QByteArray &bytes)
{
    Archive a;
    a.bytes = bytes;
    const auto *b = reinterpret_cast<const uint8_t *>(bytes.constData());
    const qint64 n = bytes.size();
    if (n < 24 || ba2::readU32(b) != ba2::kMagic)
        return a;
    a.version = ba2::readU32(b + 4);
    a.type = ba2::readU32(b + 8);
    a.count = ba2::readU32(b + 12);
    a.nameTableOffset = ba2::readU64(b + 16);
    a.headerSize = ba2::headerSize(a.version);
    if (a.version == 3 && n >= 36)
        a.method = ba2::readU32(b + 32);
    qint64 pos = a.headerSize;
    const bool texture = a.type == ba2::kTypeTexture;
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
    a.entriesEnd = int(pos);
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
    a.ok = np == n;
    return a;
}

// The item's bytes as stored in the archive ("" when out of bounds).
inline QByteArray rawItem(const Archive &a, const Item &it)
{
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
    if (a.version == 3) {
        QByteArray out(int(it.unpacked), 0);
        const int n = LZ4_decompress_safe(raw.constData(), out.data(), raw.size(), out.size());
        return n == int(it.unpacked) ? (out.isNull() ? QByteArray("") : out) : QByteArray();
    }
    QByteArray prefixed(4, 0);
    qToBigEndian<quint32>(it.unpacked, prefixed.data());
    prefixed += raw;
    const QByteArray out = qUncompress(prefixed);
    return out.size() == int(it.unpacked) ? out : QByteArray();
}

inline QByteArray decodeEntry(const Archive &a, const Entry &e)
{
    QByteArray all("");
    for (const Item &it : e.items) {
        const QByteArray part = decodeItem(a, it);
        if (part.isNull())
            return QByteArray();
        all += part;
    }
    return all;
}

// Records what the writer does with its hooks.
struct Recorder {
    QStringList events;
    QList<ResultBox> boxes;
    std::function<bool(int value)> cancelWhen; // asked at every canceled()
    int lastValue = -1;

    ProgressHooks hooks()
    {
        ProgressHooks h;
        h.setRange = [this](int lo, int hi) { events << QStringLiteral("range %1 %2").arg(lo).arg(hi); };
        h.setValue = [this](int v) {
            lastValue = v;
            events << QStringLiteral("value %1").arg(v);
        };
        h.canceled = [this] { return cancelWhen && cancelWhen(lastValue); };
        h.processEvents = [this] { events << QStringLiteral("events"); };
        h.close = [this] { events << QStringLiteral("close"); };
        h.showBox = [this](const ResultBox &b) {
            events << QStringLiteral("box");
            boxes << b;
        };
        return h;
    }
};

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    return writeWholeFile(path, bytes);
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The sorted list for a folder, named from the folder's own name.
inline std::vector<PathRecord> listFor(const QString &folder, const Crc32Table &table)
{
    std::vector<PathRecord> list;
    LooseFileRoot root;
    scanLooseFolder(list, folder, false, root, table, {});
    sortPathRecords(list);
    return list;
}

// Files directly in a folder other than the ones named in keep: what a save
// left behind, whatever it was called.
inline QStringList leftoversIn(const QString &folder, const QStringList &keep = {})
{
    QStringList found = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &k : keep)
        found.removeAll(k);
    return found;
}

inline QByteArray pattern(int size, uint32_t seed, bool compressible)
{
    QByteArray b(size, 0);
    uint32_t x = seed * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = compressible ? char("korvo archive "[(x >> 16) % 14]) : char(x >> 24);
    }
    return b;
}

// A legacy DDS header with a FourCC and dataSize bytes of pattern data.
inline QByteArray makeDds(uint32_t width, uint32_t height, uint32_t mips, const char (&fourCC)[5], int dataSize,
                          uint32_t caps2 = 0, int dx10Format = -1)
{
    const int headerSize = dx10Format >= 0 ? 148 : 128;
    std::vector<uint8_t> h(size_t(headerSize), 0);
    ba2::writeU32(h.data(), ba2::kDdsMagic);
    ba2::writeU32(h.data() + 4, 124);
    ba2::writeU32(h.data() + 8, 0x1007);
    ba2::writeU32(h.data() + 12, height);
    ba2::writeU32(h.data() + 16, width);
    ba2::writeU32(h.data() + 28, mips);
    ba2::writeU32(h.data() + 76, 32);
    ba2::writeU32(h.data() + 80, 4);
    ba2::writeU32(h.data() + 84, dx10Format >= 0 ? ba2::tag("DX10") : ba2::tag(fourCC));
    ba2::writeU32(h.data() + 108, 0x1000);
    ba2::writeU32(h.data() + 112, caps2);
    if (dx10Format >= 0) {
        ba2::writeU32(h.data() + 128, uint32_t(dx10Format));
        ba2::writeU32(h.data() + 132, 3);
        ba2::writeU32(h.data() + 140, 1);
    }
    return QByteArray(reinterpret_cast<const char *>(h.data()), headerSize) + pattern(dataSize, width + mips, true);
}

} // namespace wt

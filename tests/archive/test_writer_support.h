// Test helpers for archives written by writeArchive: a small independent
// parser of the written bytes, item decoding, and the temporary files a
// save may leave behind.
#pragma once

#include "ba2format.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QStringList>
#include <QtEndian>

#include <lz4.h>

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

// Temporary files of a save left in a folder.
inline QStringList leftoversIn(const QString &folder)
{
    return QDir(folder).entryList({"*.Korvoer", "___Korvo.dat"}, QDir::Files | QDir::Hidden);
}

} // namespace wt

// The archive reader: header, entry table and name table in one pass.
//
// Every size the file declares is checked against the file's length before
// anything is allocated or read, and every read is checked for its length,
// so a damaged or hostile file is refused with a one-line reason in
// readError instead of being read outside a buffer.
#include "ba2archive.h"
#include "ba2format.h"

#include <QByteArray>

#include <climits>
#include <cstring>
#include <new>

namespace {

QString tagText(uint32_t tag)
{
    QString out;
    for (int i = 0; i < 4; ++i) {
        const auto c = uint8_t(tag >> (8 * i));
        if (c >= 0x20 && c < 0x7F)
            out += QLatin1Char(char(c));
        else
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    return out;
}

int progressValue(uint64_t v)
{
    return v > uint64_t(INT_MAX) ? INT_MAX : int(v);
}

// Reads exactly n bytes or reports failure.
bool readExact(QFile &f, void *into, qint64 n)
{
    return n == 0 || f.read(static_cast<char *>(into), n) == n;
}

} // namespace

Ba2Archive::Ba2Archive() = default;

Ba2Archive::~Ba2Archive() = default;

bool Ba2Archive::closeArchive()
{
    file.close();
    fileSize = 0;
    if (entries) {
        entries.reset();
        names.reset();
        nameTableSize = 0;
    }
    return true;
}

bool Ba2Archive::refuse(const QString &reason)
{
    readError = reason;
    file.close();
    entries.reset();
    names.reset();
    nameTableSize = 0;
    return false;
}

bool Ba2Archive::readArchive(const QString &path, const ProgressHooks &hooks)
{
    readError.clear();
    file.close();
    entries.reset();
    names.reset();
    nameTableSize = 0;
    packedTotal = 0;
    unpackedTotal = 0;
    isTexture = false;

    // The path is opened as given: on a file system that tells letter case
    // apart, a lower-cased path would name another file or none.
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fileSize = 0;
        readError = QStringLiteral("cannot open the file: %1").arg(file.errorString());
        return false;
    }
    fileSize = uint64_t(file.size());

    uint8_t head[36];
    const qint64 got = file.read(reinterpret_cast<char *>(head), 24);
    if (got < 4 || ba2::readU32(head) != ba2::kMagic)
        return refuse(QStringLiteral("not a BA2 file"));
    if (got < 24)
        return refuse(QStringLiteral("truncated: header runs past the end of the file"));
    version = ba2::readU32(head + 4);
    archiveType = ba2::readU32(head + 8);
    fileCount = ba2::readU32(head + 12);
    nameTableOffset = ba2::readU64(head + 16);
    compressionMethod = 0;
    const int extra = ba2::headerSize(version) - 24;
    if (extra > 0 && !readExact(file, head + 24, extra))
        return refuse(QStringLiteral("truncated: header runs past the end of the file"));
    if (version == 3)
        compressionMethod = ba2::readU32(head + 32);

    if (archiveType == ba2::kTypeGeneral)
        isTexture = false;
    else if (archiveType == ba2::kTypeTexture)
        isTexture = true;
    else
        return refuse(QStringLiteral("not a BA2 file: unknown archive type \"%1\"").arg(tagText(archiveType)));
    if (fileCount == 0)
        return refuse(QStringLiteral("the archive holds no files"));

    if (version == 3 && compressionMethod != ba2::kCompressionLz4) {
        refuse(QStringLiteral("unsupported version-3 compression (code %1)").arg(compressionMethod));
        hooks.box({BoxIcon::Warning,
                   QString::asprintf("This is Ver3-BA2 of a kind not yet supported.(code:%d)", int(compressionMethod)),
                   QStringLiteral("Please report to the author.")});
        return false;
    }

    // Sizes the header declares, against the file, before any allocation:
    // every record is at least its fixed head, every name at least its
    // two length bytes.
    const uint64_t tableStart = uint64_t(ba2::headerSize(version));
    const uint64_t minRecord = isTexture ? ba2::kTextureHeadSize : ba2::kGeneralRecordSize;
    if (tableStart + uint64_t(fileCount) * minRecord > fileSize)
        return refuse(QStringLiteral("truncated: entry table runs past the end of the file"));
    if (nameTableOffset == 0)
        return refuse(QStringLiteral("the archive has no name table (name table offset 0)"));
    if (nameTableOffset < tableStart + uint64_t(fileCount) * minRecord)
        return refuse(QStringLiteral("damaged: name table offset %1 lies inside the entry table").arg(nameTableOffset));
    if (nameTableOffset > fileSize || fileSize - nameTableOffset < uint64_t(fileCount) * 2)
        return refuse(QStringLiteral("truncated: name table runs past the end of the file (offset %1, file size %2)")
                          .arg(nameTableOffset)
                          .arg(fileSize));

    entries.reset(new (std::nothrow) Ba2FileEntry[fileCount]);
    if (!entries)
        return refuse(QStringLiteral("not enough memory for %1 entries").arg(fileCount));

    hooks.range(0, progressValue(fileCount));
    // One buffer of 16 chunk records serves every texture record.
    uint8_t chunkBuffer[ba2::kMaxChunks * ba2::kChunkRecordSize];
    for (uint32_t i = 0; i < fileCount; ++i) {
        hooks.value(progressValue(uint64_t(i) + 1));
        hooks.events();
        Ba2FileEntry &e = entries[i];
        uint8_t rec[ba2::kGeneralRecordSize];
        if (!isTexture) {
            if (!readExact(file, rec, ba2::kGeneralRecordSize))
                return refuse(QStringLiteral("truncated: entry table runs past the end of the file"));
            e.nameHash = ba2::readU32(rec);
            std::memcpy(e.extension, rec + 4, 4);
            e.dirHash = ba2::readU32(rec + 8);
            e.fileFlags = ba2::readU32(rec + 12);
            e.offset = ba2::readU64(rec + 16);
            e.packedSize = ba2::readU32(rec + 24);
            e.unpackedSize = ba2::readU32(rec + 28);
            if (e.packedSize != 0) {
                packedTotal += e.packedSize;
                unpackedTotal += e.unpackedSize;
            }
            continue;
        }
        if (!readExact(file, rec, ba2::kTextureHeadSize))
            return refuse(QStringLiteral("truncated: entry table runs past the end of the file"));
        e.nameHash = ba2::readU32(rec);
        std::memcpy(e.extension, rec + 4, 4);
        e.dirHash = ba2::readU32(rec + 8);
        e.reservedByte = rec[12];
        e.chunkCount = rec[13];
        e.chunkRecordSize = ba2::readU16(rec + 14);
        e.height = ba2::readU16(rec + 16);
        e.width = ba2::readU16(rec + 18);
        e.mipCount = rec[20];
        e.dxgiFormat = rec[21];
        e.textureFlags = ba2::readU16(rec + 22);
        if (e.chunkCount > ba2::kMaxChunks) {
            refuse(QStringLiteral("too many chunks (%1, at most %2) in entry %3")
                       .arg(e.chunkCount)
                       .arg(ba2::kMaxChunks)
                       .arg(uint64_t(i) + 1));
            hooks.box({BoxIcon::Warning,
                       QString::asprintf("The maximum number of chunks that Korvo can process is %d.", ba2::kMaxChunks),
                       QString()});
            return false;
        }
        if (e.chunkCount == 0)
            continue;
        // Records shorter than 24 bytes cannot hold a chunk; longer ones
        // are read for their first 24 bytes and the rest is skipped.
        if (e.chunkRecordSize < ba2::kChunkRecordSize)
            return refuse(QStringLiteral("damaged: chunk record size %1 in entry %2 (at least %3)")
                              .arg(e.chunkRecordSize)
                              .arg(uint64_t(i) + 1)
                              .arg(ba2::kChunkRecordSize));
        const uint64_t here = uint64_t(file.pos());
        const uint64_t span = uint64_t(e.chunkCount) * e.chunkRecordSize;
        if (here + span > fileSize)
            return refuse(QStringLiteral("truncated: chunk records run past the end of the file"));
        for (int c = 0; c < e.chunkCount; ++c) {
            uint8_t *r = chunkBuffer + c * ba2::kChunkRecordSize;
            if (!readExact(file, r, ba2::kChunkRecordSize))
                return refuse(QStringLiteral("truncated: chunk records run past the end of the file"));
            if (e.chunkRecordSize > ba2::kChunkRecordSize &&
                !file.seek(file.pos() + (e.chunkRecordSize - ba2::kChunkRecordSize)))
                return refuse(QStringLiteral("truncated: chunk records run past the end of the file"));
            Ba2Chunk &ch = e.chunks[c];
            ch.offset = ba2::readU64(r);
            ch.packedSize = ba2::readU32(r + 8);
            ch.unpackedSize = ba2::readU32(r + 12);
            ch.firstMip = uint8_t(ba2::readU16(r + 16));
            ch.lastMip = uint8_t(ba2::readU16(r + 18));
            if (ch.packedSize != 0) {
                packedTotal += ch.packedSize;
                unpackedTotal += ch.unpackedSize;
            }
        }
    }

    // The name table: read whole, then each name is terminated in place by
    // zeroing the length field that follows it.
    const uint64_t tableSize = fileSize - nameTableOffset;
    if (tableSize >= uint64_t(LLONG_MAX))
        return refuse(QStringLiteral("truncated: name table runs past the end of the file"));
    names.reset(new (std::nothrow) char[tableSize + 1]);
    if (!names)
        return refuse(QStringLiteral("not enough memory for a name table of %1 bytes").arg(tableSize));
    nameTableSize = tableSize;
    if (!file.seek(qint64(nameTableOffset)) || !readExact(file, names.get(), qint64(tableSize)))
        return refuse(QStringLiteral("truncated: name table runs past the end of the file"));
    names[tableSize] = 0;
    char *const base = names.get();
    uint64_t p = 0;
    for (uint32_t i = 0; i < fileCount; ++i) {
        if (tableSize - p < 2)
            return refuse(
                QStringLiteral("truncated: name table ends before name %1 of %2").arg(uint64_t(i) + 1).arg(fileCount));
        Ba2FileEntry &e = entries[i];
        e.nameSize = ba2::readU16(base + p);
        if (tableSize - p - 2 < e.nameSize)
            return refuse(QStringLiteral("truncated: name %1 of %2 runs past the end of the name table")
                              .arg(uint64_t(i) + 1)
                              .arg(fileCount));
        base[p] = 0;
        base[p + 1] = 0;
        e.name = base + p + 2;
        p += 2 + uint64_t(e.nameSize);
    }
    base[p] = 0;
    for (uint64_t k = 0; k < tableSize; ++k) {
        if (base[k] == '\\')
            base[k] = '/';
    }
    return true;
}

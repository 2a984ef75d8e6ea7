// The archive reader: header, entry table and name table in one pass.
//
// Every size the file declares is checked against the file's length before
// anything is allocated or read, and every read is checked for its length,
// so a damaged or hostile file is refused with a one-line reason in
// readError instead of being read outside a buffer.
#include "ba2archive.h"
#include "ba2records.h"

#include <QByteArray>

#include <climits>
#include <cstring>
#include <new>

namespace {

// Spells a four-byte tag for an error message, lowest byte first. Printable ASCII is kept and
// other bytes become \x and two hex digits: 0x00584E47 gives GNX\x00.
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

// Progress hooks take an int, so larger values stop at INT_MAX: 3000000000 is passed on as
// 2147483647 instead of turning negative.
int progressValue(uint64_t v)
{
    return v > uint64_t(INT_MAX) ? INT_MAX : int(v);
}

// Reads exactly n bytes or reports failure.
bool readExact(QFile &f, void *into, qint64 n)
{
    // A request for nothing succeeds without touching the file. A short read and an error (-1)
    // both differ from n and count as failure.
    return n == 0 || f.read(static_cast<char *>(into), n) == n;
}

} // namespace

Ba2Archive::Ba2Archive() = default;

Ba2Archive::~Ba2Archive() = default;

// Always returns true. The header fields, the totals and readError keep their values. The names
// need no test of their own, because they are allocated only once entries exists.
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

// The common way out for a failed read: it stores the reason, drops all tables and returns false,
// so callers can return its result. References into entries dangle afterwards. fileCount and the
// other header fields are not reset, so test entries before looping up to fileCount.
bool Ba2Archive::refuse(const QString &reason)
{
    readError = reason;
    file.close();
    entries.reset();
    names.reset();
    nameTableSize = 0;
    return false;
}

// Clears the previous archive's results, then runs the steps in order, stopping at the first that
// fails. Each step relies on the one before: the header leaves the file at the entry table, the
// size check bounds the allocation, and the names are attached to existing entries. After success
// the file stays open.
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
    return openFile(path) && readHeader(hooks) && checkTableSizes() && readEntryTable(hooks) && readNameTable();
}

bool Ba2Archive::openFile(const QString &path)
{
    // The path is opened as given: on a file system that tells letter case
    // apart, a lower-cased path would name another file or none.
    file.setFileName(path);
    // Does not go through refuse(), as nothing is open or allocated yet.
    if (!file.open(QIODevice::ReadOnly)) {
        fileSize = 0;
        readError = QStringLiteral("cannot open the file: %1").arg(file.errorString());
        return false;
    }
    fileSize = uint64_t(file.size());
    return true;
}

bool Ba2Archive::readHeader(const ProgressHooks &hooks)
{
    // The header's length depends on its version, so the longest form is read at once; a short
    // file may yield fewer bytes.
    uint8_t head[ba2::kMaxHeaderSize];
    const qint64 got = file.read(reinterpret_cast<char *>(head), ba2::kMaxHeaderSize);
    // The count is tested first, so the magic is compared only when four bytes were read; an error
    // result of -1 fails here too.
    if (got < 4 || ba2::readU32(head) != ba2::kMagic)
        return refuse(QStringLiteral("not a BA2 file"));
    ba2::Header h;
    // The read above may have gone past a shorter header. Seeking to h.size() puts the file at the
    // first entry record, where readEntryTable() starts without a seek of its own.
    if (!ba2::readHeader(head, size_t(got), h) || !file.seek(h.size()))
        return refuse(QStringLiteral("truncated: header runs past the end of the file"));
    version = h.version;
    archiveType = h.archiveType;
    fileCount = h.fileCount;
    nameTableOffset = h.nameTableOffset;
    compressionMethod = h.compressionMethod;

    if (archiveType == ba2::kTypeGeneral)
        isTexture = false;
    else if (archiveType == ba2::kTypeTexture)
        isTexture = true;
    else
        return refuse(QStringLiteral("not a BA2 file: unknown archive type \"%1\"").arg(tagText(archiveType)));
    // From here on there is at least one entry.
    if (fileCount == 0)
        return refuse(QStringLiteral("the archive holds no files"));

    // refuse() comes before the message box, so the archive is already closed and the reason
    // stored when the hook runs.
    if (version == 3 && compressionMethod != ba2::kCompressionLz4) {
        refuse(QStringLiteral("unsupported version-3 compression (code %1)").arg(compressionMethod));
        hooks.box({BoxIcon::Warning,
                   QString::asprintf("This is Ver3-BA2 of a kind not yet supported.(code:%d)", int(compressionMethod)),
                   QStringLiteral("Please report to the author.")});
        return false;
    }
    return true;
}

bool Ba2Archive::checkTableSizes()
{
    // Sizes the header declares, against the file, before any allocation:
    // every record is at least its fixed head, every name at least its
    // two length bytes.
    const uint64_t tableStart = uint64_t(ba2::headerSize(version));
    const uint64_t minRecord = isTexture ? ba2::kTextureHeadSize : ba2::kGeneralRecordSize;
    // Computed in 64 bits, because a 32-bit product of count and record size could wrap and pass
    // the test.
    if (tableStart + uint64_t(fileCount) * minRecord > fileSize)
        return refuse(QStringLiteral("truncated: entry table runs past the end of the file"));
    if (nameTableOffset == 0)
        return refuse(QStringLiteral("the archive has no name table (name table offset 0)"));
    // A lower bound only: the chunk records of textures also lie in the table but are not known
    // yet.
    if (nameTableOffset < tableStart + uint64_t(fileCount) * minRecord)
        return refuse(QStringLiteral("damaged: name table offset %1 lies inside the entry table").arg(nameTableOffset));
    // The first test keeps the subtraction from wrapping below zero. With 3 files in 1000 bytes,
    // offset 994 leaves the 6 bytes needed, while 995 leaves 5 and is refused.
    if (nameTableOffset > fileSize || fileSize - nameTableOffset < uint64_t(fileCount) * 2)
        return refuse(QStringLiteral("truncated: name table runs past the end of the file (offset %1, file size %2)")
                          .arg(nameTableOffset)
                          .arg(fileSize));
    return true;
}

bool Ba2Archive::readEntryTable(const ProgressHooks &hooks)
{
    // The nothrow form returns null instead of throwing, so a failed allocation ends as a readable
    // reason.
    entries.reset(new (std::nothrow) Ba2FileEntry[fileCount]);
    if (!entries)
        return refuse(QStringLiteral("not enough memory for %1 entries").arg(fileCount));
    hooks.range(0, progressValue(fileCount));
    for (uint32_t i = 0; i < fileCount; ++i) {
        // Counts from 1, so the last record reaches the top of the range. The hooks run while file
        // and entries are in use and must not close or reread this archive.
        hooks.value(progressValue(uint64_t(i) + 1));
        hooks.events();
        // The record readers have already called refuse() when they return false.
        if (!(isTexture ? readTextureRecord(i, hooks) : readGeneralRecord(i)))
            return false;
    }
    return true;
}

// Items with a packed size of 0 count in neither total, so the two stay comparable. Sizes 100/250
// and 0/500 give 100 packed and 250 unpacked.
void Ba2Archive::countItem(uint32_t packedSize, uint32_t unpackedSize)
{
    if (packedSize != 0) {
        packedTotal += packedSize;
        unpackedTotal += unpackedSize;
    }
}

// Reads from the current position and leaves the file at the next record, so records must be read
// in order.
bool Ba2Archive::readGeneralRecord(uint32_t index)
{
    uint8_t bytes[ba2::kGeneralRecordSize];
    if (!readExact(file, bytes, ba2::kGeneralRecordSize))
        return refuse(QStringLiteral("truncated: entry table runs past the end of the file"));
    const ba2::GeneralRecord r = ba2::readGeneralRecord(bytes);
    Ba2FileEntry &e = entries[index];
    e.nameHash = r.nameHash;
    ba2::writeU32(e.extension, r.extension);
    e.dirHash = r.dirHash;
    e.fileFlags = r.fileFlags;
    e.offset = r.offset;
    e.packedSize = r.packedSize;
    e.unpackedSize = r.unpackedSize;
    countItem(e.packedSize, e.unpackedSize);
    return true;
}

bool Ba2Archive::readTextureRecord(uint32_t index, const ProgressHooks &hooks)
{
    uint8_t bytes[ba2::kTextureHeadSize];
    if (!readExact(file, bytes, ba2::kTextureHeadSize))
        return refuse(QStringLiteral("truncated: entry table runs past the end of the file"));
    const ba2::TextureRecordHead r = ba2::readTextureRecordHead(bytes);
    Ba2FileEntry &e = entries[index];
    e.nameHash = r.nameHash;
    ba2::writeU32(e.extension, r.extension);
    e.dirHash = r.dirHash;
    e.reservedByte = r.reservedByte;
    e.chunkCount = r.chunkCount;
    e.chunkRecordSize = r.chunkRecordSize;
    e.height = r.height;
    e.width = r.width;
    e.mipCount = r.mipCount;
    e.dxgiFormat = r.dxgiFormat;
    e.textureFlags = r.textureFlags;
    // Checked before readChunkRecords() uses the count to index e.chunks. After refuse() the
    // reference e is no longer valid, so the message below uses only the constant.
    if (e.chunkCount > ba2::kMaxChunks) {
        refuse(QStringLiteral("too many chunks (%1, at most %2) in entry %3")
                   .arg(e.chunkCount)
                   .arg(ba2::kMaxChunks)
                   .arg(uint64_t(index) + 1));
        hooks.box({BoxIcon::Warning,
                   QString::asprintf("The maximum number of chunks that Korvo can process is %d.", ba2::kMaxChunks),
                   QString()});
        return false;
    }
    // An entry without chunks is accepted, and its chunk record size is not looked at.
    return e.chunkCount == 0 || readChunkRecords(index);
}

bool Ba2Archive::readChunkRecords(uint32_t index)
{
    Ba2FileEntry &e = entries[index];
    // Records shorter than 24 bytes cannot hold a chunk; longer ones are
    // read for their first 24 bytes and the rest is skipped.
    if (e.chunkRecordSize < ba2::kChunkRecordSize)
        return refuse(QStringLiteral("damaged: chunk record size %1 in entry %2 (at least %3)")
                          .arg(e.chunkRecordSize)
                          .arg(uint64_t(index) + 1)
                          .arg(ba2::kChunkRecordSize));
    // Uses the record size the file declares: 3 chunks of 32 bytes need 96 bytes from the current
    // position.
    const uint64_t span = uint64_t(e.chunkCount) * e.chunkRecordSize;
    if (uint64_t(file.pos()) + span > fileSize)
        return refuse(QStringLiteral("truncated: chunk records run past the end of the file"));
    for (int c = 0; c < e.chunkCount; ++c) {
        uint8_t bytes[ba2::kChunkRecordSize];
        // Skips what a longer record holds beyond the known part, 8 bytes for a record of 32, so
        // that the next read starts on a record.
        if (!readExact(file, bytes, ba2::kChunkRecordSize) ||
            (e.chunkRecordSize > ba2::kChunkRecordSize &&
             !file.seek(file.pos() + (e.chunkRecordSize - ba2::kChunkRecordSize))))
            return refuse(QStringLiteral("truncated: chunk records run past the end of the file"));
        const ba2::ChunkRecord r = ba2::readChunkRecord(bytes);
        Ba2Chunk &ch = e.chunks[c];
        ch.offset = r.offset;
        ch.packedSize = r.packedSize;
        ch.unpackedSize = r.unpackedSize;
        ch.firstMip = uint8_t(r.firstMip);
        ch.lastMip = uint8_t(r.lastMip);
        // Textures are totalled chunk by chunk, not once per entry.
        countItem(ch.packedSize, ch.unpackedSize);
    }
    return true;
}

bool Ba2Archive::readNameTable()
{
    // The name table: read whole, then each name is terminated in place by
    // zeroing the length field that follows it.
    const uint64_t tableSize = fileSize - nameTableOffset;
    // Keeps the extra byte below from overflowing and the size within what qint64 can hold.
    if (tableSize >= uint64_t(LLONG_MAX))
        return refuse(QStringLiteral("truncated: name table runs past the end of the file"));
    // One byte more than the table, for the terminator of a name that ends exactly at its end.
    names.reset(new (std::nothrow) char[tableSize + 1]);
    if (!names)
        return refuse(QStringLiteral("not enough memory for a name table of %1 bytes").arg(tableSize));
    nameTableSize = tableSize;
    // The seek is needed because the name table need not follow the entries directly.
    if (!file.seek(qint64(nameTableOffset)) || !readExact(file, names.get(), qint64(tableSize)))
        return refuse(QStringLiteral("truncated: name table runs past the end of the file"));
    names[tableSize] = 0;
    char *const base = names.get();
    uint64_t p = 0;
    for (uint32_t i = 0; i < fileCount; ++i) {
        // p never passes tableSize, so this subtraction cannot wrap.
        if (tableSize - p < 2)
            return refuse(
                QStringLiteral("truncated: name table ends before name %1 of %2").arg(uint64_t(i) + 1).arg(fileCount));
        Ba2FileEntry &e = entries[i];
        // The length has to be read before its two bytes are zeroed below.
        e.nameSize = ba2::readU16(base + p);
        if (tableSize - p - 2 < e.nameSize)
            return refuse(QStringLiteral("truncated: name %1 of %2 runs past the end of the name table")
                              .arg(uint64_t(i) + 1)
                              .arg(fileCount));
        // Ends the previous name. In the bytes 3 0 a b c 2 0 d e the first name starts at 2, and
        // zeroing bytes 5 and 6 ends it; the second starts at 7 and p finishes at 9.
        base[p] = 0;
        base[p + 1] = 0;
        // Points into the names buffer and is valid only as long as that buffer.
        e.name = base + p + 2;
        p += 2 + uint64_t(e.nameSize);
    }
    // No length field follows the last name, so it is ended here; p is at most tableSize, which is
    // the extra byte.
    base[p] = 0;
    // Runs after all lengths are read, since a length byte of 92 has the same value as a
    // backslash.
    for (uint64_t k = 0; k < tableSize; ++k) {
        if (base[k] == '\\')
            base[k] = '/';
    }
    return true;
}

// The archive reader: header, entry table and name table in one pass.
//
// Every size the file declares is checked against the file's length before
// anything is allocated or read, and every read is checked for its length,
// so a damaged or hostile file is refused with a one-line reason in
// readError instead of being read outside a buffer.
#include "read/ba2archive.h"
#include "format/ba2records.h"
#include "format/readreason.h"
#include "system/backgroundclose.h"

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>
#include <type_traits>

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

// The tag's four bytes in reading order, as hex digits ("42544458").
QString tagHex(uint32_t tag)
{
    QString out;
    for (int i = 0; i < 4; ++i)
        out += QStringLiteral("%1").arg(uint8_t(tag >> (8 * i)), 2, 16, QLatin1Char('0'));
    return out.toUpper();
}

template <typename N> QString number(N n)
{
    return QString::number(n);
}

void copyRecordName(const ba2::RecordName &r, Ba2FileEntry &e)
{
    e.nameHash = r.nameHash;
    ba2::writeU32(e.extension, r.extension);
    e.dirHash = r.dirHash;
}

// The name table is read, and its separators turned, in pieces of this
// size, and its names walked in runs of kNamesPerPause; pending events are
// processed between them (each takes a few milliseconds), so a small
// table sees no more than the one call per record.
constexpr uint64_t kNamePiece = 16u << 20;
constexpr uint32_t kNamesPerPause = 1u << 16;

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

void Ba2EntryTableDeleter::operator()(Ba2FileEntry *table) const
{
    static_assert(std::is_trivially_destructible<Ba2FileEntry>::value, "entries are freed without a destructor");
    ::operator delete[](table);
}

Ba2Archive::Ba2Archive() = default;

Ba2Archive::~Ba2Archive()
{
    closeInBackground(file);
}

void Ba2Archive::closeArchive()
{
    closeInBackground(file);
    fileSize = 0;
    if (entries) {
        entries.reset();
        names.reset();
        nameTableSize = 0;
    }
    releaseChunks();
}

bool Ba2Archive::refuse(ReadReason reason, std::initializer_list<QString> values)
{
    readReason = reason;
    readError = readReasonText(reason, values);
    file.close();
    entries.reset();
    releaseChunks();
    names.reset();
    nameTableSize = 0;
    return false;
}

void Ba2Archive::releaseChunks()
{
    std::vector<Ba2Chunk>().swap(chunks);
}

bool Ba2Archive::refuseRead()
{
    const qint64 at = file.pos();
    const QString why = file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("end of file");
    return refuse(ReadReason::ReadFailed, {number(at), why});
}

bool Ba2Archive::readArchive(const QString &path, const ProgressHooks &hooks)
{
    readReason = ReadReason::None;
    readError.clear();
    file.close();
    entries.reset();
    releaseChunks();
    names.reset();
    nameTableSize = 0;
    packedTotal = 0;
    unpackedTotal = 0;
    isTexture = false;
    return openFile(path) && readHeader() && checkTableSizes() && readEntryTable(hooks) && readNameTable(hooks);
}

bool Ba2Archive::openFile(const QString &path)
{
    // The path is opened as given: on a file system that tells letter case
    // apart, a lower-cased path would name another file or none.
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fileSize = 0;
        readReason = ReadReason::CannotOpen;
        readError = readReasonText(readReason, {file.errorString()});
        return false;
    }
    fileSize = uint64_t(file.size());
    return true;
}

bool Ba2Archive::readHeader()
{
    uint8_t head[ba2::kMaxHeaderSize];
    const qint64 got = file.read(reinterpret_cast<char *>(head), ba2::kMaxHeaderSize);
    if (got < 0)
        return refuse(ReadReason::ReadFailed, {number(0), file.errorString()});
    if (got < 4)
        return refuse(ReadReason::TooShort, {number(got)});
    if (ba2::readU32(head) != ba2::kMagic)
        return refuse(ReadReason::BadMagic, {tagHex(ba2::readU32(head)), tagText(ba2::readU32(head))});
    ba2::Header h;
    if (!ba2::readHeader(head, size_t(got), h)) {
        const int needed = got < 8 ? ba2::kHeaderBaseSize : ba2::headerSize(ba2::readU32(head + 4));
        return refuse(ReadReason::HeaderTruncated, {number(needed), number(fileSize)});
    }
    if (!file.seek(h.size()))
        return refuse(ReadReason::ReadFailed, {number(h.size()), file.errorString()});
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
        return refuse(ReadReason::UnknownType, {tagText(archiveType), tagHex(archiveType)});
    if (fileCount == 0)
        return refuse(ReadReason::NoFiles, {});

    if (version == 3 && compressionMethod != ba2::kCompressionLz4 && compressionMethod != ba2::kCompressionZlib) {
        return refuse(ReadReason::UnsupportedCompression, {number(compressionMethod)});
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
    const uint64_t tableEnd = tableStart + uint64_t(fileCount) * minRecord;
    if (tableEnd > fileSize)
        return refuse(ReadReason::EntryTableTruncated, {number(tableEnd), number(fileSize)});
    if (nameTableOffset == 0)
        return refuse(ReadReason::NoNameTable, {});
    if (nameTableOffset < tableEnd)
        return refuse(ReadReason::NameTableInsideEntryTable, {number(nameTableOffset), number(tableEnd)});
    if (nameTableOffset > fileSize || fileSize - nameTableOffset < uint64_t(fileCount) * 2)
        return refuse(ReadReason::NameTableTruncated,
                      {number(nameTableOffset), number(uint64_t(fileCount) * 2), number(fileSize)});
    return true;
}

bool Ba2Archive::readEntryTable(const ProgressHooks &hooks)
{
    // Raw memory: each entry is made when its record is read, so that a
    // table of millions is not cleared in one step before the first one.
    entries.reset(
        static_cast<Ba2FileEntry *>(::operator new[](sizeof(Ba2FileEntry) * size_t(fileCount), std::nothrow)));
    if (!entries)
        return refuse(ReadReason::EntriesTooLarge, {number(fileCount)});
    // Most textures have a chunk or a few; the array grows past this as
    // records ask (each chunk record is in the file, so the file bounds it).
    if (isTexture && !reserveChunks(fileCount))
        return refuse(ReadReason::EntriesTooLarge, {number(fileCount)});
    hooks.range(0, progressValue(fileCount));
    for (uint32_t i = 0; i < fileCount; ++i) {
        hooks.value(progressValue(uint64_t(i) + 1));
        hooks.events();
        if (!(isTexture ? readTextureRecord(i) : readGeneralRecord(i)))
            return false;
    }
    return true;
}

void Ba2Archive::countItem(uint32_t packedSize, uint32_t unpackedSize)
{
    if (packedSize != 0) {
        packedTotal += packedSize;
        unpackedTotal += unpackedSize;
    }
}

bool Ba2Archive::readGeneralRecord(uint32_t index)
{
    uint8_t bytes[ba2::kGeneralRecordSize];
    if (!readExact(file, bytes, ba2::kGeneralRecordSize))
        return refuseRead();
    const ba2::GeneralRecord r = ba2::readGeneralRecord(bytes);
    Ba2FileEntry &e = *new (&entries[index]) Ba2FileEntry();
    copyRecordName(r, e);
    e.fileFlags = r.fileFlags;
    e.offset = r.offset;
    e.packedSize = r.packedSize;
    e.unpackedSize = r.unpackedSize;
    countItem(e.packedSize, e.unpackedSize);
    return true;
}

bool Ba2Archive::readTextureRecord(uint32_t index)
{
    uint8_t bytes[ba2::kTextureHeadSize];
    if (!readExact(file, bytes, ba2::kTextureHeadSize))
        return refuseRead();
    const ba2::TextureRecordHead r = ba2::readTextureRecordHead(bytes);
    Ba2FileEntry &e = *new (&entries[index]) Ba2FileEntry();
    copyRecordName(r, e);
    e.reservedByte = r.reservedByte;
    e.chunkCount = r.chunkCount;
    e.chunkRecordSize = r.chunkRecordSize;
    e.height = r.height;
    e.width = r.width;
    e.mipCount = r.mipCount;
    e.dxgiFormat = r.dxgiFormat;
    e.textureFlags = r.textureFlags;
    e.firstChunk = uint32_t(chunks.size());
    if (e.chunkCount > ba2::kMaxChunks) {
        return refuse(ReadReason::TooManyChunks,
                      {number(uint64_t(index) + 1), number(e.chunkCount), number(ba2::kMaxChunks)});
    }
    return e.chunkCount == 0 || readChunkRecords(index);
}

bool Ba2Archive::readChunkRecords(uint32_t index)
{
    Ba2FileEntry &e = entries[index];
    // Records shorter than 24 bytes cannot hold a chunk; longer ones are
    // read for their first 24 bytes and the rest is skipped.
    if (e.chunkRecordSize < ba2::kChunkRecordSize)
        return refuse(ReadReason::ChunkRecordTooSmall,
                      {number(uint64_t(index) + 1), number(e.chunkRecordSize), number(ba2::kChunkRecordSize)});
    const uint64_t end = uint64_t(file.pos()) + uint64_t(e.chunkCount) * e.chunkRecordSize;
    if (end > fileSize)
        return refuse(ReadReason::ChunkRecordsTruncated, {number(uint64_t(index) + 1), number(end), number(fileSize)});
    if (!reserveChunks(chunks.size() + e.chunkCount))
        return refuse(ReadReason::EntriesTooLarge, {number(fileCount)});
    for (int c = 0; c < e.chunkCount; ++c) {
        uint8_t bytes[ba2::kChunkRecordSize];
        if (!readExact(file, bytes, ba2::kChunkRecordSize) ||
            (e.chunkRecordSize > ba2::kChunkRecordSize &&
             !file.seek(file.pos() + (e.chunkRecordSize - ba2::kChunkRecordSize))))
            return refuseRead();
        const ba2::ChunkRecord r = ba2::readChunkRecord(bytes);
        Ba2Chunk ch;
        ch.offset = r.offset;
        ch.packedSize = r.packedSize;
        ch.unpackedSize = r.unpackedSize;
        ch.firstMip = uint8_t(r.firstMip);
        ch.lastMip = uint8_t(r.lastMip);
        chunks.push_back(ch); // room was reserved
        countItem(ch.packedSize, ch.unpackedSize);
    }
    return true;
}

bool Ba2Archive::reserveChunks(size_t count)
{
    if (count <= chunks.capacity())
        return true;
    if (count > UINT32_MAX) // firstChunk is a 32-bit index
        return false;
    // Doubling keeps the copies few; a record can add at most 16.
    try {
        chunks.reserve(std::max(count, chunks.capacity() * 2));
    } catch (const std::bad_alloc &) {
        return false;
    } catch (const std::length_error &) {
        return false;
    }
    return true;
}

bool Ba2Archive::readNameTable(const ProgressHooks &hooks)
{
    // The name table: read whole into one buffer, then each name is
    // terminated in place by zeroing the length field that follows it.
    // Pending events are processed between pieces of the work, so that a
    // table of millions of names keeps the window alive.
    const uint64_t tableSize = fileSize - nameTableOffset;
    names.reset(new (std::nothrow) char[tableSize + 1]);
    if (!names)
        return refuse(ReadReason::NamesTooLarge, {number(tableSize)});
    nameTableSize = tableSize;
    if (!file.seek(qint64(nameTableOffset)))
        return refuseRead();
    for (uint64_t done = 0; done < tableSize;) {
        const uint64_t n = std::min(tableSize - done, kNamePiece);
        if (!readExact(file, names.get() + done, qint64(n)))
            return refuseRead();
        done += n;
        if (done < tableSize)
            hooks.events();
    }
    names[tableSize] = 0;
    char *const base = names.get();
    uint64_t p = 0;
    for (uint32_t i = 0; i < fileCount; ++i) {
        if ((i & (kNamesPerPause - 1)) == kNamesPerPause - 1)
            hooks.events();
        if (tableSize - p < 2)
            return refuse(ReadReason::NameLengthTruncated,
                          {number(uint64_t(i) + 1), number(fileCount), number(tableSize - p)});
        Ba2FileEntry &e = entries[i];
        e.nameSize = ba2::readU16(base + p);
        if (tableSize - p - 2 < e.nameSize)
            return refuse(ReadReason::NameTruncated,
                          {number(uint64_t(i) + 1), number(fileCount), number(e.nameSize), number(tableSize - p - 2)});
        base[p] = 0;
        base[p + 1] = 0;
        e.name = base + p + 2;
        p += 2 + uint64_t(e.nameSize);
    }
    base[p] = 0;
    for (uint64_t from = 0; from < tableSize; from += kNamePiece) {
        if (from > 0)
            hooks.events();
        std::replace(base + from, base + std::min(tableSize, from + kNamePiece), '\\', '/');
    }
    return true;
}

#include "writer.h"

#include "ba2format.h"
#include "ddsimport.h"
#include "lz4highmem.h"
#include "writeresult.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <lz4.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <new>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace {

constexpr uint64_t kInitialBufferSize = 0x20000000; // 512 MiB
constexpr uint64_t kCopyBlockSize = 0x8000000; // 128 MiB
constexpr uint64_t kMaxFileSize = 0xFFFFFFFFu; // sizes are 32-bit in the entries
// qCompress takes an int count and returns a QByteArray; above this size its
// own size arithmetic would overflow.
constexpr uint64_t kMaxZlibPiece = 0x7E000000;

// A work buffer whose pages stay untouched (and so not resident) until used.
struct WorkBuffer {
    uint8_t *data = nullptr;
    uint64_t capacity = 0;

    bool allocate(uint64_t size)
    {
        release();
        data = new (std::nothrow) uint8_t[size ? size : 1];
        capacity = data ? size : 0;
        return data != nullptr;
    }
    void release()
    {
        delete[] data;
        data = nullptr;
        capacity = 0;
    }
    ~WorkBuffer() { release(); }
};

// Moves the finished archive over the destination. The old archive stays in
// place when this fails.
bool replaceFile(const QString &from, const QString &to)
{
#ifdef Q_OS_UNIX
    // rename(2) replaces an existing file atomically.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#else
    if (!QFileInfo::exists(to) && !QFileInfo(to).isSymLink())
        return QFile::rename(from, to);
    // QFile::rename does not overwrite: move the old archive aside first and
    // bring it back if the new one cannot take its place.
    const QString aside = to + QStringLiteral(".Korvoold");
    QFile::remove(aside);
    if (!QFile::rename(to, aside))
        return false;
    if (!QFile::rename(from, to)) {
        QFile::rename(aside, to);
        return false;
    }
    QFile::remove(aside);
    return true;
#endif
}

class ArchiveWriter {
public:
    ArchiveWriter(std::vector<PathRecord> &list, const QString &archivePath, bool textureFormat, int version,
                  int zlibLevel, int lz4Mode, const ProgressHooks &hooks) :
            m_list(list),
            m_archivePath(archivePath), m_texture(textureFormat), m_version(version), m_zlibLevel(zlibLevel),
            m_lz4Mode(lz4Mode), m_hooks(hooks)
    {}

    int run();
    void cleanUp();

private:
    int writeEntries();
    int loadFile(const PathRecord &rec, uint64_t &size, bool &copied);
    bool storesPieces() const { return m_version == 3 ? m_lz4Mode == 0 : m_zlibLevel == 0; }
    int compressPiece(ChunkPlan &piece);
    int writePiece(ChunkPlan &piece);
    int fixChunkOffsets();
    int appendData();
    int writeNameTable();
    bool ensureOutput(uint64_t size);

    std::vector<PathRecord> &m_list;
    const QString m_archivePath;
    const bool m_texture;
    const int m_version;
    const int m_zlibLevel;
    const int m_lz4Mode;
    const ProgressHooks &m_hooks;

    QFile m_archive;
    QFile m_data;
    WorkBuffer m_in;
    WorkBuffer m_out;
    QByteArray m_zlib;
    uint64_t m_dataOffset = 0;
    uint64_t m_dataBytes = 0;
    uint64_t m_nameBytes = 0;
};

int ArchiveWriter::run()
{
    if (!m_in.allocate(kInitialBufferSize) || !m_out.allocate(kInitialBufferSize))
        return writecode::kOutOfMemory;
    m_hooks.range(0, int(m_list.size()));
    m_hooks.value(0);

    m_archive.setFileName(archiveTempPath(m_archivePath));
    if (m_archive.exists())
        m_archive.remove();
    if (!m_archive.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return writecode::kOpenError;
    m_data.setFileName(dataTempPath(m_archivePath));
    if (m_data.exists())
        m_data.remove();
    if (!m_data.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return writecode::kOpenError;

    const int headerSize = ba2::headerSize(uint32_t(m_version));
    uint8_t header[36] = {};
    ba2::writeU32(header, ba2::kMagic);
    ba2::writeU32(header + 4, uint32_t(m_version));
    ba2::writeU32(header + 8, m_texture ? ba2::kTypeTexture : ba2::kTypeGeneral);
    ba2::writeU32(header + 12, uint32_t(m_list.size()));
    if (m_version == 2 || m_version == 3)
        ba2::writeU64(header + 24, 1);
    if (m_version == 3)
        ba2::writeU32(header + 32, ba2::kCompressionLz4);
    if (m_archive.write(reinterpret_cast<const char *>(header), headerSize) != headerSize)
        return writecode::kWriteError;

    // General entries have a fixed size, so their offsets are final at once;
    // texture offsets are counted from the data start and fixed up later.
    m_dataOffset = m_texture ? 0 : uint64_t(headerSize) + uint64_t(ba2::kGeneralRecordSize) * m_list.size();

    int r = writeEntries();
    if (r != 1)
        return r;
    if (m_texture && (r = fixChunkOffsets()) != 1)
        return r;
    if ((r = appendData()) != 1)
        return r;
    if ((r = writeNameTable()) != 1)
        return r;

    if (!m_archive.flush() || !m_data.flush())
        return writecode::kWriteError;
    m_archive.close();
    m_data.close();
    if (!replaceFile(m_archive.fileName(), m_archivePath))
        return writecode::kReplaceError;
    m_hooks.range(0, 100);
    m_hooks.value(100);
    return writecode::kComplete;
}

int ArchiveWriter::writeEntries()
{
    for (size_t i = 0; i < m_list.size(); ++i) {
        PathRecord &rec = m_list[i];
        m_hooks.value(int(i));
        if (m_hooks.wasCanceled())
            return writecode::kCancelled;
        m_nameBytes += uint64_t(rec.length - rec.relStart);

        uint64_t size = 0;
        bool copied = false;
        int r = loadFile(rec, size, copied);
        if (r != 1)
            return r;

        ChunkPlan pieces[kMaxTextureChunks];
        int pieceCount = 1;
        DdsImport dds;
        if (m_texture) {
            r = importDdsTexture(m_in.data, size, dds);
            if (r != 1)
                return r;
            pieceCount = dds.chunkCount;
            for (int c = 0; c < pieceCount; ++c)
                pieces[c] = dds.chunks[c];
            rec.flags = uint8_t((rec.flags & ~ba2::kTextureFlagCubeMap) | (dds.cubeMap ? ba2::kTextureFlagCubeMap : 0));
        } else {
            pieces[0].source = m_in.data;
            pieces[0].unpackedSize = uint32_t(size);
        }

        if (copied) {
            // Already in the data file: only the offsets advance.
            pieces[0].offset = m_dataOffset;
            m_dataOffset += size;
            m_dataBytes += size;
        } else {
            for (int c = 0; c < pieceCount; ++c) {
                if ((r = compressPiece(pieces[c])) != 1 || (r = writePiece(pieces[c])) != 1)
                    return r;
            }
        }

        uint8_t entry[ba2::kTextureHeadSize + kMaxTextureChunks * ba2::kChunkRecordSize] = {};
        ba2::writeU32(entry, rec.nameHash);
        ba2::writeU32(entry + 4, rec.extension);
        ba2::writeU32(entry + 8, rec.dirHash);
        int entrySize;
        if (!m_texture) {
            ba2::writeU32(entry + 12, ba2::kFileFlagsWritten);
            ba2::writeU64(entry + 16, pieces[0].offset);
            ba2::writeU32(entry + 24, pieces[0].packedSize);
            ba2::writeU32(entry + 28, pieces[0].unpackedSize);
            ba2::writeU32(entry + 32, ba2::kSentinel);
            entrySize = ba2::kGeneralRecordSize;
        } else {
            entry[12] = 0;
            entry[13] = uint8_t(pieceCount);
            ba2::writeU16(entry + 14, ba2::kChunkRecordSize);
            ba2::writeU16(entry + 16, dds.height);
            ba2::writeU16(entry + 18, dds.width);
            entry[20] = dds.mipCount;
            entry[21] = dds.dxgiFormat;
            ba2::writeU16(entry + 22, uint16_t(ba2::kTextureFlagsWritten | (rec.flags & ba2::kTextureFlagCubeMap)));
            for (int c = 0; c < pieceCount; ++c) {
                uint8_t *cr = entry + ba2::kTextureHeadSize + c * ba2::kChunkRecordSize;
                ba2::writeU64(cr, pieces[c].offset);
                ba2::writeU32(cr + 8, pieces[c].packedSize);
                ba2::writeU32(cr + 12, pieces[c].unpackedSize);
                ba2::writeU16(cr + 16, pieces[c].firstMip);
                ba2::writeU16(cr + 18, pieces[c].lastMip);
                ba2::writeU32(cr + 20, ba2::kSentinel);
            }
            entrySize = ba2::kTextureHeadSize + pieceCount * ba2::kChunkRecordSize;
            rec.chunkTablePos = uint64_t(m_archive.pos()) + ba2::kTextureHeadSize;
            rec.chunkCount = uint8_t(pieceCount);
        }
        if (m_archive.write(reinterpret_cast<const char *>(entry), entrySize) != entrySize)
            return writecode::kWriteError;
    }
    return 1;
}

int ArchiveWriter::loadFile(const PathRecord &rec, uint64_t &size, bool &copied)
{
    copied = false;
    QFile in(rec.sourcePath.isEmpty() ? QString::fromLocal8Bit(rec.path) : rec.sourcePath);
    if (!in.open(QIODevice::ReadOnly))
        return writecode::kOpenError;
    const qint64 fileSize = in.size();
    if (fileSize < 0)
        return writecode::kReadError;
    if (uint64_t(fileSize) > kMaxFileSize)
        return writecode::kFileTooLarge;
    size = uint64_t(fileSize);
#if defined(__linux__)
    // A general file that is stored goes from file to file in the kernel,
    // without passing through the input buffer.
    if (!m_texture && storesPieces() && size > 0) {
        if (!m_data.flush())
            return writecode::kWriteError;
        loff_t inPos = 0;
        loff_t outPos = m_data.pos();
        uint64_t done = 0;
        while (done < size) {
            const size_t want = size_t(size - done < kCopyBlockSize ? size - done : kCopyBlockSize);
            const ssize_t n = copy_file_range(in.handle(), &inPos, m_data.handle(), &outPos, want, 0);
            if (n > 0) {
                done += uint64_t(n);
                continue;
            }
            if (n < 0 && done == 0 &&
                (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == EPERM))
                break; // not possible here: read it as usual
            // End of file before its size: a short read; otherwise the
            // write failed.
            return n == 0 ? writecode::kReadError : writecode::kWriteError;
        }
        if (done == size) {
            if (!m_data.seek(outPos))
                return writecode::kWriteError;
            copied = true;
            return 1;
        }
    }
#endif
    if (size > m_in.capacity) {
        m_out.release();
        if (!m_in.allocate(size) || !m_out.allocate(size + size / 2))
            return writecode::kOutOfMemory;
    }
    if (in.read(reinterpret_cast<char *>(m_in.data), qint64(size)) != qint64(size))
        return writecode::kReadError;
    return 1;
}

bool ArchiveWriter::ensureOutput(uint64_t size)
{
    return size <= m_out.capacity || m_out.allocate(size);
}

int ArchiveWriter::compressPiece(ChunkPlan &piece)
{
    piece.packedSize = 0;
    piece.packed = nullptr;
    const uint32_t n = piece.unpackedSize;
    if (m_version == 3) {
        if (m_lz4Mode == 0)
            return 1;
        const int bound = LZ4_compressBound(int(n > uint32_t(INT_MAX) ? INT_MAX : n));
        if (n > uint32_t(INT_MAX) || bound <= 0)
            return writecode::kLz4Error;
        if (!ensureOutput(uint64_t(bound)))
            return writecode::kOutOfMemory;
        const int capacity = m_out.capacity > uint64_t(INT_MAX) ? INT_MAX : int(m_out.capacity);
        const char *src = reinterpret_cast<const char *>(piece.source);
        char *dst = reinterpret_cast<char *>(m_out.data);
        const int packed = m_lz4Mode == 2 ? lz4CompressHighMemory(src, dst, int(n), capacity)
                                          : LZ4_compress_default(src, dst, int(n), capacity);
        if (packed <= 0)
            return writecode::kLz4Error;
        piece.packedSize = uint32_t(packed);
        piece.packed = m_out.data;
        return 1;
    }
    if (m_zlibLevel == 0)
        return 1;
    if (n > kMaxZlibPiece)
        return writecode::kZlibError;
    m_zlib = qCompress(piece.source, int(n), m_zlibLevel);
    if (m_zlib.isEmpty())
        return writecode::kZlibError;
    // qCompress puts the unpacked size in front (4 bytes, big-endian); the
    // archive holds the bare zlib stream.
    piece.packedSize = uint32_t(m_zlib.size() - 4);
    piece.packed = reinterpret_cast<const uint8_t *>(m_zlib.constData()) + 4;
    return 1;
}

int ArchiveWriter::writePiece(ChunkPlan &piece)
{
    piece.offset = m_dataOffset;
    const uint8_t *bytes = piece.packedSize ? piece.packed : piece.source;
    const qint64 count = piece.packedSize ? piece.packedSize : piece.unpackedSize;
    if (count > 0 && m_data.write(reinterpret_cast<const char *>(bytes), count) != count)
        return writecode::kWriteError;
    m_dataOffset += uint64_t(count);
    m_dataBytes += uint64_t(count);
    return 1;
}

int ArchiveWriter::fixChunkOffsets()
{
    const qint64 base = m_archive.pos();
    for (const PathRecord &rec : m_list) {
        for (int c = 0; c < rec.chunkCount; ++c) {
            const qint64 pos = qint64(rec.chunkTablePos) + qint64(c) * ba2::kChunkRecordSize;
            uint8_t field[8];
            if (!m_archive.seek(pos) || m_archive.read(reinterpret_cast<char *>(field), 8) != 8)
                return writecode::kWriteError;
            ba2::writeU64(field, ba2::readU64(field) + uint64_t(base));
            if (!m_archive.seek(pos) || m_archive.write(reinterpret_cast<const char *>(field), 8) != 8)
                return writecode::kWriteError;
        }
    }
    return m_archive.seek(base) ? 1 : writecode::kWriteError;
}

int ArchiveWriter::appendData()
{
    if (!m_data.flush() || !m_data.seek(0))
        return writecode::kWriteError;
    const uint64_t total = uint64_t(m_data.size());
    if (total != m_dataBytes)
        return writecode::kWriteError;
    if (total == 0)
        return 1;
    uint64_t done = 0;
#if defined(__linux__)
    // Let the kernel move the data from file to file; fall back to the
    // block copy where it cannot.
    if (!m_archive.flush())
        return writecode::kWriteError;
    {
        loff_t in = 0;
        loff_t out = m_archive.pos();
        while (done < total) {
            const size_t want = size_t(total - done < kCopyBlockSize ? total - done : kCopyBlockSize);
            const ssize_t n = copy_file_range(m_data.handle(), &in, m_archive.handle(), &out, want, 0);
            if (n > 0) {
                done += uint64_t(n);
                continue;
            }
            if (n < 0 && done == 0 &&
                (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == EPERM))
                break;
            return writecode::kWriteError; // a short transfer or a failed write
        }
        if (done == total)
            return m_archive.seek(out) ? 1 : writecode::kWriteError;
    }
#endif
    // The input buffer is no longer needed and is at least as large as any
    // piece; use it for the copy when it is big enough, else a block of its own.
    WorkBuffer own;
    uint8_t *block = m_in.data;
    uint64_t blockSize = m_in.capacity < kCopyBlockSize ? m_in.capacity : kCopyBlockSize;
    if (blockSize < kCopyBlockSize && blockSize < total) {
        if (!own.allocate(kCopyBlockSize < total ? kCopyBlockSize : total))
            return writecode::kOutOfMemory;
        block = own.data;
        blockSize = own.capacity;
    }
    while (done < total) {
        const qint64 n = qint64(total - done < blockSize ? total - done : blockSize);
        if (m_data.read(reinterpret_cast<char *>(block), n) != n ||
            m_archive.write(reinterpret_cast<const char *>(block), n) != n)
            return writecode::kWriteError;
        done += uint64_t(n);
    }
    return 1;
}

int ArchiveWriter::writeNameTable()
{
    const qint64 tableOffset = m_archive.pos();
    QByteArray table;
    table.reserve(int(m_nameBytes + 2 * m_list.size()));
    for (const PathRecord &rec : m_list) {
        const int n = rec.length - rec.relStart;
        table.append(char(n & 0xFF));
        table.append(char(n >> 8));
        table.append(rec.path.constData() + rec.relStart, n);
    }
    if (m_archive.write(table) != table.size())
        return writecode::kWriteError;
    uint8_t field[8];
    ba2::writeU64(field, uint64_t(tableOffset));
    if (!m_archive.seek(16) || m_archive.write(reinterpret_cast<const char *>(field), 8) != 8)
        return writecode::kWriteError;
    return 1;
}

void ArchiveWriter::cleanUp()
{
    m_in.release();
    m_out.release();
    m_zlib.clear();
    m_archive.close();
    m_data.close();
    const QString archiveTemp = archiveTempPath(m_archivePath);
    const QString dataTemp = dataTempPath(m_archivePath);
    if (QFileInfo::exists(archiveTemp))
        QFile::remove(archiveTemp);
    if (QFileInfo::exists(dataTemp))
        QFile::remove(dataTemp);
}

} // namespace

QString archiveTempPath(const QString &archivePath)
{
    return archivePath + QStringLiteral(".Korvoer");
}

QString dataTempPath(const QString &archivePath)
{
    const int slash = archivePath.lastIndexOf(QLatin1Char('/'));
    return archivePath.left(slash + 1) + QStringLiteral("___Korvo.dat");
}

int writeArchive(std::vector<PathRecord> &list, const QString &archivePath, bool textureFormat, int version,
                 int zlibLevel, int lz4Mode, const ProgressHooks &hooks)
{
    if (list.empty())
        return writecode::kEmptyList;
    int result;
    {
        ArchiveWriter writer(list, archivePath, textureFormat, version, zlibLevel, lz4Mode, hooks);
        result = writer.run();
        writer.cleanUp();
    }
    hooks.done();
    hooks.events();
    hooks.box(writeResultBox(result));
    return result;
}

/*
 * Builds an archive in two temporary files and lets the finished one take the destination's place.
 * Entries go to one file while packed bytes go to the other, so an entry can be written as soon as
 * its pieces have their sizes and offsets, and the data is joined on behind the entries
 * afterwards. ArchiveWriter::run() drives the steps in a fixed order, because later steps rely on
 * the counters, buffers and file positions that earlier ones leave in the members. A step returns
 * 1 to go on; another code ends the run, with its reason kept in m_detail. writeArchive() wraps
 * one such run, frees its memory and files, and only then shows the result.
 */
#include "writer.h"

#include "ba2format.h"
#include "ddsimport.h"
#include "lz4highmem.h"
#include "savefile.h"
#include "writeresult.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace {

// Asked for first, for the input and the output buffer alike. A larger file makes loadFile grow
// both.
constexpr uint64_t kInitialBufferSize = 0x20000000; // 512 MiB
constexpr uint64_t kCopyBlockSize = 0x8000000; // 128 MiB
constexpr uint64_t kMaxFileSize = 0xFFFFFFFFu; // sizes are 32-bit in the entries
// The largest piece handed to zlib in one call: its counts are 32-bit on
// some systems, and its bound of a larger piece would not fit them.
constexpr uint64_t kMaxZlibPiece = 0x7E000000;

// A work buffer whose pages stay untouched (and so not resident) until used.
struct WorkBuffer {
    // The block belongs to this object alone. Pointers into it, such as ChunkPlan::source and
    // ChunkPlan::packed, are valid only until the next allocate() or release().
    uint8_t *data = nullptr;
    uint64_t capacity = 0;

    bool allocate(uint64_t size)
    {
        // The old block goes first, so the two never take memory together. The old bytes are lost,
        // and after a failure the buffer is empty with capacity 0.
        release();
        // Where size_t has 32 bits the cast below would cut a larger size short and give a block
        // that is too small.
        if (size > uint64_t(SIZE_MAX))
            return false;
        // The array form without an initializer leaves the bytes unwritten, which is what keeps
        // the pages untouched. A size of 0 still gets one byte, so a null pointer means failure
        // and nothing else.
        data = new (std::nothrow) uint8_t[size ? size_t(size) : 1];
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

QString bytesText(uint64_t n)
{
    return QString::asprintf("%llu bytes", static_cast<unsigned long long>(n));
}

#if defined(__linux__)
// copy_file_range cannot be used between these files: copy through memory.
bool kernelCopyUnavailable(int err)
{
    // Callers ask this only while no byte has been copied yet; an error in the middle of a copy is
    // reported as a failed write instead.
    return err == ENOSYS || err == EXDEV || err == EINVAL || err == EOPNOTSUPP || err == EPERM;
}
#endif

// Serves one save: run() once, then cleanUp(). The counters and m_skipped start out empty and are
// not reset by run(), so a second run on the same object would add to the first one's totals.
class ArchiveWriter {
public:
    ArchiveWriter(std::vector<PathRecord> &list, const QString &archivePath, bool textureFormat, int version,
                  int zlibLevel, int lz4Mode, const ProgressHooks &hooks) :
            m_list(list),
            m_archivePath(archivePath), m_folder(QFileInfo(archivePath).absolutePath()), m_texture(textureFormat),
            m_version(version), m_zlibLevel(zlibLevel), m_lz4Mode(lz4Mode), m_hooks(hooks)
    {}

    int run();
    void cleanUp();
    const WriteDetail &detail() const { return m_detail; }

private:
    int fail(int code, const QString &file, const QString &reason);
    int failInFolder(int code, const QString &reason);
    int failWrite(const QFile &f);
    QString sourceOf(const PathRecord &rec) const
    {
        // Without a source path of its own, a record is read from its path bytes, taken as text in
        // the local 8-bit encoding.
        return rec.sourcePath.isEmpty() ? QString::fromLocal8Bit(rec.path) : rec.sourcePath;
    }
    // A linear search made in several loops over the list; it stays cheap because m_skipped holds
    // just the records that are the destination.
    bool skipped(size_t index) const { return std::find(m_skipped.begin(), m_skipped.end(), index) != m_skipped.end(); }
    bool findDestinationInList();
    int allocateBuffers();
    uint64_t outputNeed(uint64_t pieceSize) const;
    int createTempFiles();
    int writeEntries();
    int loadFile(uint64_t &size, bool &copied);
    // Each version looks at its own setting and ignores the other: version 3 with lz4Mode 1
    // compresses even when zlibLevel is 0.
    bool storesPieces() const { return m_version == 3 ? m_lz4Mode == 0 : m_zlibLevel == 0; }
    int compressPiece(ChunkPlan &piece);
    int writePiece(ChunkPlan &piece);
    int fixChunkOffsets();
    int appendData();
    int writeNameTable();
    int placeArchive();

    // The caller's list, written to as well as read. m_skipped holds positions in it, so it must
    // not be reordered or resized during the save.
    std::vector<PathRecord> &m_list;
    const QString m_archivePath;
    const QString m_folder;
    const bool m_texture;
    const int m_version;
    const int m_zlibLevel;
    const int m_lz4Mode;
    const ProgressHooks &m_hooks;

    // Private to this save; the archive temporary becomes the archive.
    PrivateTempFile m_archiveTemp;
    PrivateTempFile m_dataTemp;
    // Both point into the temporary files above and are null before createTempFiles() and after
    // cleanUp().
    QFile *m_archive = nullptr;
    QFile *m_data = nullptr;
    std::vector<size_t> m_skipped; // records that are the destination itself
    WorkBuffer m_in;
    WorkBuffer m_out;
    // The offset the next piece will get. It advances together with m_dataBytes, which starts at 0
    // and so gives the expected length of the data file.
    uint64_t m_dataOffset = 0;
    uint64_t m_dataBytes = 0;
    // Summed while the entries are written, so that writeNameTable can allocate its table in one
    // go.
    uint64_t m_nameBytes = 0;
    QString m_current; // the loose file being stored
    WriteDetail m_detail;
};

int ArchiveWriter::fail(int code, const QString &file, const QString &reason)
{
    m_detail.file = file;
    m_detail.reason = reason;
    return code;
}

int ArchiveWriter::failInFolder(int code, const QString &reason)
{
    // m_current is empty once the entries are done, so failures of the later steps name the folder
    // but no loose file.
    m_detail.folder = m_folder;
    m_detail.file = m_current;
    m_detail.reason = reason;
    return code;
}

// A write to one of the temporary files fell short: the folder the archive
// is being made in is where the space or the permission is missing.
int ArchiveWriter::failWrite(const QFile &f)
{
    // Failed seeks and reads within the temporary files are reported through here too.
    return failInFolder(writecode::kWriteError, f.errorString());
}

int ArchiveWriter::run()
{
    // The destination may be among the files when it is saved into the
    // folder it is made from; its old content is never archived.
    if (!findDestinationInList())
        return writecode::kOutOfMemory;
    // Has to follow the search for the destination, since the fallback that sizes the buffers
    // passes over the skipped records.
    int r = allocateBuffers();
    if (r != 1)
        return r;
    m_hooks.range(0, int(m_list.size()));
    m_hooks.value(0);
    if ((r = createTempFiles()) != 1)
        return r;

    const int headerSize = ba2::headerSize(uint32_t(m_version));
    // Skipped records get no entry and no name, so the count in the header must leave them out as
    // well.
    const uint64_t fileCount = m_list.size() - m_skipped.size();
    // Large enough for version 3, whose last field takes bytes 32 to 35; only headerSize bytes are
    // written. Bytes 16 to 23 stay zero until writeNameTable puts the table's offset there.
    uint8_t header[36] = {};
    ba2::writeU32(header, ba2::kMagic);
    ba2::writeU32(header + 4, uint32_t(m_version));
    ba2::writeU32(header + 8, m_texture ? ba2::kTypeTexture : ba2::kTypeGeneral);
    ba2::writeU32(header + 12, uint32_t(fileCount));
    if (m_version == 2 || m_version == 3)
        ba2::writeU64(header + 24, 1);
    if (m_version == 3)
        ba2::writeU32(header + 32, ba2::kCompressionLz4);
    if (m_archive->write(reinterpret_cast<const char *>(header), headerSize) != headerSize)
        return failWrite(*m_archive);

    // General entries have a fixed size, so their offsets are final at once;
    // texture offsets are counted from the data start and fixed up later.
    m_dataOffset = m_texture ? 0 : uint64_t(headerSize) + uint64_t(ba2::kGeneralRecordSize) * fileCount;

    if ((r = writeEntries()) != 1)
        return r;
    m_current.clear();
    // Must come before appendData: the archive file now ends right after the entries, and that
    // position is the data start the offsets are moved by.
    if (m_texture && (r = fixChunkOffsets()) != 1)
        return r;
    if ((r = appendData()) != 1)
        return r;
    if ((r = writeNameTable()) != 1)
        return r;
    if ((r = placeArchive()) != 1)
        return r;
    m_hooks.range(0, 100);
    m_hooks.value(100);
    return writecode::kComplete;
}

bool ArchiveWriter::findDestinationInList()
{
    const FileIdentity destination = FileIdentity::ofPath(m_archivePath);
    // Without a valid identity for the destination there is nothing to compare with, so no record
    // is left out.
    if (!destination.valid)
        return true;
    try {
        for (size_t i = 0; i < m_list.size(); ++i) {
            if (FileIdentity::ofPath(sourceOf(m_list[i])) == destination)
                m_skipped.push_back(i);
        }
    } catch (const std::bad_alloc &) {
        // Called for the detail it records; run() returns the matching code itself.
        fail(writecode::kOutOfMemory, QString(), QStringLiteral("the list of files to leave out could not be kept"));
        return false;
    }
    return true;
}

// Bytes of the output buffer a piece needs: LZ4's or zlib's bound; stored
// pieces need none.
uint64_t ArchiveWriter::outputNeed(uint64_t pieceSize) const
{
    // Zero has two meanings here: nothing to compress, or a piece over the compressor's limit.
    // compressPiece rules out the first before it asks, so there zero means too large.
    if (storesPieces())
        return 0;
    // The limit is tested before the cast, since LZ4 takes its sizes as int. A 3 GiB piece gives 0
    // instead of a negative length.
    if (m_version == 3)
        return pieceSize > uint64_t(LZ4_MAX_INPUT_SIZE) ? 0 : uint64_t(LZ4_compressBound(int(pieceSize)));
    return pieceSize > kMaxZlibPiece ? 0 : uint64_t(compressBound(uLong(pieceSize)));
}

int ArchiveWriter::allocateBuffers()
{
    if (m_in.allocate(kInitialBufferSize) && m_out.allocate(kInitialBufferSize))
        return 1;
    // Not that much memory: take what the largest file needs instead.
    m_in.release();
    // The first allocation may have succeeded and only the second failed, so both are released
    // before smaller ones are tried.
    m_out.release();
    uint64_t largest = 0;
    QString largestFile;
    for (size_t i = 0; i < m_list.size(); ++i) {
        if (skipped(i))
            continue;
        const QString source = sourceOf(m_list[i]);
        // Files that cannot be sized now fail with their own reason later.
        const uint64_t size = uint64_t(std::max<qint64>(QFileInfo(source).size(), 0));
        // Files over the limit do not count, because loadFile refuses them before it needs a
        // buffer.
        if (size > largest && size <= kMaxFileSize) {
            largest = size;
            largestFile = source;
        }
    }
    const uint64_t output = outputNeed(largest);
    if (!m_in.allocate(largest))
        return fail(writecode::kOutOfMemory, largestFile,
                    QStringLiteral("a buffer of %1 could not be allocated").arg(bytesText(largest)));
    // An output need of 0 skips this allocation; a piece that does need the buffer later has
    // compressPiece allocate it.
    if (output && !m_out.allocate(output))
        return fail(writecode::kOutOfMemory, largestFile,
                    QStringLiteral("a buffer of %1 could not be allocated").arg(bytesText(output)));
    return 1;
}

int ArchiveWriter::createTempFiles()
{
    if (!m_archiveTemp.create(m_folder))
        return failInFolder(writecode::kOpenError, m_archiveTemp.errorString());
    if (!m_dataTemp.create(m_folder))
        return failInFolder(writecode::kOpenError, m_dataTemp.errorString());
    m_archive = &m_archiveTemp.file();
    m_data = &m_dataTemp.file();
    return 1;
}

int ArchiveWriter::writeEntries()
{
    for (size_t i = 0; i < m_list.size(); ++i) {
        PathRecord &rec = m_list[i];
        m_hooks.value(int(i));
        // Asked once per record, before it is loaded, so a file that has been started is finished
        // first.
        if (m_hooks.wasCanceled())
            return writecode::kCancelled;
        if (skipped(i)) {
            // Clears a count the record may still carry from before, so fixChunkOffsets would find
            // no chunks to move for it.
            rec.chunkCount = 0;
            continue;
        }
        // Must be the same difference that writeNameTable uses for the name, or the table would
        // not fit its buffer.
        m_nameBytes += uint64_t(rec.length - rec.relStart);
        m_current = sourceOf(rec);

        uint64_t size = 0;
        bool copied = false;
        int r = loadFile(size, copied);
        if (r != 1)
            return r;

        ChunkPlan pieces[kMaxTextureChunks];
        int pieceCount = 1;
        DdsImport dds;
        if (m_texture) {
            r = importDdsTexture(m_in.data, size, dds);
            if (r != 1)
                return fail(r, m_current, dds.problem);
            pieceCount = dds.chunkCount;
            for (int c = 0; c < pieceCount; ++c)
                pieces[c] = dds.chunks[c];
            // Replaces the cube-map bit alone and keeps the record's other flags; the entry below
            // takes the bit from here.
            rec.flags = uint8_t((rec.flags & ~ba2::kTextureFlagCubeMap) | (dds.cubeMap ? ba2::kTextureFlagCubeMap : 0));
        } else {
            pieces[0].source = m_in.data;
            // The cast loses nothing, as loadFile has refused files over kMaxFileSize.
            pieces[0].unpackedSize = uint32_t(size);
        }

        if (copied) {
            // Already in the data file: only the offsets advance.
            pieces[0].offset = m_dataOffset;
            // Does for the copied file what writePiece does for others. Only a stored general file
            // comes this way, so there is one piece and its packedSize stays 0.
            m_dataOffset += size;
            m_dataBytes += size;
        } else {
            for (int c = 0; c < pieceCount; ++c) {
                // Each piece is written before the next is compressed, because they share the
                // output buffer and the next one overwrites it.
                if ((r = compressPiece(pieces[c])) != 1 || (r = writePiece(pieces[c])) != 1)
                    return r;
            }
        }

        // Sized for the largest number of chunks and zeroed for each record; only the first
        // entrySize bytes reach the file.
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
            // Taken before the entry is written, while the position is still its start. Adding the
            // head size gives the place of the first chunk record, which fixChunkOffsets returns
            // to.
            rec.chunkTablePos = uint64_t(m_archive->pos()) + ba2::kTextureHeadSize;
            rec.chunkCount = uint8_t(pieceCount);
        }
        if (m_archive->write(reinterpret_cast<const char *>(entry), entrySize) != entrySize)
            return failWrite(*m_archive);
    }
    return 1;
}

int ArchiveWriter::loadFile(uint64_t &size, bool &copied)
{
    copied = false;
    QFile in(m_current);
    if (!in.open(QIODevice::ReadOnly))
        return fail(writecode::kOpenError, m_current, in.errorString());
    const qint64 fileSize = in.size();
    if (fileSize < 0)
        return fail(writecode::kReadError, m_current, in.errorString());
    // A file of 4294967295 bytes still passes; one byte more does not fit the entry's 32-bit size.
    if (uint64_t(fileSize) > kMaxFileSize)
        return fail(writecode::kFileTooLarge, m_current, bytesText(uint64_t(fileSize)));
    size = uint64_t(fileSize);
#if defined(__linux__)
    // A general file that is stored goes from file to file in the kernel,
    // without passing through the input buffer.
    if (!m_texture && storesPieces() && size > 0) {
        // The kernel copy works on the file handle and knows nothing of bytes still held in
        // QFile's buffer, so those must be in the file first.
        if (!m_data->flush())
            return failWrite(*m_data);
        loff_t inPos = 0;
        // With offsets passed in, the call advances these variables and not the file's own
        // position; the seek after the loop catches up.
        loff_t outPos = m_data->pos();
        uint64_t done = 0;
        while (done < size) {
            // A 300 MiB file is asked for in steps of 128, 128 and 44 MiB. The kernel may copy
            // less than asked, so the loop counts what it really moved.
            const size_t want = size_t(size - done < kCopyBlockSize ? size - done : kCopyBlockSize);
            const ssize_t n = copy_file_range(in.handle(), &inPos, m_data->handle(), &outPos, want, 0);
            if (n > 0) {
                done += uint64_t(n);
                continue;
            }
            // The data file's position has not moved yet, so the ordinary path below starts at the
            // right place. errno is read before another call can change it.
            if (n < 0 && done == 0 && kernelCopyUnavailable(errno))
                break; // not possible here: read it as usual
            // End of file before its size: a short read; otherwise the
            // write failed.
            if (n == 0)
                return fail(writecode::kReadError, m_current,
                            QStringLiteral("the file ended after %1 of its %2").arg(done).arg(bytesText(size)));
            return failInFolder(writecode::kWriteError, qt_error_string(errno));
        }
        if (done == size) {
            if (!m_data->seek(outPos))
                return failWrite(*m_data);
            copied = true;
            return 1;
        }
    }
#endif
    if (size > m_in.capacity) {
        // Grow both buffers for the larger file; the output buffer is grown
        // again per piece if even that is not enough.
        m_out.release();
        // The output buffer was let go first to leave more memory for this one.
        if (!m_in.allocate(size))
            return fail(writecode::kOutOfMemory, m_current,
                        QStringLiteral("a buffer of %1 could not be allocated").arg(bytesText(size)));
        // The result is not tested: after a failure the capacity is 0 and compressPiece asks again
        // for just what its piece needs. A 600 MiB file asks for 900 MiB here.
        m_out.allocate(size + size / 2);
    }
    // An empty file comes this way too: zero bytes are read, which equals its size, and the load
    // succeeds.
    const qint64 n = in.read(reinterpret_cast<char *>(m_in.data), qint64(size));
    if (n != qint64(size))
        return fail(writecode::kReadError, m_current,
                    n < 0 ? in.errorString() : QStringLiteral("read %1 of its %2").arg(n).arg(bytesText(size)));
    return 1;
}

int ArchiveWriter::compressPiece(ChunkPlan &piece)
{
    // Set first so that the early returns below leave the piece marked as stored, which makes
    // writePiece take its bytes from the source.
    piece.packedSize = 0;
    piece.packed = nullptr;
    if (storesPieces())
        return 1;
    const uint32_t n = piece.unpackedSize;
    // An empty piece is stored even in a compressed archive, as qCompress
    // hands back no stream for it.
    if (n == 0 && m_version != 3)
        return 1;
    const uint64_t need = outputNeed(n);
    if (need == 0)
        return fail(m_version == 3 ? writecode::kLz4Error : writecode::kZlibError, m_current,
                    QStringLiteral("a piece of %1 is too large to compress").arg(bytesText(n)));
    // Growing the buffer discards its content, which is fine here because the previous piece is
    // already in the data file.
    if (need > m_out.capacity && !m_out.allocate(need))
        return fail(writecode::kOutOfMemory, m_current,
                    QStringLiteral("a buffer of %1 could not be allocated").arg(bytesText(need)));
    if (m_version == 3) {
        // LZ4 takes the capacity as int. The cap cannot cut into the need: the bound for LZ4's
        // largest input, 2113929216 bytes, is 2122219150, still below INT_MAX.
        const int capacity = m_out.capacity > uint64_t(INT_MAX) ? INT_MAX : int(m_out.capacity);
        const char *src = reinterpret_cast<const char *>(piece.source);
        char *dst = reinterpret_cast<char *>(m_out.data);
        const int packed = m_lz4Mode == 2 ? lz4CompressHighMemory(src, dst, int(n), capacity)
                                          : LZ4_compress_default(src, dst, int(n), capacity);
        if (packed <= 0)
            return fail(writecode::kLz4Error, m_current,
                        m_lz4Mode == 2 ? QStringLiteral("the compressor failed (it needs 1 GiB of memory per piece)")
                                       : QStringLiteral("the compressor failed"));
        piece.packedSize = uint32_t(packed);
        piece.packed = m_out.data;
        return 1;
    }
    // The zlib stream exactly as qCompress makes it, without the four-byte
    // size that qCompress puts in front of it.
    uLongf packed = uLongf(m_out.capacity);
    const int z = compress2(m_out.data, &packed, piece.source, uLong(n), m_zlibLevel);
    if (z == Z_MEM_ERROR)
        return fail(writecode::kOutOfMemory, m_current, QStringLiteral("zlib could not allocate its working memory"));
    if (z != Z_OK || packed == 0)
        return fail(writecode::kZlibError, m_current, QStringLiteral("zlib error %1").arg(z));
    // The stream is kept even when it is no smaller than the source; nothing here goes back to
    // storing the piece.
    piece.packedSize = uint32_t(packed);
    piece.packed = m_out.data;
    return 1;
}

int ArchiveWriter::writePiece(ChunkPlan &piece)
{
    // If the next offset is 0 and a 1000-byte piece was packed to 400, it gets offset 0 and the
    // following piece gets 400. An empty piece writes nothing and shares its offset with its
    // successor.
    piece.offset = m_dataOffset;
    const uint8_t *bytes = piece.packedSize ? piece.packed : piece.source;
    const qint64 count = piece.packedSize ? piece.packedSize : piece.unpackedSize;
    if (count > 0 && m_data->write(reinterpret_cast<const char *>(bytes), count) != count)
        return failWrite(*m_data);
    m_dataOffset += uint64_t(count);
    m_dataBytes += uint64_t(count);
    return 1;
}

int ArchiveWriter::fixChunkOffsets()
{
    // The end of the entries, where appendData will put the first data byte. With a base of 5000,
    // a chunk offset of 400 becomes 5400. The base is added to what the file holds, so this may
    // run only once per archive.
    const qint64 base = m_archive->pos();
    for (size_t i = 0; i < m_list.size(); ++i) {
        const PathRecord &rec = m_list[i];
        if (skipped(i))
            continue;
        for (int c = 0; c < rec.chunkCount; ++c) {
            const qint64 pos = qint64(rec.chunkTablePos) + qint64(c) * ba2::kChunkRecordSize;
            uint8_t field[8];
            if (!m_archive->seek(pos) || m_archive->read(reinterpret_cast<char *>(field), 8) != 8)
                return failWrite(*m_archive);
            ba2::writeU64(field, ba2::readU64(field) + uint64_t(base));
            // Reading the field moved the position past it, so a second seek is needed to
            // overwrite the same eight bytes.
            if (!m_archive->seek(pos) || m_archive->write(reinterpret_cast<const char *>(field), 8) != 8)
                return failWrite(*m_archive);
        }
    }
    // Back to the end of the entries, because appendData continues from the current position.
    return m_archive->seek(base) ? 1 : failWrite(*m_archive);
}

int ArchiveWriter::appendData()
{
    // Flushed so that the size below and the kernel copy both cover bytes that were still
    // buffered.
    if (!m_data->flush() || !m_data->seek(0))
        return failWrite(*m_data);
    const uint64_t total = uint64_t(m_data->size());
    // The offsets in the entries were counted from the bytes handed over, so a data file of
    // another length would not match them.
    if (total != m_dataBytes)
        return failInFolder(
            writecode::kWriteError,
            QStringLiteral("the data file holds %1 instead of %2").arg(total).arg(bytesText(m_dataBytes)));
    if (total == 0)
        return 1;
    uint64_t done = 0;
#if defined(__linux__)
    // Let the kernel move the data from file to file; fall back to the
    // block copy where it cannot.
    if (!m_archive->flush())
        return failWrite(*m_archive);
    {
        loff_t in = 0;
        // The kernel copy leaves QFile's position where it was, so the end is tracked here and set
        // by the seek after the loop; the name table is written from there.
        loff_t out = m_archive->pos();
        while (done < total) {
            const size_t want = size_t(total - done < kCopyBlockSize ? total - done : kCopyBlockSize);
            const ssize_t n = copy_file_range(m_data->handle(), &in, m_archive->handle(), &out, want, 0);
            if (n > 0) {
                done += uint64_t(n);
                continue;
            }
            if (n < 0 && done == 0 && kernelCopyUnavailable(errno))
                break;
            return failInFolder(writecode::kWriteError,
                                n < 0 ? qt_error_string(errno) : QStringLiteral("the data file ended early"));
        }
        if (done == total)
            return m_archive->seek(out) ? 1 : failWrite(*m_archive);
    }
#endif
    // The input buffer is no longer needed; use it for the copy when it is
    // big enough, else a block of its own.
    WorkBuffer own;
    uint8_t *block = m_in.data;
    // With 512 MiB of input buffer the block is 128 MiB. With 10 MiB, a total of 8 MiB still uses
    // that buffer, while a total of 50 MiB gets a block of 50 MiB of its own.
    uint64_t blockSize = m_in.capacity < kCopyBlockSize ? m_in.capacity : kCopyBlockSize;
    if (blockSize < kCopyBlockSize && blockSize < total) {
        const uint64_t want = kCopyBlockSize < total ? kCopyBlockSize : total;
        if (!own.allocate(want))
            return failInFolder(writecode::kOutOfMemory,
                                QStringLiteral("a buffer of %1 could not be allocated").arg(bytesText(want)));
        block = own.data;
        blockSize = own.capacity;
    }
    // When the kernel copy was refused, done is still 0 and neither file's position has moved, so
    // this loop copies from the first byte.
    while (done < total) {
        const qint64 n = qint64(total - done < blockSize ? total - done : blockSize);
        if (m_data->read(reinterpret_cast<char *>(block), n) != n)
            return failWrite(*m_data);
        if (m_archive->write(reinterpret_cast<const char *>(block), n) != n)
            return failWrite(*m_archive);
        done += uint64_t(n);
    }
    return 1;
}

int ArchiveWriter::writeNameTable()
{
    // The data has just been appended, so the current position is where the table will start.
    const qint64 tableOffset = m_archive->pos();
    const uint64_t fileCount = m_list.size() - m_skipped.size();
    // Two bytes of length go before each name: names of 10 and 12 bytes make a table of 26.
    const uint64_t tableSize = m_nameBytes + 2 * fileCount;
    WorkBuffer table;
    if (!table.allocate(tableSize))
        return failInFolder(writecode::kOutOfMemory,
                            QStringLiteral("the name table of %1 could not be allocated").arg(bytesText(tableSize)));
    uint8_t *p = table.data;
    // Goes through the list in the same order and with the same omissions as writeEntries, so the
    // nth name belongs to the nth entry.
    for (size_t i = 0; i < m_list.size(); ++i) {
        if (skipped(i))
            continue;
        const PathRecord &rec = m_list[i];
        // The part of the path before relStart is not stored: a length of 30 with relStart 8
        // leaves a name of 22 bytes. No terminator is added, since the length stands in front.
        const int n = rec.length - rec.relStart;
        ba2::writeU16(p, uint16_t(n));
        std::copy_n(reinterpret_cast<const uint8_t *>(rec.path.constData()) + rec.relStart, n, p + 2);
        p += 2 + n;
    }
    if (m_archive->write(reinterpret_cast<const char *>(table.data), qint64(tableSize)) != qint64(tableSize))
        return failWrite(*m_archive);
    uint8_t field[8];
    ba2::writeU64(field, uint64_t(tableOffset));
    // Fills the field the header left at zero. The position is then inside the header, so whatever
    // is appended to the archive has to be written before this.
    if (!m_archive->seek(16) || m_archive->write(reinterpret_cast<const char *>(field), 8) != 8)
        return failWrite(*m_archive);
    return 1;
}

// The finished archive goes to the disk, then over the destination, then
// the folder's new entry goes to the disk: a crash at any point leaves the
// old archive or the whole new one.
int ArchiveWriter::placeArchive()
{
    if (!m_archiveTemp.sync())
        return failInFolder(writecode::kWriteError, m_archiveTemp.errorString());
    if (!m_archiveTemp.commitTo(m_archivePath)) {
        // The commit can fail after the move has already happened. The two cases get different
        // codes, so the result tells whether the destination now holds the new archive.
        if (m_archiveTemp.placed())
            return fail(writecode::kWriteError, m_archivePath,
                        QStringLiteral("the archive is in place, but its folder could not be flushed to the disk: %1")
                            .arg(m_archiveTemp.errorString()));
        return fail(writecode::kReplaceError, m_archivePath, m_archiveTemp.errorString());
    }
    return 1;
}

void ArchiveWriter::cleanUp()
{
    m_in.release();
    m_out.release();
    // The temporary files close here and vanish unless one became the
    // archive; no other file is touched.
    m_archive = nullptr;
    // The pointers are cleared before the files they refer to are closed.
    m_data = nullptr;
    m_archiveTemp.close();
    m_dataTemp.close();
}

} // namespace

int writeArchive(std::vector<PathRecord> &list, const QString &archivePath, bool textureFormat, int version,
                 int zlibLevel, int lz4Mode, const ProgressHooks &hooks)
{
    // Returns before the hooks are used, so an empty list shows no result box and the caller has
    // only the code.
    if (list.empty())
        return writecode::kEmptyList;
    int result;
    WriteDetail detail;
    {
        ArchiveWriter writer(list, archivePath, textureFormat, version, zlibLevel, lz4Mode, hooks);
        result = writer.run();
        // Runs whatever the result was, and before the result box, so the buffers and temporary
        // files are not held while the box is shown.
        writer.cleanUp();
        // Copied out because the writer ends with this block; codes that are not negative go to
        // the box with an empty detail.
        if (result < 0)
            detail = writer.detail();
    }
    hooks.done();
    hooks.events();
    hooks.box(writeResultBox(result, detail));
    return result;
}

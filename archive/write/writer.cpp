#include "write/writer.h"

#include "format/ba2format.h"
#include "format/ba2records.h"
#include "write/ddsimport.h"
#include "codec/lz4highmem.h"
#include "system/savefile.h"
#include "system/workbuffers.h"
#include "system/writebehind.h"
#include "system/workpool.h"
#include "format/writeresult.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace {

constexpr uint64_t kMaxFileSize = 0xFFFFFFFFu; // sizes are 32-bit in the entries
// The largest piece handed to zlib in one call: its counts are 32-bit on
// some systems, and its bound of a larger piece would not fit them.
constexpr uint64_t kMaxZlibPiece = 0x7E000000;
// Large files are read in blocks of kBlockSize, and written and copied in
// blocks of kWriteBlockSize, with the keep-alive called between blocks.
// Writes are the smaller: when the disk falls behind, the system holds a
// writer back in proportion to what it writes in one call.
constexpr uint64_t kBlockSize = 16u << 20;
constexpr uint64_t kWriteBlockSize = 2u << 20;
// A stored file of at least this size is copied by a worker (beside
// workers), at most this many at a time: the disk and the memory bus set the
// pace of a copy, so more would only take the processor from this thread.
constexpr uint64_t kWorkerCopySize = kWriteBlockSize;
constexpr size_t kCopiesInFlight = 2;
// The calling thread waits on the workers in slices of this length and
// calls the keep-alive hook between them.
constexpr int kWaitSliceMs = 20;
// Jobs in flight (read, being compressed, or compressed and not yet
// written): so many per worker, so that the caller can read ahead while
// every worker is busy. A job is one piece, or a group of small pieces
// (up to kGroupBytes and kGroupPieces), so that handing a small file to a
// worker does not cost more than compressing it.
constexpr int kJobsPerWorker = 4;
constexpr uint64_t kGroupBytes = 1u << 20;
constexpr size_t kGroupPieces = 64;
// Where the system allows it, the disk is set to work on the archive's data
// each time this much more of it has been written, so that the flush at the
// end has little left to do.
constexpr uint64_t kWriteBehind = 8u << 20;

QString bytesText(uint64_t n)
{
    return QString::asprintf("%llu bytes", static_cast<unsigned long long>(n));
}

QString bufferFailure(uint64_t n)
{
    return QStringLiteral("a buffer of %1 could not be allocated").arg(bytesText(n));
}

#if defined(__linux__)
// copy_file_range cannot be used between these files: copy through memory.
bool kernelCopyUnavailable(int err)
{
    return err == ENOSYS || err == EXDEV || err == EINVAL || err == EOPNOTSUPP || err == EPERM;
}
#endif

// The machine's memory, for the budget of the high-memory compressor's
// working states (4 GiB where it cannot be asked).
uint64_t physicalMemory()
{
#if defined(__linux__)
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return uint64_t(pages) * uint64_t(pageSize);
#elif defined(_WIN32)
    MEMORYSTATUSEX status;
    status.dwLength = sizeof(status);
    if (GlobalMemoryStatusEx(&status))
        return uint64_t(status.ullTotalPhys);
#endif
    return uint64_t(4) << 30;
}

// How the pieces of this archive are compressed.
struct Codec {
    int version = 1;
    int zlibLevel = 0;
    int lz4Mode = 0;

    bool stores() const { return version == 3 ? lz4Mode == 0 : zlibLevel == 0; }

    // Bytes of output a piece needs: LZ4's or zlib's bound; 0 when the
    // piece is too large for the compressor (or is stored).
    uint64_t outputNeed(uint64_t pieceSize) const
    {
        if (stores())
            return 0;
        if (version == 3)
            return pieceSize > uint64_t(LZ4_MAX_INPUT_SIZE) ? 0 : uint64_t(LZ4_compressBound(int(pieceSize)));
        if (pieceSize == 0)
            return 0; // stored even in a compressed archive (below)
        return pieceSize > kMaxZlibPiece ? 0 : uint64_t(compressBound(uLong(pieceSize)));
    }
};

// One piece and what its compression gave.
struct Piece {
    ChunkPlan plan;
    WorkBuffer out;
    int code = 1;
    QString reason;
};

// Compresses piece.plan into piece.out on whichever thread runs it; touches
// nothing but the piece (and the budget). The working state of the
// high-memory compressor is taken from budget first; a piece that failed
// beside others is tried once more holding the whole budget, which is how it
// runs in a one-thread save.
void compressPiece(const Codec &codec, Piece &piece, MemoryBudget &budget)
{
    ChunkPlan &p = piece.plan;
    p.packedSize = 0;
    p.packed = nullptr;
    const uint32_t n = p.unpackedSize;
    // An empty piece is stored even in a compressed archive, as qCompress
    // hands back no stream for it.
    if (codec.stores() || (n == 0 && codec.version != 3))
        return;
    const uint64_t need = codec.outputNeed(n);
    if (need == 0 || piece.out.capacity < need) {
        piece.code = codec.version == 3 ? writecode::kLz4Error : writecode::kZlibError;
        piece.reason = QStringLiteral("a piece of %1 is too large to compress").arg(bytesText(n));
        return;
    }
    if (codec.version == 3) {
        const int capacity = piece.out.capacity > uint64_t(INT_MAX) ? INT_MAX : int(piece.out.capacity);
        const char *src = reinterpret_cast<const char *>(p.source);
        char *dst = reinterpret_cast<char *>(piece.out.data);
        int packed = 0;
        if (codec.lz4Mode == 2) {
            const uint64_t want = lz4HighMemoryWorkingSize(int(n));
            uint64_t taken = budget.take(want);
            packed = lz4CompressHighMemory(src, dst, int(n), capacity);
            budget.give(taken);
            if (packed <= 0 && taken < budget.total()) {
                taken = budget.take(budget.total());
                packed = lz4CompressHighMemory(src, dst, int(n), capacity);
                budget.give(taken);
            }
        } else {
            packed = LZ4_compress_default(src, dst, int(n), capacity);
        }
        if (packed <= 0) {
            piece.code = writecode::kLz4Error;
            piece.reason = codec.lz4Mode == 2
                               ? QStringLiteral("the compressor failed (it needs 1 GiB of memory per piece)")
                               : QStringLiteral("the compressor failed");
            return;
        }
        p.packedSize = uint32_t(packed);
        p.packed = piece.out.data;
        return;
    }
    // The zlib stream exactly as qCompress makes it, without the four-byte
    // size that qCompress puts in front of it.
    uLongf packed = uLongf(piece.out.capacity);
    int z = compress2(piece.out.data, &packed, p.source, uLong(n), codec.zlibLevel);
    if (z == Z_MEM_ERROR) {
        const uint64_t taken = budget.take(budget.total());
        packed = uLongf(piece.out.capacity);
        z = compress2(piece.out.data, &packed, p.source, uLong(n), codec.zlibLevel);
        budget.give(taken);
    }
    if (z == Z_MEM_ERROR) {
        piece.code = writecode::kOutOfMemory;
        piece.reason = QStringLiteral("zlib could not allocate its working memory");
        return;
    }
    if (z != Z_OK || packed == 0) {
        piece.code = writecode::kZlibError;
        piece.reason = QStringLiteral("zlib error %1").arg(z);
        return;
    }
    p.packedSize = uint32_t(packed);
    p.packed = piece.out.data;
}

// What a copy on a worker gave: a read failure concerns the file, a write
// failure the folder the archive is made in.
struct CopyResult {
    int code = 1;
    QString reason;
    bool inFolder = false;
};

#if defined(__linux__)
// Copies count bytes of the file in from offset from to offset at of the
// file out: in the kernel where it can, else through a block of its own.
// Positioned reads and writes only, and nothing else touched, so that it
// can run on a worker beside other copies into the same archive.
// afterBlock, when given, is called with the end of what has been copied
// after each block of at most kWriteBlockSize.
void copyAt(int out, int in, uint64_t from, uint64_t count, uint64_t at, CopyResult &result,
            const std::function<void(uint64_t copiedTo)> &afterBlock = {})
{
    bool kernel = true;
    std::unique_ptr<uint8_t[]> block;
    uint64_t done = 0;
    while (done < count) {
        const size_t want = size_t(std::min(count - done, kWriteBlockSize));
        ssize_t n;
        if (kernel) {
            loff_t inPos = loff_t(from + done);
            loff_t outPos = loff_t(at + done);
            n = copy_file_range(in, &inPos, out, &outPos, want, 0);
            if (n < 0 && done == 0 && kernelCopyUnavailable(errno)) {
                kernel = false; // not possible here: copy through memory
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result = {writecode::kWriteError, qt_error_string(errno), true};
                return;
            }
        } else {
            if (!block)
                block.reset(new (std::nothrow) uint8_t[kWriteBlockSize]);
            if (!block) {
                result = {writecode::kOutOfMemory, bufferFailure(kWriteBlockSize), false};
                return;
            }
            n = pread(in, block.get(), want, off_t(from + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result = {writecode::kReadError, qt_error_string(errno), false};
                return;
            }
            for (ssize_t put = 0; put < n;) {
                const ssize_t w = pwrite(out, block.get() + put, size_t(n - put), off_t(at + done + uint64_t(put)));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0) {
                    result = {writecode::kWriteError,
                              w < 0 ? qt_error_string(errno) : QStringLiteral("nothing could be written"), true};
                    return;
                }
                put += w;
            }
        }
        // End of file before its size: a short read.
        if (n == 0) {
            result = {writecode::kReadError,
                      QStringLiteral("the file ended after %1 of its %2").arg(from + done).arg(bytesText(from + count)),
                      false};
            return;
        }
        done += uint64_t(n);
        if (afterBlock)
            afterBlock(at + done);
    }
}
#endif

// One loose file on its way into the archive: its bytes, its pieces and
// where its entry goes.
struct FileWork {
    size_t index = 0;
    QString source;
    WorkBuffer in;
    // A stored file that a worker copies: the open file and what came of it.
    std::unique_ptr<QFile> file;
    CopyResult copy;
    bool copied = false;
    uint64_t copyEnd = 0; // where its data ends in the archive
    DdsImport dds; // texture archives
    int pieceCount = 1;
    Piece pieces[kMaxTextureChunks];
    int written = 0; // pieces already in the archive
    uint64_t entryPos = 0;
    uint64_t size = 0; // of the file
    uint64_t reserved = 0; // bytes counted against the in-flight limit
};

class ArchiveWriter {
public:
    ArchiveWriter(std::vector<PathRecord> &list, const QString &archivePath, const WriteOptions &options,
                  const ProgressHooks &hooks) :
            m_list(list),
            m_archivePath(archivePath), m_folder(QFileInfo(archivePath).absolutePath()),
            m_texture(options.textureFormat), m_version(options.version),
            m_codec{options.version, options.zlibLevel, options.lz4Mode}, m_options(options), m_hooks(hooks),
            m_stateBudget(std::max<uint64_t>(physicalMemory() / 2, kLz4HighMemoryStateSize)),
            m_pool(OrderedPool::workersFor(options.jobs))
    {
        m_maxJobs = size_t(std::max(1, m_pool.workers()) * kJobsPerWorker);
        m_inputs.setBetween([this] { m_hooks.stayResponsive(); });
        m_outputs.setBetween([this] { m_hooks.stayResponsive(); });
    }

    int run();
    void cleanUp();
    const WriteDetail &detail() const { return m_detail; }
    const WriteSummary &summary() const { return m_summary; }

private:
    int fail(int code, const QString &file, const QString &reason);
    int failInFolder(int code, const QString &reason);
#if !defined(__linux__)
    int failWrite(const QFile &f);
#endif
    int afterDrain(int code);
    bool skipped(size_t index) const
    {
        return !m_skipped.empty() && m_skipped[index];
    }
    int findDestinationInList();
    int planTextures();
    int createTempFile();
    int writeFiles();
    int openFile(QFile &in, const QString &source, uint64_t &size);
    int readInto(QFile &in, uint8_t *to, uint64_t count, const QString &source);
    int checkPlan(FileWork &work, const uint8_t *header, uint64_t headerBytes, uint64_t size);
    int storeFile(std::unique_ptr<FileWork> work);
    int queueFile(std::unique_ptr<FileWork> work);
    int takeBuffer(BufferStock &stock, uint64_t size, WorkBuffer &out, const QString &source);
    void queuePiece(Piece *piece);
    void submitGroup();
    int retireOldest(bool mayCancel);
    int writeOldest();
    int writeFinished(); // writes, oldest first, every job that has finished already
    int writeFrontPiece();
    int drain(bool mayCancel);
    void stopWorkers();
    int writeOut(const uint8_t *bytes, uint64_t count, uint64_t at);
    int writeBytes(const uint8_t *bytes, uint64_t count);
    void writeBehind(uint64_t end);
    int copyRange(QFile &in, uint64_t from, uint64_t count, const QString &source);
    void recordEntry(FileWork &work);
    int writeNameTable();
    int writeTables(uint64_t nameTableOffset);
    int placeArchive();
    void releaseBuffers();

    std::vector<PathRecord> &m_list;
    const QString m_archivePath;
    const QString m_folder;
    const bool m_texture;
    const int m_version;
    const Codec m_codec;
    const WriteOptions m_options;
    const ProgressHooks &m_hooks;
    WriteSummary m_summary;

    // Private to this save; it becomes the archive.
    PrivateTempFile m_archiveTemp;
    QFile *m_archive = nullptr;
    WriteBehind m_writeBehind; // stops before the file closes
    std::vector<bool> m_skipped; // records that are the destination itself
    uint64_t m_fileCount = 0;
    std::vector<DdsImport> m_plans; // texture archives: each record's plan from its header
    std::vector<uint8_t> m_tables; // the header and the entry table, filled as the data is written
    uint64_t m_entryPos = 0; // where the next file's entry goes
    uint64_t m_dataOffset = 0; // where the next data byte goes
    uint64_t m_writtenBehind = 0; // the data before this is on its way to the disk
    uint64_t m_nameBytes = 0;
    WriteDetail m_detail;

    // Kept apart, so that an output buffer (touched only as far as the
    // compressed bytes go) never serves as an input (touched all over).
    BufferStock m_inputs;
    BufferStock m_outputs;
    uint64_t m_maxInput = 0;
    uint64_t m_maxOutput = 0;
    WorkBuffer m_block; // for copies through memory
    std::deque<std::unique_ptr<FileWork>> m_flight; // files with pieces in the pool, oldest first
    std::vector<Piece *> m_group; // small pieces not yet handed to the pool
    uint64_t m_groupBytes = 0;
    std::deque<size_t> m_jobs; // pieces of each job in the pool, oldest first
    uint64_t m_flightBytes = 0;
    uint64_t m_maxNeed = 0;
    size_t m_maxJobs = 1;
    MemoryBudget m_stateBudget;
    // Last, so that it goes first: no job outlives the buffers it works on.
    OrderedPool m_pool;
};

int ArchiveWriter::fail(int code, const QString &file, const QString &reason)
{
    m_detail.file = file;
    m_detail.reason = reason;
    return code;
}

int ArchiveWriter::failInFolder(int code, const QString &reason)
{
    m_detail.folder = m_folder;
    m_detail.reason = reason;
    return code;
}

#if !defined(__linux__)
// A write to the temporary file fell short: the folder the archive is being
// made in is where the space or the permission is missing.
int ArchiveWriter::failWrite(const QFile &f)
{
    return failInFolder(writecode::kWriteError, f.errorString());
}
#endif

// A file failed on the calling thread (code and m_detail say how) while
// earlier files may still be in flight: those come first, as they do when
// one thread writes them, and their own failure is the one reported.
int ArchiveWriter::afterDrain(int code)
{
    const WriteDetail detail = m_detail;
    const int r = drain(true);
    if (r != 1)
        return r;
    m_detail = detail;
    return code;
}

int ArchiveWriter::run()
{
    m_hooks.range(0, int(m_list.size()));
    m_hooks.value(0);
    int r;
    if (m_options.shareData || m_options.storeIncompressible)
        return fail(writecode::kSettingNotSupported, QString(),
                    m_options.shareData ? QStringLiteral("shared data is not available yet")
                                        : QStringLiteral("storing files by their kind is not available yet"));
    // The destination may be among the files when it is saved into the
    // folder it is made from; its old content is never archived.
    if ((r = findDestinationInList()) != 1)
        return r;
    if ((r = createTempFile()) != 1)
        return r;
    if (m_texture && (r = planTextures()) != 1)
        return r;

    // The space of the header and the entry table, then the data at its
    // final offsets right behind it.
    uint64_t tableSize = uint64_t(ba2::headerSize(uint32_t(m_version)));
    for (size_t i = 0; i < m_list.size(); ++i) {
        if (skipped(i))
            continue;
        tableSize += m_texture ? uint64_t(ba2::kTextureHeadSize + m_plans[i].chunkCount * ba2::kChunkRecordSize)
                               : uint64_t(ba2::kGeneralRecordSize);
    }
    try {
        m_tables.assign(size_t(tableSize), 0);
    } catch (const std::bad_alloc &) {
        return failInFolder(writecode::kOutOfMemory,
                            QStringLiteral("the entry table of %1 could not be allocated").arg(bytesText(tableSize)));
    }
    m_entryPos = uint64_t(ba2::headerSize(uint32_t(m_version)));
    m_dataOffset = tableSize;
    m_writtenBehind = (tableSize + kWriteBehind - 1) / kWriteBehind * kWriteBehind;
    // Only beside workers: a one-thread save does its work in one thread.
    if (m_pool.workers() > 0)
        m_writeBehind.start(m_archive->handle());

    if ((r = writeFiles()) != 1)
        return r;
    const uint64_t nameTableOffset = m_dataOffset;
    if ((r = writeNameTable()) != 1)
        return r;
    if ((r = writeTables(nameTableOffset)) != 1)
        return r;
    if ((r = placeArchive()) != 1)
        return r;
    m_summary.archiveBytes = m_dataOffset;
    // Before the progress ends: giving the memory back takes a moment.
    releaseBuffers();
    m_hooks.range(0, 100);
    m_hooks.value(100);
    return writecode::kComplete;
}

int ArchiveWriter::findDestinationInList()
{
    const FileIdentity destination = FileIdentity::ofPath(m_archivePath);
    try {
        if (destination.valid) {
            m_skipped.assign(m_list.size(), false);
            for (size_t i = 0; i < m_list.size(); ++i) {
                m_hooks.stayResponsive();
                if (FileIdentity::ofPath(m_list[i].sourceFile()) == destination)
                    m_skipped[i] = true;
            }
        }
        if (m_texture)
            m_plans.resize(m_list.size());
    } catch (const std::bad_alloc &) {
        return fail(writecode::kOutOfMemory, QString(),
                    QStringLiteral("the list of files to leave out could not be kept"));
    }
    m_fileCount = uint64_t(m_list.size()) - uint64_t(std::count(m_skipped.begin(), m_skipped.end(), true));
    m_summary.filesLeftOut = uint64_t(m_list.size()) - m_fileCount;
    return 1;
}

// The first pass of a texture archive: every file's header, for the size
// of its entry. A file that cannot be opened or is not a texture the
// archive can hold ends the save here, as it would when its turn came.
int ArchiveWriter::planTextures()
{
    uint8_t header[kDdsHeaderReadSize];
    for (size_t i = 0; i < m_list.size(); ++i) {
        m_hooks.stayResponsive();
        if (m_hooks.wasCanceled())
            return writecode::kCancelled;
        if (skipped(i))
            continue;
        const QString source = m_list[i].sourceFile();
        QFile in(source);
        uint64_t size = 0;
        int r = openFile(in, source, size);
        if (r != 1)
            return r;
        const uint64_t want = std::min<uint64_t>(size, kDdsHeaderReadSize);
        if ((r = readInto(in, header, want, source)) != 1)
            return r;
        DdsImport &plan = m_plans[i];
        r = planDdsTexture(header, want, size, plan);
        if (r != 1)
            return fail(r, source, plan.problem);
    }
    return 1;
}

int ArchiveWriter::createTempFile()
{
    if (!m_archiveTemp.create(m_folder))
        return failInFolder(writecode::kOpenError, m_archiveTemp.errorString());
    m_archive = &m_archiveTemp.file();
    return 1;
}

int ArchiveWriter::openFile(QFile &in, const QString &source, uint64_t &size)
{
    if (!in.open(QIODevice::ReadOnly))
        return fail(writecode::kOpenError, source, in.errorString());
    const qint64 fileSize = in.size();
    if (fileSize < 0)
        return fail(writecode::kReadError, source, in.errorString());
    if (uint64_t(fileSize) > kMaxFileSize)
        return fail(writecode::kFileTooLarge, source, bytesText(uint64_t(fileSize)));
    size = uint64_t(fileSize);
    return 1;
}

// Reads count bytes from the file's current position, in blocks.
int ArchiveWriter::readInto(QFile &in, uint8_t *to, uint64_t count, const QString &source)
{
    uint64_t done = 0;
    while (done < count) {
        const qint64 want = qint64(std::min(count - done, kBlockSize));
        const qint64 n = in.read(reinterpret_cast<char *>(to + done), want);
        if (n < 0)
            return fail(writecode::kReadError, source, in.errorString());
        done += uint64_t(n);
        if (n < want)
            return fail(writecode::kReadError, source,
                        QStringLiteral("read %1 of its %2").arg(done).arg(bytesText(count)));
        m_hooks.stayResponsive();
    }
    return 1;
}

// The header read now must give the plan the first pass sized the entry
// for; then work.dds holds it.
int ArchiveWriter::checkPlan(FileWork &work, const uint8_t *header, uint64_t headerBytes, uint64_t size)
{
    const int r = planDdsTexture(header, headerBytes, size, work.dds);
    if (r != 1)
        return fail(r, work.source, work.dds.problem);
    if (!work.dds.samePlan(m_plans[work.index]))
        return fail(writecode::kDdsFileError, work.source,
                    QStringLiteral("the file changed while the archive was being written"));
    return 1;
}

int ArchiveWriter::writeFiles()
{
    for (size_t i = 0; i < m_list.size(); ++i) {
        PathRecord &rec = m_list[i];
        m_hooks.value(int(i));
        m_hooks.stayResponsive();
        if (m_hooks.wasCanceled())
            return writecode::kCancelled;
        if (skipped(i)) {
            rec.chunkCount = 0;
            continue;
        }
        m_nameBytes += uint64_t(rec.length - rec.relStart);
        std::unique_ptr<FileWork> work;
        try {
            work = std::make_unique<FileWork>();
            work->source = rec.sourceFile();
        } catch (const std::bad_alloc &) {
            return afterDrain(fail(writecode::kOutOfMemory, rec.sourceFile(), QStringLiteral("out of memory")));
        }
        work->index = i;
        work->entryPos = m_entryPos;
        m_entryPos += m_texture ? uint64_t(ba2::kTextureHeadSize + m_plans[i].chunkCount * ba2::kChunkRecordSize)
                                : uint64_t(ba2::kGeneralRecordSize);
        int r = m_codec.stores() ? storeFile(std::move(work)) : queueFile(std::move(work));
        if (r != 1)
            return r;
    }
    return drain(true);
}

// A stored archive: the file's bytes go straight from the file to the
// archive (through the kernel where it can). Beside workers a worker copies
// a large file to its place while this thread goes on with the next files,
// so that a disk that holds a copy back never holds the window back; small
// ones are copied here, to their own place, at once.
int ArchiveWriter::storeFile(std::unique_ptr<FileWork> owned)
{
    FileWork &work = *owned;
    int r;
    while (m_jobs.size() >= kCopiesInFlight) {
        if ((r = retireOldest(true)) != 1)
            return r;
    }
    try {
        work.file = std::make_unique<QFile>(work.source);
    } catch (const std::bad_alloc &) {
        return afterDrain(fail(writecode::kOutOfMemory, work.source, QStringLiteral("out of memory")));
    }
    QFile &in = *work.file;
    uint64_t size = 0;
    if ((r = openFile(in, work.source, size)) != 1)
        return afterDrain(r);
    work.size = size;
    uint64_t from = 0;
    uint64_t count = size;
    if (m_texture) {
        uint8_t header[kDdsHeaderReadSize];
        const uint64_t want = std::min<uint64_t>(size, kDdsHeaderReadSize);
        if ((r = readInto(in, header, want, work.source)) != 1 || (r = checkPlan(work, header, want, size)) != 1)
            return afterDrain(r);
        work.pieceCount = work.dds.chunkCount;
        for (int c = 0; c < work.pieceCount; ++c)
            work.pieces[c].plan = work.dds.chunks[c];
        from = work.dds.dataStart;
        count = work.dds.dataSize;
    } else {
        work.pieces[0].plan.unpackedSize = uint32_t(size);
    }
    // The pieces are back to back in the file and in the archive.
    uint64_t offset = m_dataOffset;
    for (int c = 0; c < work.pieceCount; ++c) {
        work.pieces[c].plan.offset = offset;
        offset += work.pieces[c].plan.unpackedSize;
    }
#if defined(__linux__)
    if (m_pool.workers() > 0 && count >= kWorkerCopySize) {
        const uint64_t at = m_dataOffset;
        m_dataOffset += count;
        work.copied = true;
        work.copyEnd = m_dataOffset;
        try {
            m_flight.push_back(std::move(owned));
            m_jobs.push_back(1);
            const int out = m_archive->handle();
            const int fd = in.handle();
            CopyResult *result = &work.copy;
            m_pool.submit([out, fd, from, count, at, result] { copyAt(out, fd, from, count, at, *result); });
        } catch (const std::bad_alloc &) {
            stopWorkers();
            return fail(writecode::kOutOfMemory, work.source, QStringLiteral("the work queue could not grow"));
        }
        return writeFinished();
    }
#endif
    if ((r = copyRange(in, from, count, work.source)) != 1)
        return afterDrain(r);
    recordEntry(work);
    return 1;
}

// A compressed archive: the file is read here, its pieces go to the pool,
// and finished pieces are written (in list order) as room is needed.
int ArchiveWriter::queueFile(std::unique_ptr<FileWork> owned)
{
    FileWork &work = *owned;
    QFile in(work.source);
    uint64_t size = 0;
    int r = openFile(in, work.source, size);
    if (r != 1)
        return afterDrain(r);
    work.size = size;
    // The bytes to read: the whole file, or a texture's header and pixel data.
    uint64_t readSize = size;
    const DdsImport *plan = m_texture ? &m_plans[work.index] : nullptr;
    if (plan) {
        work.pieceCount = plan->chunkCount;
        readSize = std::min(size, std::max<uint64_t>(kDdsHeaderReadSize, plan->dataStart + plan->dataSize));
    }
    uint64_t outputs = 0;
    for (int c = 0; c < work.pieceCount; ++c)
        outputs += m_codec.outputNeed(plan ? plan->chunks[c].unpackedSize : size);
    const uint64_t need = readSize + outputs;

    // Room in flight: finished pieces are written until this file fits.
    // What is in flight and what is kept for later files stays within what
    // every worker holding the largest file so far would take.
    const uint64_t workers = uint64_t(std::max(1, m_pool.workers()));
    m_maxNeed = std::max(m_maxNeed, need);
    m_maxInput = std::max(m_maxInput, readSize);
    m_maxOutput = std::max(m_maxOutput, outputs);
    const uint64_t limit = workers * m_maxNeed;
    m_inputs.setLimit(workers * m_maxInput, m_pool.workers() > 0);
    m_outputs.setLimit(workers * m_maxOutput, m_pool.workers() > 0);
    while (!m_flight.empty() && (m_jobs.size() >= m_maxJobs || m_flightBytes + need > limit)) {
        if ((r = retireOldest(true)) != 1)
            return r;
    }

    // Every buffer first: room is made among the kept ones before any page
    // of the new ones is touched.
    if ((r = takeBuffer(m_inputs, readSize, work.in, work.source)) != 1)
        return r;
    for (int c = 0; c < work.pieceCount; ++c) {
        const uint64_t out = m_codec.outputNeed(plan ? plan->chunks[c].unpackedSize : size);
        if (out && (r = takeBuffer(m_outputs, out, work.pieces[c].out, work.source)) != 1)
            return r;
    }
    if ((r = readInto(in, work.in.data, readSize, work.source)) != 1)
        return afterDrain(r);
    in.close();
    if (plan) {
        if ((r = checkPlan(work, work.in.data, readSize, size)) != 1)
            return afterDrain(r);
        const uint8_t *data = work.in.data + work.dds.dataStart;
        for (int c = 0; c < work.pieceCount; ++c) {
            work.pieces[c].plan = work.dds.chunks[c];
            work.pieces[c].plan.source = data;
            data += work.dds.chunks[c].unpackedSize;
        }
    } else {
        work.pieces[0].plan.source = work.in.data;
        work.pieces[0].plan.unpackedSize = uint32_t(size);
    }
    work.reserved = need;
    m_flightBytes += need;
    try {
        m_flight.push_back(std::move(owned));
        for (int c = 0; c < work.pieceCount; ++c)
            queuePiece(&work.pieces[c]);
    } catch (const std::bad_alloc &) {
        // The pool cannot take the pieces: leave nothing half queued.
        stopWorkers();
        return fail(writecode::kOutOfMemory, work.source, QStringLiteral("the work queue could not grow"));
    }
    return writeFinished();
}

// A large piece is a job of its own; small ones join the open group. With
// no worker every piece is compressed at once, then written, file by file.
void ArchiveWriter::queuePiece(Piece *piece)
{
    const uint64_t size = piece->plan.unpackedSize;
    if (size >= kGroupBytes || m_pool.workers() == 0)
        submitGroup();
    m_group.push_back(piece);
    m_groupBytes += size;
    if (m_groupBytes >= kGroupBytes || m_group.size() >= kGroupPieces || m_pool.workers() == 0)
        submitGroup();
}

void ArchiveWriter::submitGroup()
{
    if (m_group.empty())
        return;
    const Codec codec = m_codec;
    MemoryBudget *budget = &m_stateBudget;
    std::vector<Piece *> group = m_group;
    m_jobs.push_back(group.size());
    m_group.clear();
    m_groupBytes = 0;
    m_pool.submit([codec, group, budget] {
        for (Piece *piece : group)
            compressPiece(codec, *piece, *budget);
    });
}

// A buffer for the file being queued. When memory runs short, what is in
// flight is written out and the kept buffers freed before trying again:
// the file then has the memory a one-thread save would give it.
int ArchiveWriter::takeBuffer(BufferStock &stock, uint64_t size, WorkBuffer &out, const QString &source)
{
    if (stock.take(size, out))
        return 1;
    const int r = drain(true);
    if (r != 1)
        return r;
    releaseBuffers();
    if (stock.take(size, out))
        return 1;
    return fail(writecode::kOutOfMemory, source, bufferFailure(size));
}

// Takes the oldest job back from the pool, waiting in slices with the
// keep-alive (and Cancel when mayCancel), and writes its pieces.
int ArchiveWriter::retireOldest(bool mayCancel)
{
    // The open group goes too: the workers keep busy while this thread
    // waits, and the oldest pieces may be in it.
    submitGroup();
    while (!m_pool.waitOldest(kWaitSliceMs)) {
        m_hooks.stayResponsive();
        if (mayCancel && m_hooks.wasCanceled())
            return writecode::kCancelled;
    }
    return writeOldest();
}

// Writes the pieces of the oldest job, which the pool has just handed back.
int ArchiveWriter::writeFinished()
{
    while (!m_jobs.empty() && m_pool.waitOldest(0)) {
        const int r = writeOldest();
        if (r != 1)
            return r;
    }
    return 1;
}

int ArchiveWriter::writeOldest()
{
    const size_t pieces = m_jobs.front();
    m_jobs.pop_front();
    for (size_t k = 0; k < pieces; ++k) {
        const int r = writeFrontPiece();
        if (r != 1)
            return r;
    }
    return 1;
}

// Writes the next piece of the oldest file in flight.
int ArchiveWriter::writeFrontPiece()
{
    FileWork &work = *m_flight.front();
    if (work.copied) {
        // A worker has put the data in place already.
        if (work.copy.code != 1)
            return work.copy.inFolder ? failInFolder(work.copy.code, work.copy.reason)
                                      : fail(work.copy.code, work.source, work.copy.reason);
        recordEntry(work);
        writeBehind(work.copyEnd);
        m_flight.pop_front();
        return 1;
    }
    Piece &piece = work.pieces[work.written];
    if (piece.code != 1)
        return fail(piece.code, work.source, piece.reason);
    ChunkPlan &p = piece.plan;
    p.offset = m_dataOffset;
    const int r = p.packedSize ? writeBytes(p.packed, p.packedSize) : writeBytes(p.source, p.unpackedSize);
    if (r != 1)
        return r;
    m_outputs.give(piece.out);
    if (++work.written == work.pieceCount) {
        recordEntry(work);
        m_inputs.give(work.in);
        m_flightBytes -= work.reserved;
        m_flight.pop_front();
    }
    return 1;
}

int ArchiveWriter::drain(bool mayCancel)
{
    while (!m_flight.empty()) {
        const int r = retireOldest(mayCancel);
        if (r != 1)
            return r;
    }
    return 1;
}

// Lets the running jobs end (keeping the window alive meanwhile) and drops
// the others; afterwards no worker touches a buffer of this save.
void ArchiveWriter::stopWorkers()
{
    m_pool.dropQueued();
    while (m_pool.inFlight() > 0) {
        if (!m_pool.waitOldest(kWaitSliceMs))
            m_hooks.stayResponsive();
    }
    m_jobs.clear();
    m_group.clear();
    m_groupBytes = 0;
    while (!m_flight.empty()) {
        m_flight.pop_back();
        m_hooks.stayResponsive();
    }
    m_flightBytes = 0;
}

// Writes bytes at the archive's position, in blocks.
int ArchiveWriter::writeOut(const uint8_t *bytes, uint64_t count, uint64_t at)
{
#if !defined(__linux__)
    if (!m_archive->seek(qint64(at)))
        return failWrite(*m_archive);
#endif
    uint64_t done = 0;
    while (done < count) {
        const uint64_t n = std::min(count - done, kWriteBlockSize);
#if defined(__linux__)
        // Straight into the file, without a copy into Qt's write buffer.
        const ssize_t w = pwrite(m_archive->handle(), bytes + done, size_t(n), off_t(at + done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return failInFolder(writecode::kWriteError,
                                w < 0 ? qt_error_string(errno) : QStringLiteral("nothing could be written"));
        done += uint64_t(w);
#else
        if (m_archive->write(reinterpret_cast<const char *>(bytes + done), qint64(n)) != qint64(n))
            return failWrite(*m_archive);
        done += n;
#endif
        m_hooks.stayResponsive();
    }
    return 1;
}

// Appends bytes to the data.
int ArchiveWriter::writeBytes(const uint8_t *bytes, uint64_t count)
{
    const int r = writeOut(bytes, count, m_dataOffset);
    if (r != 1)
        return r;
    m_dataOffset += count;
    writeBehind(m_dataOffset);
    return 1;
}

// Hands the data before end to the disk in whole ranges of kWriteBehind,
// so that no range ends in a page that is still being filled.
void ArchiveWriter::writeBehind(uint64_t end)
{
    if (!m_writeBehind.running() || end < m_writtenBehind + kWriteBehind)
        return;
    try {
        for (; m_writtenBehind + kWriteBehind <= end; m_writtenBehind += kWriteBehind)
            m_writeBehind.add(m_writtenBehind, m_writtenBehind + kWriteBehind);
    } catch (const std::bad_alloc &) {
        // The flush at the end does the rest.
    }
}

// Appends count bytes of the file from offset from to the data.
int ArchiveWriter::copyRange(QFile &in, uint64_t from, uint64_t count, const QString &source)
{
    if (count == 0)
        return 1;
#if defined(__linux__)
    // From file to file in the kernel where it can, as a worker's copy does.
    CopyResult copied;
    copyAt(m_archive->handle(), in.handle(), from, count, m_dataOffset, copied, [this](uint64_t copiedTo) {
        writeBehind(copiedTo);
        m_hooks.stayResponsive();
    });
    if (copied.code != 1)
        return copied.inFolder ? failInFolder(copied.code, copied.reason) : fail(copied.code, source, copied.reason);
    m_dataOffset += count;
    return 1;
#else
    uint64_t done = 0;
    if (!m_block.data && !m_block.allocate(kBlockSize))
        return fail(writecode::kOutOfMemory, source, bufferFailure(kBlockSize));
    if (!in.seek(qint64(from)))
        return fail(writecode::kReadError, source, in.errorString());
    while (done < count) {
        const uint64_t n = std::min(count - done, kBlockSize);
        int r = readInto(in, m_block.data, n, source);
        if (r != 1)
            return r;
        if ((r = writeBytes(m_block.data, n)) != 1)
            return r;
        done += n;
    }
    return 1;
#endif
}

// The file's entry, once its pieces are written, and the record's scratch
// fields. Entries follow each other in list order from the end of the
// header.
void ArchiveWriter::recordEntry(FileWork &work)
{
    PathRecord &rec = m_list[work.index];
    uint8_t *e = m_tables.data() + work.entryPos;
    ++m_summary.filesWritten;
    m_summary.sourceBytes += work.size;
    if (!m_texture) {
        const ChunkPlan &p = work.pieces[0].plan;
        ba2::GeneralRecord g;
        g.nameHash = rec.nameHash;
        g.extension = rec.extension;
        g.dirHash = rec.dirHash;
        g.offset = p.offset;
        g.packedSize = p.packedSize;
        g.unpackedSize = p.unpackedSize;
        ba2::writeGeneralRecord(g, e);
        return;
    }
    const DdsImport &dds = work.dds;
    rec.flags = uint8_t((rec.flags & ~ba2::kTextureFlagCubeMap) | (dds.cubeMap ? ba2::kTextureFlagCubeMap : 0));
    ba2::TextureRecordHead t;
    t.nameHash = rec.nameHash;
    t.extension = rec.extension;
    t.dirHash = rec.dirHash;
    t.chunkCount = uint8_t(work.pieceCount);
    t.height = dds.height;
    t.width = dds.width;
    t.mipCount = dds.mipCount;
    t.dxgiFormat = dds.dxgiFormat;
    t.textureFlags = uint16_t(ba2::kTextureFlagsWritten | (rec.flags & ba2::kTextureFlagCubeMap));
    ba2::writeTextureRecordHead(t, e);
    for (int c = 0; c < work.pieceCount; ++c) {
        const ChunkPlan &p = work.pieces[c].plan;
        ba2::ChunkRecord chunk;
        chunk.offset = p.offset;
        chunk.packedSize = p.packedSize;
        chunk.unpackedSize = p.unpackedSize;
        chunk.firstMip = p.firstMip;
        chunk.lastMip = p.lastMip;
        ba2::writeChunkRecord(chunk, e + ba2::kTextureHeadSize + c * ba2::kChunkRecordSize);
    }
    rec.chunkTablePos = work.entryPos + ba2::kTextureHeadSize;
    rec.chunkCount = uint8_t(work.pieceCount);
}

int ArchiveWriter::writeNameTable()
{
    const uint64_t tableSize = m_nameBytes + 2 * m_fileCount;
    QByteArray table;
    try {
        if (tableSize > uint64_t(INT_MAX))
            throw std::bad_alloc();
        table.reserve(int(tableSize));
        for (size_t i = 0; i < m_list.size(); ++i) {
            if (skipped(i))
                continue;
            const PathRecord &rec = m_list[i];
            ba2::appendNameRecord(table, rec.path.constData() + rec.relStart, uint16_t(rec.length - rec.relStart));
        }
    } catch (const std::bad_alloc &) {
        return failInFolder(writecode::kOutOfMemory,
                            QStringLiteral("the name table of %1 could not be allocated").arg(bytesText(tableSize)));
    }
    return writeBytes(reinterpret_cast<const uint8_t *>(table.constData()), uint64_t(table.size()));
}

// The header and the entry table, into the space kept for them.
int ArchiveWriter::writeTables(uint64_t nameTableOffset)
{
    ba2::Header h;
    h.version = uint32_t(m_version);
    h.archiveType = m_texture ? ba2::kTypeTexture : ba2::kTypeGeneral;
    h.fileCount = uint32_t(m_fileCount);
    h.nameTableOffset = nameTableOffset;
    ba2::writeHeader(h, m_tables.data());
    return writeOut(m_tables.data(), uint64_t(m_tables.size()), 0);
}

// The finished archive goes to the disk, then over the destination, then
// the folder's new entry goes to the disk: a crash at any point leaves the
// old archive or the whole new one. On a worker where there is one, so that
// this thread keeps the window alive while the disk catches up.
int ArchiveWriter::placeArchive()
{
    m_writeBehind.stop();
    bool synced = false;
    bool committed = false;
    auto place = [this, &synced, &committed] {
        synced = m_archiveTemp.sync();
        committed = synced && m_archiveTemp.commitTo(m_archivePath);
    };
    try {
        m_pool.submit(place);
        while (!m_pool.waitOldest(kWaitSliceMs))
            m_hooks.stayResponsive();
    } catch (const std::bad_alloc &) {
        place();
    }
    if (!synced)
        return failInFolder(writecode::kWriteError, m_archiveTemp.errorString());
    if (!committed) {
        if (m_archiveTemp.placed())
            return fail(writecode::kWriteError, m_archivePath,
                        QStringLiteral("the archive is in place, but its folder could not be flushed to the disk: %1")
                            .arg(m_archiveTemp.errorString()));
        return fail(writecode::kReplaceError, m_archivePath, m_archiveTemp.errorString());
    }
    return 1;
}

void ArchiveWriter::releaseBuffers()
{
    m_inputs.clear();
    m_outputs.clear();
    m_block.release();
}

void ArchiveWriter::cleanUp()
{
    stopWorkers();
    m_writeBehind.stop();
    releaseBuffers();
    // The temporary file closes here and vanishes unless it became the
    // archive; no other file is touched.
    m_archive = nullptr;
    m_archiveTemp.close();
}

} // namespace

int writeArchive(std::vector<PathRecord> &list, const QString &archivePath, const WriteOptions &options,
                 const ProgressHooks &hooks, WriteSummary *summary)
{
    if (summary)
        *summary = WriteSummary();
    if (list.empty())
        return writecode::kEmptyList;
    int result;
    WriteDetail detail;
    {
        ArchiveWriter writer(list, archivePath, options, hooks);
        result = writer.run();
        writer.cleanUp();
        if (result < 0)
            detail = writer.detail();
        if (summary) {
            *summary = writer.summary();
            if (result != writecode::kComplete)
                summary->archiveBytes = 0;
        }
    }
    hooks.done();
    hooks.events();
    hooks.box(writeResultBox(result, detail));
    return result;
}

int writeArchive(std::vector<PathRecord> &list, const QString &archivePath, bool textureFormat, int version,
                 int zlibLevel, int lz4Mode, const ProgressHooks &hooks, int jobs)
{
    WriteOptions options;
    options.textureFormat = textureFormat;
    options.version = version;
    options.zlibLevel = zlibLevel;
    options.lz4Mode = lz4Mode;
    options.jobs = jobs;
    return writeArchive(list, archivePath, options, hooks);
}

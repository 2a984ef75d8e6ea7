// Extraction throughput, memory and pauses, beside the rate of the same
// work without an archive around it.
//
//   bench_extract [--sets LIST] [--size MIB] [--entries N] [--files N] [--runs N]
//                 [--mod-scale F] [--dir FOLDER]
//
// --sets chooses what runs, comma-separated (default: all, in this order):
// large, small, open, crafted (described below), mod and mod-small (the
// archives of the mod-shaped folders, last paragraph); --help lists them.
//
// Generates archives of about --size MiB (default 1024) of mixed items: a
// stored and a zlib general archive (version 1) of files from 4 KB to
// 48 MiB, and an LZ4 texture archive (version 3) of textures with one to
// three chunks. Each is extracted with one thread (--jobs 1) and with a
// thread per core, and the rates are printed beside the rate of copying
// the extracted tree with cp -r and, for zlib, beside one thread inflating
// the same items in a loop; and for zlib, how soon a Cancel pressed 0.2 s
// into the run is answered. Every run prints its peak resident memory and
// the longest time the extraction went without calling the progress hooks'
// keep-alive (keepResponsive). Then an archive of --files (default 20,000)
// small files is extracted, into an empty folder and again over the files
// of the first run (every file replaced), an archive of --entries (default
// 100,000) entries is opened and listed, and crafted archives of less than
// 1 MiB that declare the most they can are verified and extracted. Each timed figure is the best of --runs (default 3) runs.
//
// Then the archives modders make and unpack most, written by the engine's
// writer from the mod-shaped folders of modtree.h: the mod's general
// archive with zlib level 1 and stored, its textures/ as an LZ4 texture
// archive (version 3), and 20,000 files of 1-20 KB of several mods stored.
// Each is extracted with --jobs 1 and with all cores beside cp -r of the
// extracted tree, and the ratios printed beside their targets (zlib: all
// cores at least 3 x the speed of --jobs 1; LZ4 textures and stored: all
// cores within 0.8 x the time of cp -r; the small files within 0.6 x).
// --mod-scale F makes the mod-shaped folder F times as large.
//
// Every run is a child process of its own, so that its peak resident
// memory (ru_maxrss) is its own; archives and trees are in the page cache
// when measured (written just before), and dirty pages are flushed before
// each timed run.
#include "read/ba2archive.h"
#include "benchcontent.h"
#include "benchsupport.h"
#include "modtree.h"
#include "format/ba2records.h"
#include "read/summary.h"
#include "read/verify.h"
#include "system/cpucount.h"
#include "system/workpool.h"
#include "write/loosefiles.h"
#include "write/writer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#ifdef Q_OS_WIN
#include <QDirIterator>
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

enum class Kind { Stored, Zlib, Lz4 };

Kind kindOf(const QString &s)
{
    return s == QLatin1String("stored") ? Kind::Stored : s == QLatin1String("zlib") ? Kind::Zlib : Kind::Lz4;
}

long peakRssKiB()
{
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return long(counters.PeakWorkingSetSize / 1024);
#else
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss; // KiB on Linux
#endif
}

// Writes what the system holds back to the disks before a timed run. On
// Windows that needs an administrator's handle on each volume: nothing is
// done there, so a run may find the previous one's files still in memory.
void flushFileSystems()
{
#ifndef Q_OS_WIN
    ::sync();
#endif
}

// One copy of the tree from to to: `cp -r`, or on Windows the same walk in
// this process (file by file, folders as they come). True on success.
bool copyTreeOnce(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    if (!QDir().mkpath(to))
        return false;
    const QDir root(from);
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString copy = to + QLatin1Char('/') + root.relativeFilePath(path);
        if (it.fileInfo().isDir() ? !QDir().mkpath(copy) : !QFile::copy(path, copy))
            return false;
    }
    return true;
#else
    return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), from, to}) == 0;
#endif
}

QByteArray pack(const QByteArray &data, Kind k)
{
    if (k == Kind::Stored)
        return data;
    if (k == Kind::Zlib) {
        QByteArray out(int(compressBound(uLong(data.size()))), '\0');
        uLongf n = uLongf(out.size());
        compress2(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(data.constData()),
                  uLong(data.size()), 1);
        out.resize(int(n));
        return out;
    }
    QByteArray out(LZ4_compressBound(data.size()), '\0');
    out.resize(LZ4_compress_default(data.constData(), out.data(), data.size(), out.size()));
    return out;
}

// One item of the archives, and how often it recurs: generating and
// packing only a few distinct items keeps the preparation short, and the
// decoding work per byte is the same.
struct Piece {
    QByteArray data;
    QByteArray packed;
};

// The layout of a generated archive: for each entry, the pieces it holds.
struct Layout {
    std::vector<Piece> pieces;
    std::vector<std::vector<int>> entries; // piece indexes; one per general entry, 1-3 per texture
    uint64_t bytes = 0; // decoded bytes of all entries
    uint64_t largest = 0; // the largest piece
};

Layout layout(Kind kind, uint64_t total)
{
    Layout l;
    if (kind != Kind::Lz4) {
        // General files of mixed sizes, each in two variants.
        static const int sizes[] = {4096, 20000, 65536, 300000, 1 << 20, 5 << 20, 16 << 20, 48 << 20};
        for (int v = 0; v < 2; ++v) {
            for (int s : sizes)
                l.pieces.push_back({benchContent(s, uint32_t(v * 8 + s)), {}});
        }
        for (size_t n = 0; l.bytes < total; ++n) {
            const int p = int((n % 8) + 8 * ((n / 8) % 2));
            l.entries.push_back({p});
            l.bytes += uint64_t(l.pieces[size_t(p)].data.size());
        }
    } else {
        // BC7 textures of 4096, 2048, 1024 and 512 pixels: the largest mip
        // in a chunk of its own, the next one, then the rest of the chain.
        static const int sides[] = {4096, 2048, 1024, 512, 2048, 1024};
        for (int side : {4096, 2048, 1024, 512}) {
            const int mip0 = side * side;
            l.pieces.push_back({benchContent(mip0, uint32_t(side)), {}});
            l.pieces.push_back({benchContent(mip0 / 4, uint32_t(side + 1)), {}});
            l.pieces.push_back({benchContent(mip0 / 12 + 16, uint32_t(side + 2)), {}});
        }
        for (size_t n = 0; l.bytes < total; ++n) {
            const int side = sides[n % 6];
            const int first = 3 * (side == 4096 ? 0 : side == 2048 ? 1 : side == 1024 ? 2 : 3);
            const int chunks = side <= 512 ? 1 : 3;
            std::vector<int> e;
            for (int c = 0; c < chunks; ++c) {
                e.push_back(first + c);
                l.bytes += uint64_t(l.pieces[size_t(first + c)].data.size());
            }
            l.entries.push_back(e);
        }
    }
    for (Piece &p : l.pieces) {
        p.packed = pack(p.data, kind);
        l.largest = std::max<uint64_t>(l.largest, uint64_t(p.data.size()));
    }
    return l;
}

template <typename Record, void (*encode)(const Record &, uint8_t *)>
void append(QByteArray &out, const Record &r, int size)
{
    uint8_t bytes[ba2::kGeneralRecordSize];
    encode(r, bytes);
    out.append(reinterpret_cast<const char *>(bytes), size);
}

// Writes the archive of a layout. LZ4 archives are version 3 texture
// archives; the others are version 1 general archives. names: the entries
// go into folders of 100.
bool writeArchive(const QString &path, Kind kind, const Layout &l)
{
    const bool texture = kind == Kind::Lz4;
    const uint32_t version = texture ? 3 : 1;
    const uint64_t headerSize = uint64_t(ba2::headerSize(version));
    uint64_t tableSize = 0;
    uint64_t dataSize = 0;
    for (const std::vector<int> &e : l.entries) {
        tableSize += texture ? ba2::kTextureHeadSize + ba2::kChunkRecordSize * e.size() : ba2::kGeneralRecordSize;
        for (int p : e)
            dataSize += uint64_t(l.pieces[size_t(p)].packed.size());
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    ba2::Header header;
    header.version = version;
    header.archiveType = texture ? ba2::kTypeTexture : ba2::kTypeGeneral;
    header.fileCount = uint32_t(l.entries.size());
    header.nameTableOffset = headerSize + tableSize + dataSize;
    uint8_t headerBytes[ba2::kMaxHeaderSize];
    QByteArray head(reinterpret_cast<const char *>(headerBytes), ba2::writeHeader(header, headerBytes));
    uint64_t offset = headerSize + tableSize;
    for (size_t i = 0; i < l.entries.size(); ++i) {
        const std::vector<int> &e = l.entries[i];
        auto packedSize = [&](int p) {
            return kind == Kind::Stored ? 0u : uint32_t(l.pieces[size_t(p)].packed.size());
        };
        if (texture) {
            ba2::TextureRecordHead r;
            r.nameHash = uint32_t(i);
            r.extension = ba2::tag("dds\0");
            r.chunkCount = uint8_t(e.size());
            r.height = r.width = 1024;
            r.mipCount = 11;
            r.dxgiFormat = 98; // BC7_UNORM
            append<ba2::TextureRecordHead, ba2::writeTextureRecordHead>(head, r, ba2::kTextureHeadSize);
            for (int p : e) {
                ba2::ChunkRecord c;
                c.offset = offset;
                c.packedSize = packedSize(p);
                c.unpackedSize = uint32_t(l.pieces[size_t(p)].data.size());
                append<ba2::ChunkRecord, ba2::writeChunkRecord>(head, c, ba2::kChunkRecordSize);
                offset += uint64_t(l.pieces[size_t(p)].packed.size());
            }
        } else {
            const int p = e[0];
            ba2::GeneralRecord r;
            r.nameHash = uint32_t(i);
            r.extension = ba2::tag("bin\0");
            r.offset = offset;
            r.packedSize = packedSize(p);
            r.unpackedSize = uint32_t(l.pieces[size_t(p)].data.size());
            append<ba2::GeneralRecord, ba2::writeGeneralRecord>(head, r, ba2::kGeneralRecordSize);
            offset += uint64_t(l.pieces[size_t(p)].packed.size());
        }
    }
    if (f.write(head) != head.size())
        return false;
    for (const std::vector<int> &e : l.entries) {
        for (int p : e) {
            const QByteArray &b = l.pieces[size_t(p)].packed;
            if (f.write(b) != b.size())
                return false;
        }
    }
    QByteArray names;
    for (size_t i = 0; i < l.entries.size(); ++i) {
        const QByteArray n = QByteArray("bench/d") + QByteArray::number(qulonglong(i / 100)) + "/item" +
                             QByteArray::number(qulonglong(i)) + (texture ? ".dds" : ".bin");
        ba2::appendNameRecord(names, n.constData(), uint16_t(n.size()));
    }
    return f.write(names) == names.size();
}

// An archive of count small general files (zlib), in folders of 100.
bool writeSmallFiles(const QString &path, int count)
{
    Layout l;
    for (int v = 0; v < 8; ++v)
        l.pieces.push_back({benchContent(1000 + 900 * v, uint32_t(7000 + v)), {}});
    for (Piece &p : l.pieces)
        p.packed = pack(p.data, Kind::Zlib);
    for (int i = 0; i < count; ++i)
        l.entries.push_back({i % 8});
    return writeArchive(path, Kind::Zlib, l);
}

// Children print "nanoseconds peakKiB longestPauseNs result" on stdout.
void report(qint64 ns, qint64 pauseNs = 0, int result = 1)
{
    std::printf("%lld %ld %lld %d\n", static_cast<long long>(ns), peakRssKiB(), static_cast<long long>(pauseNs),
                result);
}

// Hooks whose keep-alive records the longest time between two calls (and
// from the start, and to the end). The bytes are kept as the window's job
// keeps them, so that what counting them costs is in the figures.
struct PauseClock {
    QElapsedTimer t;
    qint64 last = 0;
    qint64 longest = 0;
    std::atomic<int> bytesShown{0};
    ProgressHooks hooks()
    {
        ProgressHooks h;
        h.setBytes = [this](uint64_t done, uint64_t total) { bytesShown.store(bytesProgressValue(done, total)); };
        h.keepResponsive = [this] {
            const qint64 now = t.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        };
        return h;
    }
    void start() { t.start(); }
    void mark() { last = t.nsecsElapsed(); } // the work starts: pauses count from here
    qint64 finish()
    {
        const qint64 now = t.nsecsElapsed();
        longest = std::max(longest, now - last);
        return now;
    }
};

int childGenerate(Kind kind, const QString &archivePath, qint64 sizeMiB)
{
    const Layout l = layout(kind, uint64_t(sizeMiB) << 20);
    if (!writeArchive(archivePath, kind, l))
        return 1;
    // The preparing run tells the parent the totals.
    std::printf("%llu %llu %zu\n", static_cast<unsigned long long>(l.bytes), static_cast<unsigned long long>(l.largest),
                l.entries.size());
    return 0;
}

// Opens the archive, then times work(archive, hooks) (which returns 1 for
// a run that went as it should) and prints its figures.
int timedRun(const QString &archivePath, const std::function<int(Ba2Archive &, const ProgressHooks &)> &work)
{
    Ba2Archive a;
    PauseClock clock;
    clock.start();
    if (!a.readArchive(archivePath, ProgressHooks()))
        return 3;
    clock.mark();
    const int result = work(a, clock.hooks());
    const qint64 ns = clock.finish();
    report(ns, clock.longest, result);
    return 0;
}

int childExtract(const QString &archivePath, const QString &outDir, int jobs)
{
    int code = 0;
    const int status = timedRun(archivePath, [&](Ba2Archive &a, const ProgressHooks &hooks) {
        return code = extractCodeNumber(a.extractAll(outDir, hooks, jobs));
    });
    return status != 0 ? status : code == 1 ? 0 : 4;
}

// Extraction with Cancel pressed delayMs after it starts: prints the time
// from the first answer of Cancel to the end of the run as the figure.
int childCancel(const QString &archivePath, const QString &outDir, int jobs, int delayMs)
{
    Ba2Archive a;
    if (!a.readArchive(archivePath, ProgressHooks()))
        return 3;
    QElapsedTimer t;
    qint64 pressed = -1;
    ProgressHooks hooks;
    hooks.canceled = [&] {
        if (pressed < 0 && t.elapsed() >= delayMs)
            pressed = t.nsecsElapsed();
        return pressed >= 0;
    };
    t.start();
    const int code = extractCodeNumber(a.extractAll(outDir, hooks, jobs));
    report(pressed < 0 ? 0 : t.nsecsElapsed() - pressed, 0, code);
    return code == 0 ? 0 : 4;
}

int childVerify(const QString &archivePath, int jobs)
{
    return timedRun(archivePath, [jobs](Ba2Archive &a, const ProgressHooks &hooks) {
        return verifyArchive(a, hooks, jobs).intact() ? 1 : 0;
    });
}

// One thread inflating every zlib item of the layout into a buffer of its
// size, or LZ4-decoding every LZ4 item, item after item.
int childDecode(Kind kind, qint64 sizeMiB)
{
    const Layout l = layout(kind, uint64_t(sizeMiB) << 20);
    std::vector<char> out(size_t(l.largest) + 64);
    QElapsedTimer t;
    t.start();
    for (const std::vector<int> &e : l.entries) {
        for (int p : e) {
            const Piece &piece = l.pieces[size_t(p)];
            if (kind == Kind::Zlib) {
                uLongf n = uLongf(out.size());
                if (uncompress(reinterpret_cast<Bytef *>(out.data()), &n,
                               reinterpret_cast<const Bytef *>(piece.packed.constData()),
                               uLong(piece.packed.size())) != Z_OK ||
                    n != uLongf(piece.data.size()))
                    return 1;
            } else if (LZ4_decompress_safe(piece.packed.constData(), out.data(), piece.packed.size(),
                                           int(out.size())) != piece.data.size()) {
                return 1;
            }
        }
    }
    report(t.nsecsElapsed());
    return 0;
}

// Opens the archive and writes its summary and numbered names, as
// korvo-cli list does, to /dev/null.
int childOpen(const QString &archivePath)
{
    QElapsedTimer t;
    t.start();
    Ba2Archive a;
    if (!a.readArchive(archivePath, ProgressHooks()))
        return 1;
    FILE *out = std::fopen("/dev/null", "w");
    if (!out)
        return 1;
    for (const QString &line : {summaryLine1(a), summaryLine2(a), summaryLine3(a)})
        std::fprintf(out, "%s\n", line.toUtf8().constData());
    for (uint32_t i = 0; i < a.fileCount; ++i)
        std::fprintf(out, "%s\n", entryListLine(i + 1, a.entries[i].name).toUtf8().constData());
    std::fclose(out);
    report(t.nsecsElapsed());
    return 0;
}

// An archive of count stored entries of 16 bytes in folders of 100.
int childWriteMany(const QString &archivePath, int count)
{
    Layout l;
    l.pieces.push_back({QByteArray(16, 'e'), QByteArray(16, 'e')});
    for (int i = 0; i < count; ++i)
        l.entries.push_back({0});
    return writeArchive(archivePath, Kind::Stored, l) ? 0 : 1;
}

int childSmallFiles(const QString &archivePath, int count)
{
    return writeSmallFiles(archivePath, count) ? 0 : 1;
}

// The crafted archives of less than 1 MiB, by name.
QByteArray craftedArchive(const QString &name)
{
    const auto archive = [](bool texture, uint32_t version, const QByteArray &table, const QByteArray &data,
                            const QByteArray &names, uint32_t count) {
        ba2::Header h;
        h.version = version;
        h.archiveType = texture ? ba2::kTypeTexture : ba2::kTypeGeneral;
        h.fileCount = count;
        h.nameTableOffset = uint64_t(h.size() + table.size() + data.size());
        uint8_t bytes[ba2::kMaxHeaderSize];
        return QByteArray(reinterpret_cast<const char *>(bytes), ba2::writeHeader(h, bytes)) + table + data + names;
    };
    QByteArray names;
    if (name == QLatin1String("zlib-1000MiB")) {
        // 1000 MiB of zeros, deflated as tightly as zlib can.
        z_stream z{};
        deflateInit(&z, 9);
        std::vector<char> zeros(1 << 20, 0);
        QByteArray stream;
        std::vector<char> out(1 << 20);
        for (int i = 0; i <= 1000; ++i) {
            z.next_in = reinterpret_cast<Bytef *>(zeros.data());
            z.avail_in = i < 1000 ? uInt(zeros.size()) : 0;
            do {
                z.next_out = reinterpret_cast<Bytef *>(out.data());
                z.avail_out = uInt(out.size());
                deflate(&z, i < 1000 ? Z_NO_FLUSH : Z_FINISH);
                stream.append(out.data(), int(out.size() - z.avail_out));
            } while (z.avail_out == 0);
        }
        deflateEnd(&z);
        ba2::GeneralRecord r;
        r.offset = 24 + ba2::kGeneralRecordSize;
        r.packedSize = uint32_t(stream.size());
        r.unpackedSize = 1000u << 20;
        QByteArray table;
        append<ba2::GeneralRecord, ba2::writeGeneralRecord>(table, r, ba2::kGeneralRecordSize);
        ba2::appendNameRecord(names, "zeros.bin", 9);
        return archive(false, 1, table, stream, names, 1);
    }
    if (name == QLatin1String("lz4-250MiB")) {
        const QByteArray zeros(250 << 20, '\0');
        const QByteArray block = pack(zeros, Kind::Lz4);
        ba2::TextureRecordHead t;
        t.chunkCount = 1;
        t.width = 16384;
        t.height = 16000;
        t.mipCount = 1;
        t.dxgiFormat = 61; // R8: one byte per pixel
        ba2::ChunkRecord c;
        c.offset = 36 + ba2::kTextureHeadSize + ba2::kChunkRecordSize;
        c.packedSize = uint32_t(block.size());
        c.unpackedSize = uint32_t(zeros.size());
        QByteArray table;
        append<ba2::TextureRecordHead, ba2::writeTextureRecordHead>(table, t, ba2::kTextureHeadSize);
        append<ba2::ChunkRecord, ba2::writeChunkRecord>(table, c, ba2::kChunkRecordSize);
        ba2::appendNameRecord(names, "zeros.dds", 9);
        return archive(true, 3, table, block, names, 1);
    }
    if (name == QLatin1String("40000-textures")) {
        // Entries without chunks and without names: verify reports each.
        const uint32_t count = 40000;
        QByteArray table;
        ba2::TextureRecordHead t;
        for (uint32_t i = 0; i < count; ++i)
            append<ba2::TextureRecordHead, ba2::writeTextureRecordHead>(table, t, ba2::kTextureHeadSize);
        for (uint32_t i = 0; i < count; ++i)
            ba2::appendNameRecord(names, "", 0);
        return archive(true, 1, table, QByteArray(), names, count);
    }
    if (name == QLatin1String("20000-files")) {
        const uint32_t count = 20000;
        QByteArray table;
        for (uint32_t i = 0; i < count; ++i) {
            ba2::GeneralRecord r;
            r.offset = 24 + uint64_t(count) * ba2::kGeneralRecordSize + i;
            r.unpackedSize = 1;
            append<ba2::GeneralRecord, ba2::writeGeneralRecord>(table, r, ba2::kGeneralRecordSize);
            const QByteArray n = QByteArray("d/") + QByteArray::number(i);
            ba2::appendNameRecord(names, n.constData(), uint16_t(n.size()));
        }
        return archive(false, 1, table, QByteArray(int(count), 'x'), names, count);
    }
    return QByteArray();
}

int childCrafted(const QString &name, const QString &archivePath)
{
    const QByteArray bytes = craftedArchive(name);
    QFile f(archivePath);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() ? 0 : 1;
}

// Extraction of a crafted archive: whatever its result, the run counts.
int childExtractAny(const QString &archivePath, const QString &outDir, int jobs)
{
    Ba2Archive a;
    QElapsedTimer t;
    t.start();
    if (!a.readArchive(archivePath, ProgressHooks()))
        return 3;
    const int code = extractCodeNumber(a.extractAll(outDir, ProgressHooks(), jobs));
    report(t.nsecsElapsed(), 0, code);
    return 0;
}

struct Figures {
    qint64 ns = -1;
    long peakKiB = 0;
    qint64 pauseNs = 0;
    int result = 0;
    QList<QByteArray> fields; // everything the child printed
};

// Runs this program with args; ns is -1 when the child failed.
Figures runChild(const QStringList &args)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(-1);
    Figures f;
    f.fields = child.readAllStandardOutput().trimmed().split(' ');
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return f;
    f.ns = f.fields.value(0).toLongLong();
    f.peakKiB = f.fields.value(1).toLong();
    f.pauseNs = f.fields.value(2).toLongLong();
    f.result = f.fields.value(3).toInt();
    return f;
}

// The best of runs runs (the fastest; its memory and pause are reported
// with the largest of all runs). before() runs ahead of each.
Figures best(int runs, const QStringList &args, const std::function<void()> &before)
{
    Figures b;
    long peak = 0;
    qint64 pause = 0;
    for (int i = 0; i < runs; ++i) {
        if (before)
            before();
        flushFileSystems();
        const Figures f = runChild(args);
        if (f.ns < 0)
            return f;
        peak = std::max(peak, f.peakKiB);
        pause = std::max(pause, f.pauseNs);
        if (b.ns < 0 || f.ns < b.ns)
            b = f;
    }
    b.peakKiB = peak;
    b.pauseNs = pause;
    return b;
}

// Times cp -r of a tree (the best of runs).
qint64 copyTree(const QString &from, const QString &to, int runs)
{
    qint64 bestNs = -1;
    for (int i = 0; i < runs; ++i) {
        QDir(to).removeRecursively();
        flushFileSystems();
        QElapsedTimer t;
        t.start();
        const bool copied = copyTreeOnce(from, to);
        const qint64 ns = t.nsecsElapsed();
        if (!copied)
            return -1;
        if (bestNs < 0 || ns < bestNs)
            bestNs = ns;
    }
    QDir(to).removeRecursively();
    return bestNs;
}

// Archives the folders with the engine's writer, all cores (each named from
// the folder that holds the first).
int makeArchive(const QStringList &folders, const QString &path, bool texture, int version, int zlib, int lz4)
{
    LooseFileList list = looseListOf(folders);
    return writeCodeNumber(writeArchive(list.recordsForWriter(), path, texture, version, zlib, lz4, ProgressHooks(), 0).code);
}

struct TreeSize {
    int files = 0;
    uint64_t bytes = 0;
};

TreeSize treeSize(const QString &folder)
{
    TreeSize t;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++t.files;
        t.bytes += uint64_t(it.fileInfo().size());
    }
    return t;
}

const char kUsage[] = "usage: bench_extract [--sets LIST] [--size MIB] [--entries N] [--files N] [--runs N]\n"
                      "                     [--mod-scale F] [--dir FOLDER]\n"
                      "  --sets LIST     comma-separated sets to run (default: all of them):\n"
                      "                  large      stored, zlib and LZ4 texture archives of --size MiB (1024)\n"
                      "                  small      --files (20,000) small zlib files\n"
                      "                  open       opening and listing --entries (100,000) entries\n"
                      "                  crafted    small archives that declare huge contents\n"
                      "                  mod        the mod-shaped folder's zlib, LZ4 texture and stored archives\n"
                      "                  mod-small  20,000 files of 1-20 KB of several mods, stored\n"
                      "                  textures   84 textures of 0.7-22 MB, LZ4 and stored, jobs 1, 2, 4, 8, all\n"
                      "  --runs N        each timed figure is the best of N runs (default 3)\n"
                      "  --mod-scale F   the mod-shaped folder with F times as many files (default 1)\n"
                      "  --dir FOLDER    where the work folder goes (default: the system's temporary folder)\n";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 2 && args[1].startsWith(QLatin1String("--child-"))) {
        const QString what = args[1];
        if (what == QLatin1String("--child-generate") && args.size() == 5)
            return childGenerate(kindOf(args[2]), args[3], args[4].toLongLong());
        if (what == QLatin1String("--child-cancel") && args.size() == 6)
            return childCancel(args[2], args[3], args[4].toInt(), args[5].toInt());
        if (what == QLatin1String("--child-extract") && args.size() == 5)
            return childExtract(args[2], args[3], args[4].toInt());
        if (what == QLatin1String("--child-verify") && args.size() == 4)
            return childVerify(args[2], args[3].toInt());
        if (what == QLatin1String("--child-decode") && args.size() == 4)
            return childDecode(kindOf(args[2]), args[3].toLongLong());
        if (what == QLatin1String("--child-write-many") && args.size() == 4)
            return childWriteMany(args[2], args[3].toInt());
        if (what == QLatin1String("--child-small-files") && args.size() == 4)
            return childSmallFiles(args[2], args[3].toInt());
        if (what == QLatin1String("--child-open") && args.size() == 3)
            return childOpen(args[2]);
        if (what == QLatin1String("--child-crafted") && args.size() == 4)
            return childCrafted(args[2], args[3]);
        if (what == QLatin1String("--child-extract-any") && args.size() == 5)
            return childExtractAny(args[2], args[3], args[4].toInt());
        return 2;
    }

    qint64 sizeMiB = 1024;
    int entryCount = 100000, fileCount = 20000, runs = 3;
    double modScale = 1.0;
    QString base;
    const QStringList allSets = {"large", "small", "open", "crafted", "mod", "mod-small", "textures"};
    QStringList sets = allSets;
    bool usage = false;
    for (int i = 1; i < args.size(); i += 2) {
        const QString value = args.value(i + 1);
        if (args[i] == QLatin1String("--size"))
            sizeMiB = value.toLongLong();
        else if (args[i] == QLatin1String("--entries"))
            entryCount = value.toInt();
        else if (args[i] == QLatin1String("--files"))
            fileCount = value.toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = value.toInt();
        else if (args[i] == QLatin1String("--dir"))
            base = value;
        else if (args[i] == QLatin1String("--mod-scale"))
            modScale = value.toDouble();
        else if (args[i] == QLatin1String("--sets"))
            sets = value.split(',', Qt::SkipEmptyParts);
        else
            usage = true;
    }
    for (const QString &set : sets)
        usage = usage || !allSets.contains(set);
    if (usage || sizeMiB <= 0 || entryCount <= 0 || fileCount <= 0 || runs <= 0 || modScale <= 0) {
        const bool help = args.contains(QStringLiteral("--help"));
        std::fprintf(help ? stdout : stderr, "%s", kUsage);
        return help ? 0 : 2;
    }
    QTemporaryDir dir(base.isEmpty() ? QDir::tempPath() + "/bench_extract-XXXXXX" : base + "/bench_extract-XXXXXX");
    if (!dir.isValid())
        return 1;
    const int cores = usableCpuCount(); // the CPUs this process may use
    const int workers = OrderedPool::workersFor(0);
    const int scale = std::min(cores, 8);
    std::printf("%d cores: %d decoding threads by default; best of %d runs\n", cores, workers, runs);
    std::fflush(stdout);

    const QString archive = dir.filePath(QStringLiteral("bench.ba2"));
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString copy = dir.filePath(QStringLiteral("copy"));
    const auto freshOut = [&] {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
    };
    const auto extractArgs = [&](const QString &path, int jobs) {
        return QStringList{QStringLiteral("--child-extract"), path, out + "/", QString::number(jobs)};
    };
    const auto line = [](const char *what, int jobs, uint64_t bytes, const Figures &f) {
        std::printf("  %-8s jobs %-3s %8.1f MiB/s  %6.3f s  peak RSS %6.1f MiB  longest pause %6.1f ms (target <= 100: "
                    "%s)\n",
                    what, jobs == 1 ? "1" : "all", mibPerSecond(bytes, f.ns), double(f.ns) / 1e9, f.peakKiB / 1024.0,
                    double(f.pauseNs) / 1e6, verdict(f.pauseNs <= 100000000));
    };

    if (sets.contains(QStringLiteral("large"))) {
        for (const char *name : {"stored", "zlib", "LZ4"}) {
            const QString kind = QString::fromLatin1(name);
            const Figures gen = runChild({QStringLiteral("--child-generate"), kind, archive, QString::number(sizeMiB)});
            if (gen.ns < 0) {
                std::fprintf(stderr, "cannot write the %s archive\n", name);
                return 1;
            }
            const uint64_t bytes = gen.fields.value(0).toULongLong();
            const uint64_t largest = gen.fields.value(1).toULongLong();
            std::printf(
                "\n%s archive: %llu entries, %.1f MiB decoded, %.1f MiB in the archive, largest piece %.1f MiB\n", name,
                gen.fields.value(2).toULongLong(), mib(double(bytes)), mib(double(QFileInfo(archive).size())),
                mib(double(largest)));
            std::fflush(stdout);

            const Figures one = best(runs, extractArgs(archive, 1), freshOut);
            const Figures all = best(runs, extractArgs(archive, 0), freshOut);
            const qint64 copyNs = copyTree(out, copy, runs);
            QDir(out).removeRecursively();
            if (one.ns < 0 || all.ns < 0 || copyNs <= 0) {
                std::fprintf(stderr, "%s run failed\n", name);
                return 1;
            }
            line("extract", 1, bytes, one);
            line("extract", 0, bytes, all);
            const double copyRate = mibPerSecond(bytes, copyNs);
            std::printf("  cp -r of the extracted tree %8.1f MiB/s\n", copyRate);
            const double rate = mibPerSecond(bytes, all.ns);
            if (kindOf(kind) == Kind::Zlib) {
                for (int jobs : {1, 0}) {
                    freshOut();
                    const Figures c = runChild({QStringLiteral("--child-cancel"), archive, out + "/",
                                                QString::number(jobs), QStringLiteral("200")});
                    std::printf("  Cancel 0.2 s into the run, jobs %s: answered in %.1f ms (target <= 1000: %s)\n",
                                jobs == 1 ? "1" : "all", double(c.ns) / 1e6, verdict(c.ns >= 0 && c.ns <= 1000000000));
                }
                QDir(out).removeRecursively();
                const Figures raw = best(runs, {QStringLiteral("--child-decode"), kind, QString::number(sizeMiB)}, {});
                const double inflate = mibPerSecond(bytes, raw.ns);
                const double target = std::min(0.7 * scale * inflate, 0.8 * copyRate);
                std::printf("  one thread inflating the same items %8.1f MiB/s\n", inflate);
                std::printf(
                    "  all cores: %.1f MiB/s against min(0.7 x %d x %.1f, 0.8 x %.1f) = %.1f MiB/s: %.2f of the "
                    "target (>= 1: %s)\n",
                    rate, scale, inflate, copyRate, target, rate / target, verdict(rate >= target));
            } else {
                std::printf("  all cores: %.2f x the copy rate (target >= 0.80: %s)\n", rate / copyRate,
                            verdict(rate >= 0.8 * copyRate));
            }
            const double memTarget = 64.0 + workers * 2.0 * mib(double(largest));
            std::printf("  peak RSS with all cores %.1f MiB against 64 + %d x 2 x %.1f = %.1f MiB (%s)\n",
                        all.peakKiB / 1024.0, workers, mib(double(largest)), memTarget,
                        verdict(all.peakKiB / 1024.0 <= memTarget));
            const Figures vOne = best(runs, {QStringLiteral("--child-verify"), archive, QStringLiteral("1")}, {});
            const Figures vAll = best(runs, {QStringLiteral("--child-verify"), archive, QStringLiteral("0")}, {});
            line("verify", 1, bytes, vOne);
            line("verify", 0, bytes, vAll);
            std::fflush(stdout);
        }
    }

    if (sets.contains(QStringLiteral("small"))) {
        // Many small files: the cost per file, and the pauses.
        const QString small = dir.filePath(QStringLiteral("small.ba2"));
        if (runChild({QStringLiteral("--child-small-files"), small, QString::number(fileCount)}).ns < 0)
            return 1;
        std::printf("\n%d files of 1-7 KB (zlib)\n", fileCount);
        const Figures smallOne = best(runs, extractArgs(small, 1), freshOut);
        const Figures smallAll = best(runs, extractArgs(small, 0), freshOut);
        // Again into the folder that holds the tree: every file is replaced.
        const Figures againOne = best(runs, extractArgs(small, 1), {});
        const Figures againAll = best(runs, extractArgs(small, 0), {});
        const qint64 smallCopy = copyTree(out, copy, runs);
        QDir(out).removeRecursively();
        QFile::remove(small);
        if (smallOne.ns < 0 || smallAll.ns < 0 || againOne.ns < 0 || againAll.ns < 0)
            return 1;
        uint64_t smallBytes = 0;
        for (int i = 0; i < fileCount; ++i)
            smallBytes += uint64_t(1000 + 900 * (i % 8));
        line("extract", 1, smallBytes, smallOne);
        line("extract", 0, smallBytes, smallAll);
        line("replace", 1, smallBytes, againOne);
        line("replace", 0, smallBytes, againAll);
        std::printf("  cp -r of the extracted tree %6.3f s\n", double(smallCopy) / 1e9);
    }

    if (sets.contains(QStringLiteral("open"))) {
        const QString many = dir.filePath(QStringLiteral("many.ba2"));
        if (runChild({QStringLiteral("--child-write-many"), many, QString::number(entryCount)}).ns < 0)
            return 1;
        const Figures open = best(runs, {QStringLiteral("--child-open"), many}, {});
        QFile::remove(many);
        if (open.ns < 0)
            return 1;
        const double s = double(open.ns) / 1e9;
        std::printf(
            "\nopen and list %d entries: %.3f s (target < 0.05 s: %s), peak RSS %.1f MiB (target < 24 MiB: %s)\n",
            entryCount, s, verdict(s < 0.05), open.peakKiB / 1024.0, verdict(open.peakKiB < 24 * 1024));
        std::fflush(stdout);
    }

    if (sets.contains(QStringLiteral("crafted"))) {
        std::printf("\ncrafted archives of less than 1 MiB, all cores (target < 64 MiB peak RSS)\n");
        for (const char *name : {"zlib-1000MiB", "lz4-250MiB", "40000-textures", "20000-files"}) {
            const QString crafted = dir.filePath(QStringLiteral("crafted.ba2"));
            if (runChild({QStringLiteral("--child-crafted"), QString::fromLatin1(name), crafted}).ns < 0)
                return 1;
            const qint64 size = QFileInfo(crafted).size();
            const Figures v = runChild({QStringLiteral("--child-verify"), crafted, QStringLiteral("0")});
            freshOut();
            const Figures x =
                runChild({QStringLiteral("--child-extract-any"), crafted, out + "/", QStringLiteral("0")});
            QDir(out).removeRecursively();
            QFile::remove(crafted);
            if (v.ns < 0 || x.ns < 0) {
                std::fprintf(stderr, "%s run failed\n", name);
                return 1;
            }
            const double vMiB = v.peakKiB / 1024.0, xMiB = x.peakKiB / 1024.0;
            std::printf("  %-15s %7lld bytes: verify peak RSS %5.1f MiB, extract %5.1f MiB (%s)\n", name,
                        static_cast<long long>(size), vMiB, xMiB,
                        verdict(size < (1 << 20) && vMiB < 64.0 && xMiB < 64.0));
            std::fflush(stdout);
        }
    }
    // The archives modders make and unpack most, written by the engine's
    // writer from the mod-shaped folders: each extracted with --jobs 1 and
    // with all cores beside cp -r of the extracted tree. speedTarget: the
    // least all cores may be against --jobs 1; copyTarget: the most the
    // all-cores time may be against the cp -r (0: no such target).
    const auto extractBeside = [&](const char *what, const QString &path, double speedTarget, double copyTarget) {
        std::printf("\n%s: %.1f MiB in the archive\n", what, mib(double(QFileInfo(path).size())));
        std::fflush(stdout);
        const Figures one = best(runs, extractArgs(path, 1), freshOut);
        const Figures all = best(runs, extractArgs(path, 0), freshOut);
        const TreeSize size = treeSize(out);
        const qint64 copyNs = copyTree(out, copy, runs);
        QDir(out).removeRecursively();
        QFile::remove(path);
        if (one.ns < 0 || all.ns < 0 || copyNs <= 0) {
            std::fprintf(stderr, "%s: run failed\n", what);
            return false;
        }
        std::printf("  %d files, %.1f MiB extracted\n", size.files, mib(double(size.bytes)));
        line("extract", 1, size.bytes, one);
        line("extract", 0, size.bytes, all);
        std::printf("  cp -r of the extracted tree %8.1f MiB/s  %6.3f s\n", mibPerSecond(size.bytes, copyNs),
                    double(copyNs) / 1e9);
        const double speedUp = double(one.ns) / double(all.ns);
        const double ofCopy = double(all.ns) / double(copyNs);
        if (speedTarget > 0)
            std::printf("  all cores %.2f x the speed of --jobs 1 (target >= %.1f: %s)\n", speedUp, speedTarget,
                        verdict(speedUp >= speedTarget));
        else
            std::printf("  all cores %.2f x the speed of --jobs 1\n", speedUp);
        if (copyTarget > 0)
            std::printf("  all cores take %.2f x the time of cp -r (target <= %.1f: %s); --jobs 1 %.2f x\n", ofCopy,
                        copyTarget, verdict(ofCopy <= copyTarget), double(one.ns) / double(copyNs));
        else
            std::printf("  all cores take %.2f x the time of cp -r; --jobs 1 %.2f x\n", ofCopy,
                        double(one.ns) / double(copyNs));
        std::fflush(stdout);
        return true;
    };
    bool ok = true;

    if (sets.contains(QStringLiteral("mod"))) {
        const GeneratedTree tree = writeModTree(dir.filePath(QStringLiteral("modtree")), 1, modScale);
        const QStringList folders = tree.topFolderPaths();
        const QString zlibArchive = dir.filePath(QStringLiteral("mod-zlib.ba2"));
        const QString texturesArchive = dir.filePath(QStringLiteral("mod-textures.ba2"));
        const QString storedArchive = dir.filePath(QStringLiteral("mod-stored.ba2"));
        if (!tree.ok || makeArchive(folders, zlibArchive, false, 1, 1, 0) != 1 ||
            makeArchive({tree.folder + "/textures"}, texturesArchive, true, 3, 0, 1) != 1 ||
            makeArchive(folders, storedArchive, false, 1, 0, 0) != 1) {
            std::fprintf(stderr, "cannot write the mod-shaped archives\n");
            return 1;
        }
        std::printf("\nmod-shaped folder: %d files, %.1f MiB (%d textures, %.1f MiB)\n", int(tree.files.size()),
                    mib(double(tree.bytes)), int(tree.textures.size()), mib(double(tree.textureBytes)));
        QDir(tree.folder).removeRecursively();
        ok = extractBeside("mod, general archive, version 1, zlib level 1", zlibArchive, 3.0, 0) && ok;
        ok = extractBeside("mod, textures/ as a texture archive, version 3, LZ4 mode 1", texturesArchive, 0, 0.8) && ok;
        ok = extractBeside("mod, general archive, version 1, stored", storedArchive, 0, 0.8) && ok;
    }

    if (sets.contains(QStringLiteral("textures"))) {
        // The textures of a large mod as an LZ4 texture archive, extracted
        // with 1, 2, 4, 8 and all jobs beside the same textures stored (the
        // floor of the archive's reads and the files' writes) and cp -r of
        // the extracted tree: a regression shows as a curve.
        const GeneratedTree tree = writeTextureTree(dir.filePath(QStringLiteral("textures-tree")), 3);
        const QString lz4Archive = dir.filePath(QStringLiteral("textures-lz4.ba2"));
        const QString storedArchive = dir.filePath(QStringLiteral("textures-stored.ba2"));
        if (!tree.ok || makeArchive({tree.folder + "/textures"}, lz4Archive, true, 3, 0, 1) != 1 ||
            makeArchive({tree.folder + "/textures"}, storedArchive, true, 3, 0, 0) != 1) {
            std::fprintf(stderr, "cannot write the texture archives\n");
            return 1;
        }
        std::printf("\nlarge textures: %d DDS files, %.1f MiB; LZ4 version 3 archive %.1f MiB\n",
                    int(tree.textures.size()), mib(double(tree.textureBytes)),
                    mib(double(QFileInfo(lz4Archive).size())));
        QDir(tree.folder).removeRecursively();
        freshOut();
        if (runChild(extractArgs(lz4Archive, 0)).ns < 0)
            return 1;
        const qint64 copyNs = copyTree(out, copy, runs);
        if (copyNs <= 0)
            return 1;
        std::printf("  cp -r of the extracted tree %6.3f s\n", double(copyNs) / 1e9);
        std::printf("  jobs    LZ4 s  stored s  LZ4 speed-up  LZ4/cp -r  LZ4/stored\n");
        std::vector<int> jobsList{1, 2, 4, 8};
        if (cores != 1 && cores != 2 && cores != 4 && cores != 8)
            jobsList.push_back(0);
        qint64 oneNs = 0;
        double ofCopy = 0, speedUp = 0;
        for (int jobs : jobsList) {
            const Figures lz4 = best(runs, extractArgs(lz4Archive, jobs), freshOut);
            const Figures stored = best(runs, extractArgs(storedArchive, jobs), freshOut);
            if (lz4.ns < 0 || stored.ns < 0)
                return 1;
            if (jobs == 1)
                oneNs = lz4.ns;
            speedUp = double(oneNs) / double(lz4.ns);
            ofCopy = double(lz4.ns) / double(copyNs);
            std::printf("  %-4s %8.3f %9.3f %13.2f %10.2f %11.2f\n",
                        jobs == 0 ? "all" : qPrintable(QString::number(jobs)), double(lz4.ns) / 1e9,
                        double(stored.ns) / 1e9, speedUp, ofCopy, double(lz4.ns) / double(stored.ns));
            std::fflush(stdout);
        }
        QDir(out).removeRecursively();
        QFile::remove(lz4Archive);
        QFile::remove(storedArchive);
        std::printf("  all cores: %.2f x the speed of --jobs 1 (target >= 1: %s), %.2f x the time of cp -r (target "
                    "<= 1.25: %s)\n",
                    speedUp, verdict(speedUp >= 1.0), ofCopy, verdict(ofCopy <= 1.25));
        ok = speedUp > 0 && ok;
    }

    if (sets.contains(QStringLiteral("mod-small"))) {
        const GeneratedTree tree = writeSmallFileTree(dir.filePath(QStringLiteral("mod-small")), 20000, 2);
        const QString archivePath = dir.filePath(QStringLiteral("mod-small.ba2"));
        if (!tree.ok || makeArchive(tree.topFolderPaths(), archivePath, false, 1, 0, 0) != 1) {
            std::fprintf(stderr, "cannot write the small-file archive\n");
            return 1;
        }
        std::printf("\nsmall files of several mods: %d files of 1-20 KB, %.1f MiB\n", int(tree.files.size()),
                    mib(double(tree.bytes)));
        QDir(tree.folder).removeRecursively();
        ok = extractBeside("20,000 small files, general archive, version 1, stored", archivePath, 0, 0.6) && ok;
    }
    return ok ? 0 : 1;
}

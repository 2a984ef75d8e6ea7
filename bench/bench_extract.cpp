// Extraction throughput and memory, beside the raw rate of the same work.
//
//   bench_extract [--size MIB] [--item MIB] [--entries N]
//
// Generates, in a temporary folder, archives of about --size MiB (default
// 1024) made of items of --item MiB (default 16): a stored general
// archive, a zlib general archive (version 1) and an LZ4 texture archive
// (version 3). Each is extracted, and the rate is printed beside the rate
// of the same work without an archive around it: copying the stored
// archive file, inflating / LZ4-decoding the same items in a tight loop.
// Then an archive of --entries (default 100,000) small entries is opened.
// Last, crafted archives of less than 1 MiB that declare the most they can
// (a zlib stream and an LZ4 block that decode to hundreds of MiB, tens of
// thousands of entries) are verified and extracted, each printed with its
// peak memory beside the 64 MiB target.
//
// Every piece of work runs in a child process of its own: ru_maxrss counts
// what a forked child shares with its parent, so the parent holds no data.
#include "ba2archive.h"
#include "verify.h"
#include "ba2records.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <lz4.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

enum class Kind { Stored, Zlib, Lz4 };

long peakRssKiB()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss; // KiB on Linux
}

double mibPerSec(uint64_t bytes, qint64 ns)
{
    return ns > 0 ? double(bytes) / (1024.0 * 1024.0) / (double(ns) / 1e9) : 0.0;
}

// Item content that compresses to roughly half: runs of a pseudo-random
// byte mixed with pseudo-random noise.
QByteArray makeItem(int size, uint32_t seed)
{
    QByteArray out(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (int i = 0; i < size;) {
        x = x * 1664525u + 1013904223u;
        const int run = 1 + int((x >> 24) & 15);
        const char c = char(x >> 16);
        for (int k = 0; k < run && i < size; ++k, ++i)
            out[i] = (k & 1) ? char(x >> (k & 7)) : c;
    }
    return out;
}

QByteArray pack(const QByteArray &data, Kind k)
{
    if (k == Kind::Stored)
        return data;
    if (k == Kind::Zlib)
        return qCompress(data).mid(4);
    QByteArray out(LZ4_compressBound(data.size()), '\0');
    out.resize(LZ4_compress_default(data.constData(), out.data(), data.size(), out.size()));
    return out;
}

template <typename Record, void (*encode)(const Record &, uint8_t *)>
void append(QByteArray &out, const Record &r, int size)
{
    uint8_t bytes[ba2::kGeneralRecordSize];
    encode(r, bytes);
    out.append(reinterpret_cast<const char *>(bytes), size);
}

// Writes an archive of count items cycling through the given distinct
// items. LZ4 archives are version 3 texture archives (one RGBA chunk per
// entry); the others are version 1 general archives.
bool writeArchive(const QString &path, Kind kind, const std::vector<QByteArray> &items,
                  const std::vector<QByteArray> &packed, int count, int side)
{
    const bool texture = kind == Kind::Lz4;
    const uint32_t version = texture ? 3 : 1;
    const uint64_t headerSize = uint64_t(ba2::headerSize(version));
    const uint64_t recordSize = texture ? ba2::kTextureHeadSize + ba2::kChunkRecordSize : ba2::kGeneralRecordSize;
    uint64_t dataSize = 0;
    for (int i = 0; i < count; ++i)
        dataSize += uint64_t(packed[size_t(i) % packed.size()].size());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    ba2::Header header;
    header.version = version;
    header.archiveType = texture ? ba2::kTypeTexture : ba2::kTypeGeneral;
    header.fileCount = uint32_t(count);
    header.nameTableOffset = headerSize + recordSize * uint64_t(count) + dataSize;
    uint8_t headerBytes[ba2::kMaxHeaderSize];
    QByteArray head(reinterpret_cast<const char *>(headerBytes), ba2::writeHeader(header, headerBytes));
    uint64_t offset = headerSize + recordSize * uint64_t(count);
    for (int i = 0; i < count; ++i) {
        const QByteArray &p = packed[size_t(i) % packed.size()];
        const uint32_t unpacked = uint32_t(items[size_t(i) % items.size()].size());
        const uint32_t packedSize = kind == Kind::Stored ? 0 : uint32_t(p.size());
        if (texture) {
            ba2::TextureRecordHead r;
            r.nameHash = uint32_t(i);
            r.extension = ba2::tag("dds\0");
            r.chunkCount = 1;
            r.height = uint16_t(side);
            r.width = uint16_t(side);
            r.mipCount = 1;
            r.dxgiFormat = 28;
            append<ba2::TextureRecordHead, ba2::writeTextureRecordHead>(head, r, ba2::kTextureHeadSize);
            ba2::ChunkRecord c;
            c.offset = offset;
            c.packedSize = packedSize;
            c.unpackedSize = unpacked;
            append<ba2::ChunkRecord, ba2::writeChunkRecord>(head, c, ba2::kChunkRecordSize);
        } else {
            ba2::GeneralRecord r;
            r.nameHash = uint32_t(i);
            r.extension = ba2::tag("bin\0");
            r.offset = offset;
            r.packedSize = packedSize;
            r.unpackedSize = unpacked;
            append<ba2::GeneralRecord, ba2::writeGeneralRecord>(head, r, ba2::kGeneralRecordSize);
        }
        offset += uint64_t(p.size());
    }
    if (f.write(head) != head.size())
        return false;
    for (int i = 0; i < count; ++i) {
        const QByteArray &p = packed[size_t(i) % packed.size()];
        if (f.write(p) != p.size())
            return false;
    }
    QByteArray names;
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray("bench/item") + QByteArray::number(i) + (texture ? ".dds" : ".bin");
        ba2::appendNameRecord(names, n.constData(), uint16_t(n.size()));
    }
    return f.write(names) == names.size();
}

// Children print "nanoseconds peakKiB" on stdout.
void report(qint64 ns)
{
    std::printf("%lld %ld\n", static_cast<long long>(ns), peakRssKiB());
}

int side(int itemMiB)
{
    // Square RGBA textures: side x side x 4 bytes per item.
    int s = 1;
    while (uint64_t(s) * 2 * s * 2 * 4 <= uint64_t(itemMiB) << 20 && s < 32768)
        s *= 2;
    return s;
}

void makeItems(Kind kind, int itemSize, std::vector<QByteArray> &items, std::vector<QByteArray> &packed)
{
    for (uint32_t s = 0; s < 4; ++s) {
        items.push_back(makeItem(itemSize, s));
        packed.push_back(pack(items.back(), kind));
    }
}

int childGenerate(Kind kind, const QString &archivePath, int itemMiB, int count)
{
    std::vector<QByteArray> items, packed;
    const int sd = side(itemMiB);
    makeItems(kind, sd * sd * 4, items, packed);
    return writeArchive(archivePath, kind, items, packed, count, sd) ? 0 : 1;
}

int childExtract(const QString &archivePath, const QString &outDir)
{
    Ba2Archive a;
    QElapsedTimer t;
    t.start();
    if (!a.readArchive(archivePath, ProgressHooks()))
        return 3;
    const int code = a.extractAll(outDir, ProgressHooks());
    report(t.nsecsElapsed());
    return code == 1 ? 0 : 4;
}

int childCopy(const QString &from, const QString &to)
{
    QElapsedTimer t;
    t.start();
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    std::vector<char> buf(16u << 20);
    for (;;) {
        const qint64 n = in.read(buf.data(), qint64(buf.size()));
        if (n <= 0)
            break;
        if (out.write(buf.data(), n) != n)
            return 1;
    }
    out.close();
    report(t.nsecsElapsed());
    return 0;
}

int childDecode(Kind kind, int itemMiB, int count)
{
    std::vector<QByteArray> items, packed;
    const int sd = side(itemMiB);
    makeItems(kind, sd * sd * 4, items, packed);
    const int itemSize = sd * sd * 4;
    std::vector<char> a(size_t(itemSize) + 4096), b(size_t(itemSize) + 4096);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i) {
        const QByteArray &p = packed[size_t(i) % packed.size()];
        if (kind == Kind::Zlib) {
            std::memcpy(a.data() + 4, p.constData(), size_t(p.size()));
            a[0] = char(itemSize >> 24);
            a[1] = char(itemSize >> 16);
            a[2] = char(itemSize >> 8);
            a[3] = char(itemSize);
            const QByteArray out = qUncompress(reinterpret_cast<const uchar *>(a.data()), p.size() + 4);
            if (out.size() != itemSize)
                return 1;
        } else if (LZ4_decompress_safe(p.constData(), b.data(), p.size(), int(b.size())) != itemSize) {
            return 1;
        }
    }
    report(t.nsecsElapsed());
    return 0;
}

int childOpen(const QString &archivePath, int entryCount)
{
    std::vector<QByteArray> small{QByteArray(16, 'e')};
    if (!writeArchive(archivePath, Kind::Stored, small, small, entryCount, 2))
        return 1;
    Ba2Archive a;
    QElapsedTimer t;
    t.start();
    if (!a.readArchive(archivePath, ProgressHooks()))
        return 1;
    report(t.nsecsElapsed());
    return 0;
}

// The crafted archives of less than 1 MiB, by name.
QByteArray smallArchive(const QString &name)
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

int childSmall(const QString &name, const QString &archivePath)
{
    const QByteArray bytes = smallArchive(name);
    QFile f(archivePath);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() ? 0 : 1;
}

int childVerify(const QString &archivePath)
{
    Ba2Archive a;
    QElapsedTimer t;
    t.start();
    if (!a.readArchive(archivePath, ProgressHooks()))
        return 3;
    const VerifyReport r = verifyArchive(a);
    report(t.nsecsElapsed());
    return r.itemsChecked > 0 || !r.sound() ? 0 : 4;
}

// Extraction of a crafted archive: whatever its result, the run counts.
int childExtractAny(const QString &archivePath, const QString &outDir)
{
    Ba2Archive a;
    QElapsedTimer t;
    t.start();
    if (!a.readArchive(archivePath, ProgressHooks()))
        return 3;
    a.extractAll(outDir, ProgressHooks());
    report(t.nsecsElapsed());
    return 0;
}

// Runs this program with args; returns {nanoseconds, peak KiB} or {-1, 0}.
std::pair<qint64, long> runChild(const QStringList &args)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(-1);
    const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return {-1, 0};
    if (f.size() != 2)
        return {0, 0};
    return {f[0].toLongLong(), f[1].toLong()};
}

Kind kindOf(const QString &s)
{
    return s == QLatin1String("stored") ? Kind::Stored : s == QLatin1String("zlib") ? Kind::Zlib : Kind::Lz4;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 2 && args[1].startsWith(QLatin1String("--child-"))) {
        const QString what = args[1];
        if (what == QLatin1String("--child-generate") && args.size() == 6)
            return childGenerate(kindOf(args[2]), args[3], args[4].toInt(), args[5].toInt());
        if (what == QLatin1String("--child-extract") && args.size() == 4)
            return childExtract(args[2], args[3]);
        if (what == QLatin1String("--child-copy") && args.size() == 4)
            return childCopy(args[2], args[3]);
        if (what == QLatin1String("--child-decode") && args.size() == 5)
            return childDecode(kindOf(args[2]), args[3].toInt(), args[4].toInt());
        if (what == QLatin1String("--child-open") && args.size() == 4)
            return childOpen(args[2], args[3].toInt());
        if (what == QLatin1String("--child-small") && args.size() == 4)
            return childSmall(args[2], args[3]);
        if (what == QLatin1String("--child-verify") && args.size() == 3)
            return childVerify(args[2]);
        if (what == QLatin1String("--child-extract-any") && args.size() == 4)
            return childExtractAny(args[2], args[3]);
        return 2;
    }

    int sizeMiB = 1024, itemMiB = 16, entryCount = 100000;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--size"))
            sizeMiB = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--item"))
            itemMiB = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--entries"))
            entryCount = args[i + 1].toInt();
    }
    if (sizeMiB <= 0 || itemMiB <= 0 || itemMiB > 1024 || entryCount <= 0) {
        std::fprintf(stderr, "usage: bench_extract [--size MIB] [--item MIB] [--entries N]\n");
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    const int sd = side(itemMiB);
    const int itemSize = sd * sd * 4;
    const int count = std::max(1, int((uint64_t(sizeMiB) << 20) / uint64_t(itemSize)));
    const uint64_t total = uint64_t(itemSize) * uint64_t(count);
    const double rssLimitMiB = 2.0 * itemSize / 1048576.0 + 64.0;
    std::printf("archives of %d items of %.1f MiB (%.1f MiB of data each)\n", count, itemSize / 1048576.0,
                total / 1048576.0);
    std::fflush(stdout);

    for (const char *name : {"stored", "zlib", "LZ4"}) {
        const QString kind = QString::fromLatin1(name);
        const QString archive = dir.filePath(QStringLiteral("bench.ba2"));
        const QString out = dir.filePath(QStringLiteral("out/"));
        if (runChild(
                {QStringLiteral("--child-generate"), kind, archive, QString::number(itemMiB), QString::number(count)})
                .first < 0) {
            std::fprintf(stderr, "cannot write the %s archive\n", name);
            return 1;
        }
        // The raw work runs before and after the extraction and the faster
        // run counts; dirty pages are flushed before each run so that one
        // run's write-back does not slow the next.
        const bool stored = kindOf(kind) == Kind::Stored;
        const char *rawWhat = stored                       ? "file copy"
                              : kindOf(kind) == Kind::Zlib ? "qUncompress loop"
                                                           : "LZ4_decompress_safe loop";
        const double target = stored ? 0.80 : 0.90;
        auto rawRun = [&]() {
            ::sync();
            std::pair<qint64, long> r;
            if (stored) {
                r = runChild({QStringLiteral("--child-copy"), archive, dir.filePath(QStringLiteral("copy.ba2"))});
                QFile::remove(dir.filePath(QStringLiteral("copy.ba2")));
            } else {
                r = runChild(
                    {QStringLiteral("--child-decode"), kind, QString::number(itemMiB), QString::number(count)});
            }
            return r;
        };
        const std::pair<qint64, long> rawBefore = rawRun();
        QDir().mkpath(out);
        ::sync();
        const std::pair<qint64, long> ex = runChild({QStringLiteral("--child-extract"), archive, out});
        QDir(out).removeRecursively();
        const std::pair<qint64, long> rawAfter = rawRun();
        const std::pair<qint64, long> raw =
            rawBefore.first > 0 && (rawAfter.first <= 0 || rawBefore.first < rawAfter.first) ? rawBefore : rawAfter;
        QFile::remove(archive);
        if (ex.first <= 0 || raw.first <= 0) {
            std::fprintf(stderr, "%s run failed\n", name);
            return 1;
        }
        const double rate = mibPerSec(total, ex.first);
        const double rawRate = mibPerSec(total, raw.first);
        const double ratio = rate / rawRate;
        const double rssMiB = double(ex.second) / 1024.0;
        std::printf("%-6s extract %7.1f MiB/s   %s %7.1f MiB/s   ratio %5.1f %% (target >= %.0f %%: %s)\n", name, rate,
                    rawWhat, rawRate, 100.0 * ratio, 100.0 * target, ratio >= target ? "met" : "NOT met");
        std::printf("       extract peak RSS %.1f MiB (target <= 2 x %.1f + 64 = %.1f MiB: %s)\n", rssMiB,
                    itemSize / 1048576.0, rssLimitMiB, rssMiB <= rssLimitMiB ? "met" : "NOT met");
        std::fflush(stdout);
    }

    const std::pair<qint64, long> open = runChild(
        {QStringLiteral("--child-open"), dir.filePath(QStringLiteral("many.ba2")), QString::number(entryCount)});
    if (open.first <= 0)
        return 1;
    const double s = double(open.first) / 1e9;
    std::printf("open %d entries: %.3f s (target < 0.3 s: %s)\n", entryCount, s, s < 0.3 ? "met" : "NOT met");
    std::fflush(stdout);

    for (const char *name : {"zlib-1000MiB", "lz4-250MiB", "40000-textures", "20000-files"}) {
        const QString archive = dir.filePath(QStringLiteral("small.ba2"));
        const QString out = dir.filePath(QStringLiteral("small-out/"));
        if (runChild({QStringLiteral("--child-small"), QString::fromLatin1(name), archive}).first < 0)
            return 1;
        const qint64 bytes = QFileInfo(archive).size();
        const std::pair<qint64, long> v = runChild({QStringLiteral("--child-verify"), archive});
        QDir().mkpath(out);
        const std::pair<qint64, long> x = runChild({QStringLiteral("--child-extract-any"), archive, out});
        QDir(out).removeRecursively();
        QFile::remove(archive);
        if (v.first <= 0 || x.first <= 0) {
            std::fprintf(stderr, "%s run failed\n", name);
            return 1;
        }
        const double vMiB = double(v.second) / 1024.0, xMiB = double(x.second) / 1024.0;
        std::printf("%-15s %7lld bytes: verify peak RSS %5.1f MiB, extract %5.1f MiB (target < 64 MiB: %s)\n", name,
                    static_cast<long long>(bytes), vMiB, xMiB,
                    bytes < (1 << 20) && vMiB < 64.0 && xMiB < 64.0 ? "met" : "NOT met");
        std::fflush(stdout);
    }
    return 0;
}

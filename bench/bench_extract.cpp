// Extraction throughput and memory, beside the raw rate of the same work.
//
//   bench_extract [--size MIB] [--item MIB] [--entries N]
//
// Generates, in a temporary folder, archives of about --size MiB (default
// 1024) made of items of --item MiB (default 16): a stored general
// archive, a zlib general archive (version 1) and an LZ4 texture archive
// (version 3). Each is extracted in a child process (so that its peak
// resident memory is its own), and the rate is printed beside the rate of
// the same work without an archive around it: copying the stored archive
// file, inflating / LZ4-decoding the same items in a tight loop. Then an
// archive of --entries (default 100,000) small entries is opened.
#include "ba2archive.h"
#include "ba2format.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <lz4.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/resource.h>

namespace {

enum class Kind { Stored, Zlib, Lz4 };

const char *kindName(Kind k)
{
    return k == Kind::Stored ? "stored" : k == Kind::Zlib ? "zlib" : "LZ4";
}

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

void putU16(QByteArray &b, uint16_t v)
{
    char t[2];
    ba2::writeU16(t, v);
    b.append(t, 2);
}
void putU32(QByteArray &b, uint32_t v)
{
    char t[4];
    ba2::writeU32(t, v);
    b.append(t, 4);
}
void putU64(QByteArray &b, uint64_t v)
{
    char t[8];
    ba2::writeU64(t, v);
    b.append(t, 8);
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
    const uint64_t recordSize = texture ? 24 + 24 : 36;
    uint64_t dataSize = 0;
    for (int i = 0; i < count; ++i)
        dataSize += uint64_t(packed[size_t(i) % packed.size()].size());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray head;
    head.append(char('B')).append('T').append('D').append('X');
    putU32(head, version);
    head.append(texture ? "DX10" : "GNRL", 4);
    putU32(head, uint32_t(count));
    putU64(head, headerSize + recordSize * uint64_t(count) + dataSize);
    if (version == 3) {
        putU64(head, 1);
        putU32(head, 3);
    }
    uint64_t offset = headerSize + recordSize * uint64_t(count);
    for (int i = 0; i < count; ++i) {
        const QByteArray &p = packed[size_t(i) % packed.size()];
        const uint32_t unpacked = uint32_t(items[size_t(i) % items.size()].size());
        const uint32_t packedSize = kind == Kind::Stored ? 0 : uint32_t(p.size());
        putU32(head, uint32_t(i));
        head.append(texture ? "dds\0" : "bin\0", 4);
        putU32(head, 0);
        if (texture) {
            head.append(char(0)).append(char(1));
            putU16(head, 24);
            putU16(head, uint16_t(side));
            putU16(head, uint16_t(side));
            head.append(char(1)).append(char(28));
            putU16(head, 0x0800);
        } else {
            putU32(head, ba2::kFileFlagsWritten);
        }
        putU64(head, offset);
        putU32(head, packedSize);
        putU32(head, unpacked);
        if (texture) {
            putU16(head, 0);
            putU16(head, 0);
        }
        putU32(head, ba2::kSentinel);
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
        putU16(names, uint16_t(n.size()));
        names += n;
    }
    return f.write(names) == names.size();
}

// Child: read and extract, print "nanoseconds peakKiB code".
int childExtract(const QString &archivePath, const QString &outDir)
{
    Ba2Archive a;
    QElapsedTimer t;
    t.start();
    if (!a.readArchive(archivePath, ProgressHooks()))
        return 3;
    const int code = a.extractAll(outDir, ProgressHooks());
    std::printf("%lld %ld %d\n", static_cast<long long>(t.nsecsElapsed()), peakRssKiB(), code);
    return code == 1 ? 0 : 4;
}

qint64 copyFile(const QString &from, const QString &to)
{
    QElapsedTimer t;
    t.start();
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    std::vector<char> buf(16u << 20);
    for (;;) {
        const qint64 n = in.read(buf.data(), qint64(buf.size()));
        if (n <= 0)
            break;
        if (out.write(buf.data(), n) != n)
            return -1;
    }
    out.close();
    return t.nsecsElapsed();
}

qint64 rawDecode(Kind kind, const std::vector<QByteArray> &items, const std::vector<QByteArray> &packed, int count)
{
    std::vector<char> a(size_t(items[0].size()) + 4096), b(size_t(items[0].size()) + 4096);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i) {
        const QByteArray &p = packed[size_t(i) % packed.size()];
        const int unpacked = items[size_t(i) % items.size()].size();
        if (kind == Kind::Zlib) {
            std::memcpy(a.data() + 4, p.constData(), size_t(p.size()));
            a[0] = char(unpacked >> 24);
            a[1] = char(unpacked >> 16);
            a[2] = char(unpacked >> 8);
            a[3] = char(unpacked);
            const QByteArray out = qUncompress(reinterpret_cast<const uchar *>(a.data()), p.size() + 4);
            if (out.size() != unpacked)
                return -1;
        } else {
            if (LZ4_decompress_safe(p.constData(), b.data(), p.size(), int(b.size())) != unpacked)
                return -1;
        }
    }
    return t.nsecsElapsed();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--child-extract"))
        return childExtract(args[2], args[3]);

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

    // Square RGBA textures: side x side x 4 bytes per item.
    int side = 1;
    while (uint64_t(side) * 2 * side * 2 * 4 <= uint64_t(itemMiB) << 20 && side < 32768)
        side *= 2;
    const int itemSize = side * side * 4;
    const int count = std::max(1, int((uint64_t(sizeMiB) << 20) / uint64_t(itemSize)));
    const uint64_t total = uint64_t(itemSize) * uint64_t(count);
    std::printf("archives of %d items of %.1f MiB (%.1f MiB each); largest item %.1f MiB\n", count,
                itemSize / 1048576.0, total / 1048576.0, itemSize / 1048576.0);
    const double rssLimitMiB = 2.0 * itemSize / 1048576.0 + 64.0;

    std::vector<QByteArray> items;
    for (uint32_t s = 0; s < 4; ++s)
        items.push_back(makeItem(itemSize, s));

    for (Kind kind : {Kind::Stored, Kind::Zlib, Kind::Lz4}) {
        std::vector<QByteArray> packed;
        for (const QByteArray &it : items)
            packed.push_back(pack(it, kind));
        const QString archive = dir.filePath(QStringLiteral("bench.ba2"));
        const QString out = dir.filePath(QStringLiteral("out/"));
        QDir().mkpath(out);
        if (!writeArchive(archive, kind, items, packed, count, side)) {
            std::fprintf(stderr, "cannot write the %s archive\n", kindName(kind));
            return 1;
        }
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child-extract"), archive, out});
        child.waitForFinished(-1);
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        if (child.exitCode() != 0 || fields.size() != 3) {
            std::fprintf(stderr, "%s extraction failed (exit %d)\n", kindName(kind), child.exitCode());
            return 1;
        }
        const qint64 ns = fields[0].toLongLong();
        const double rssMiB = fields[1].toDouble() / 1024.0;
        const double rate = mibPerSec(total, ns);
        QDir(out).removeRecursively();

        qint64 rawNs = 0;
        const char *rawWhat = nullptr;
        double target = 0;
        if (kind == Kind::Stored) {
            rawNs = copyFile(archive, dir.filePath(QStringLiteral("copy.ba2")));
            QFile::remove(dir.filePath(QStringLiteral("copy.ba2")));
            rawWhat = "file copy";
            target = 0.80;
        } else {
            rawNs = rawDecode(kind, items, packed, count);
            rawWhat = kind == Kind::Zlib ? "qUncompress loop" : "LZ4_decompress_safe loop";
            target = 0.90;
        }
        QFile::remove(archive);
        const double raw = mibPerSec(total, rawNs);
        const double ratio = raw > 0 ? rate / raw : 0;
        std::printf("%-6s extract %8.1f MiB/s   %s %8.1f MiB/s   ratio %5.1f %% (target >= %.0f %%: %s)\n",
                    kindName(kind), rate, rawWhat, raw, 100.0 * ratio, 100.0 * target,
                    ratio >= target ? "met" : "NOT met");
        std::printf("       peak RSS %.1f MiB (target <= %.1f MiB: %s)\n", rssMiB, rssLimitMiB,
                    rssMiB <= rssLimitMiB ? "met" : "NOT met");
        std::fflush(stdout);
    }

    // Opening an archive of many small entries.
    {
        std::vector<QByteArray> small{QByteArray(16, 'e')};
        const QString archive = dir.filePath(QStringLiteral("many.ba2"));
        if (!writeArchive(archive, Kind::Stored, small, small, entryCount, 2))
            return 1;
        Ba2Archive a;
        QElapsedTimer t;
        t.start();
        const bool ok = a.readArchive(archive, ProgressHooks());
        const double s = double(t.nsecsElapsed()) / 1e9;
        std::printf("open %d entries: %.3f s (target < 0.3 s: %s)%s\n", entryCount, s, s < 0.3 ? "met" : "NOT met",
                    ok ? "" : "  READ FAILED");
    }
    return 0;
}

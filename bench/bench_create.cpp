// Archive creation speed: a generated folder of mixed files (about 1 GiB by
// default) archived stored, with zlib level 1, LZ4 mode 1 and LZ4 mode 2,
// beside a plain copy of the same files and the raw rate of the same
// compression calls on the same bytes; then LZ4 mode 2 against mode 1 on
// 5,000 files of 4 KiB.
//
//   bench_create [--size MIB] [--dir FOLDER] [--small-files N]
//
// All files are in the page cache when measured (they were just written),
// so the figures compare the writer's own work, not the disk.
#include "crc32.h"
#include "loosefiles.h"
#include "lz4highmem.h"
#include "pathrecord.h"
#include "writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <lz4.h>

#include <cstdio>
#include <vector>

namespace {

// Mixed content: runs of text-like bytes, repeats from up to 64 KiB back and
// noise, so that every compressor has work of the kind real mods give it.
QByteArray content(int size, uint32_t seed)
{
    QByteArray b(size, 0);
    uint32_t x = seed * 2654435761u + 17;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    static const char words[] = "the archive texture mesh sound script quest actor weapon armor ";
    int i = 0;
    while (i < size) {
        const uint32_t kind = next() % 4;
        const int run = int(64 + next() % 4096);
        for (int k = 0; k < run && i < size; ++k, ++i) {
            if (kind == 0)
                b[i] = char(next());
            else if (kind == 1 && i > 70000)
                b[i] = b[i - 1 - int(next() % 65000)];
            else
                b[i] = words[(i + seed) % (sizeof(words) - 1)];
        }
    }
    return b;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

struct Set {
    QStringList files;
    qint64 bytes = 0;
};

Set generate(const QString &root, qint64 total)
{
    static const int sizes[] = {4096, 20000, 65536, 300000, 1 << 20, 5 << 20, 16 << 20, 48 << 20};
    Set s;
    int n = 0;
    while (s.bytes < total) {
        const int size = int(qMin<qint64>(sizes[n % 8], total - s.bytes));
        const QString dir = root + QStringLiteral("/d%1").arg(n % 13);
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/f%1.bin").arg(n);
        if (!writeFile(path, content(size, uint32_t(n))))
            return Set();
        s.files << path;
        s.bytes += size;
        ++n;
    }
    return s;
}

double mibPerSecond(qint64 bytes, qint64 ns)
{
    return ns > 0 ? double(bytes) / (1 << 20) / (double(ns) / 1e9) : 0.0;
}

qint64 plainCopy(const Set &s, const QString &target)
{
    QElapsedTimer t;
    t.start();
    QFile out(target);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (const QString &p : s.files) {
        QFile in(p);
        in.open(QIODevice::ReadOnly);
        const QByteArray b = in.readAll();
        out.write(b);
    }
    out.close();
    const qint64 ns = t.nsecsElapsed();
    QFile::remove(target);
    return ns;
}

// Compression time alone, file by file, on the same bytes.
qint64 rawCompress(const Set &s, int method)
{
    qint64 ns = 0;
    std::vector<char> out;
    for (const QString &p : s.files) {
        QFile in(p);
        in.open(QIODevice::ReadOnly);
        const QByteArray b = in.readAll();
        const int bound = LZ4_compressBound(b.size());
        if (out.size() < size_t(bound))
            out.resize(size_t(bound));
        QElapsedTimer t;
        t.start();
        if (method == 0) {
            const QByteArray z = qCompress(b, 1);
            Q_UNUSED(z);
        } else if (method == 1) {
            LZ4_compress_default(b.constData(), out.data(), b.size(), bound);
        } else {
            lz4CompressHighMemory(b.constData(), out.data(), b.size(), bound);
        }
        ns += t.nsecsElapsed();
    }
    return ns;
}

qint64 createArchive(const QString &folder, const QString &archive, int version, int zlib, int lz4, int *result)
{
    const Crc32Table table;
    LooseFileList list;
    LooseFileRoot root;
    scanLooseFolder(list, folder, false, root, table, {});
    list.sort();
    QElapsedTimer t;
    t.start();
    *result = writeArchive(list.recordsForWriter(), archive, false, version, zlib, lz4, ProgressHooks());
    const qint64 ns = t.nsecsElapsed();
    QFile::remove(archive);
    return ns;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 sizeMiB = 1024;
    int smallFiles = 5000;
    QString base;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--size"))
            sizeMiB = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--dir"))
            base = args[i + 1];
        else if (args[i] == QLatin1String("--small-files"))
            smallFiles = args[i + 1].toInt();
    }
    QTemporaryDir tmp(base.isEmpty() ? QDir::tempPath() + "/bench_create-XXXXXX" : base + "/bench_create-XXXXXX");
    if (!tmp.isValid()) {
        std::fprintf(stderr, "cannot create a work folder\n");
        return 1;
    }
    const QString folder = tmp.path() + "/data";
    const QString archive = tmp.path() + "/out.ba2";

    std::printf("generating %lld MiB of mixed files...\n", sizeMiB);
    std::fflush(stdout);
    const Set s = generate(folder, sizeMiB << 20);
    if (s.files.isEmpty())
        return 1;
    std::printf("%d files, %lld bytes\n\n", int(s.files.size()), s.bytes);

    plainCopy(s, tmp.path() + "/warm"); // bring every file into the page cache
    const qint64 copyNs = plainCopy(s, tmp.path() + "/copy");
    std::printf("plain file copy           %8.1f MiB/s\n", mibPerSecond(s.bytes, copyNs));

    int r = 0;
    const qint64 storedNs = createArchive(folder, archive, 2, 0, 0, &r);
    std::printf("archive, stored           %8.1f MiB/s  (%.0f %% of the copy; target >= 80 %%)  result %d\n",
                mibPerSecond(s.bytes, storedNs), 100.0 * double(copyNs) / double(storedNs), r);

    struct Mode {
        const char *name;
        int version, zlib, lz4, raw;
    };
    const Mode modes[] = {{"zlib level 1", 2, 1, 0, 0}, {"LZ4 mode 1", 3, 0, 1, 1}, {"LZ4 mode 2", 3, 0, 2, 2}};
    qint64 lz4Mode1Ns = 0;
    for (const Mode &m : modes) {
        const qint64 rawNs = rawCompress(s, m.raw);
        const qint64 archNs = createArchive(folder, archive, m.version, m.zlib, m.lz4, &r);
        std::printf("raw %-22s %8.1f MiB/s\n", m.name, mibPerSecond(s.bytes, rawNs));
        std::printf("archive, %-17s %8.1f MiB/s  (%.0f %% of raw%s)  result %d\n", m.name,
                    mibPerSecond(s.bytes, archNs), 100.0 * double(rawNs) / double(archNs),
                    m.raw == 2 ? "" : "; target >= 90 %", r);
        if (m.raw == 1)
            lz4Mode1Ns = archNs;
    }
    Q_UNUSED(lz4Mode1Ns);

    // Many small files: the per-piece cost of the high-memory mode.
    const QString smallFolder = tmp.path() + "/small";
    QDir().mkpath(smallFolder);
    for (int i = 0; i < smallFiles; ++i)
        writeFile(smallFolder + QStringLiteral("/s%1.bin").arg(i), content(4096, uint32_t(1000 + i)));
    const qint64 small1 = createArchive(smallFolder, archive, 3, 0, 1, &r);
    const int r1 = r;
    const qint64 small2 = createArchive(smallFolder, archive, 3, 0, 2, &r);
    std::printf("\n%d files of 4 KiB: LZ4 mode 1 %.3f s (result %d), LZ4 mode 2 %.3f s (result %d): "
                "%.2fx (target <= 3x)\n",
                smallFiles, double(small1) / 1e9, r1, double(small2) / 1e9, r, double(small2) / double(small1));
    return 0;
}

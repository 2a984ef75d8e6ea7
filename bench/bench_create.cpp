// Archive creation: a generated folder of mixed files (about 1 GiB by
// default) archived stored, with zlib levels 1 and 9 and LZ4 modes 1 and 2,
// with a thread per core and with one thread, beside a plain copy of the
// same files into one file (without and with an fsync, as a save ends with
// one) and the one-thread rate of the same compression calls on the same
// bytes. Each run prints its peak resident memory and the longest time the
// writer went without calling the keep-alive hook (keepResponsive); a save of many small
// files adds the same pause figure, and LZ4 mode 2 is weighed against mode 1
// on small files.
//
//   bench_create [--size MIB] [--dir FOLDER] [--small-files N] [--many-files N]
//
// All files are in the page cache when measured (they were just written and
// read), so the figures compare the writer's own work and the disk's flush.
#include "benchcontent.h"
#include "format/crc32.h"
#include "write/loosefiles.h"
#include "codec/lz4highmem.h"
#include "write/pathrecord.h"
#include "system/cpucount.h"
#include "system/workpool.h"
#include "write/writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

struct Set {
    QStringList files;
    qint64 bytes = 0;
    qint64 largest = 0;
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
        if (!writeFile(path, benchContent(size, uint32_t(n))))
            return Set();
        s.files << path;
        s.bytes += size;
        s.largest = qMax<qint64>(s.largest, size);
        ++n;
    }
    return s;
}

Set generateMany(const QString &root, int count)
{
    Set s;
    for (int n = 0; n < count; ++n) {
        const QString dir = root + QStringLiteral("/d%1/e%2").arg(n % 50).arg(n % 7);
        if (n < 350)
            QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/s%1.txt").arg(n);
        const QByteArray b = benchContent(1000 + int(uint32_t(n) * 2654435761u % 7000), uint32_t(5000 + n));
        if (!writeFile(path, b))
            return Set();
        s.files << path;
        s.bytes += b.size();
        s.largest = qMax<qint64>(s.largest, b.size());
    }
    return s;
}

double mib(qint64 bytes)
{
    return double(bytes) / (1 << 20);
}

double mibPerSecond(qint64 bytes, qint64 ns)
{
    return ns > 0 ? mib(bytes) / (double(ns) / 1e9) : 0.0;
}

qint64 plainCopy(const Set &s, const QString &target, bool sync)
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
    out.flush();
#if defined(__linux__)
    if (sync)
        fsync(out.handle());
#else
    Q_UNUSED(sync);
#endif
    out.close();
    const qint64 ns = t.nsecsElapsed();
    QFile::remove(target);
    return ns;
}

// The one-thread time of the writer's compression calls, file by file, on
// the same bytes (reading the files is not timed).
qint64 rawCompress(const Set &s, int version, int zlib, int lz4)
{
    qint64 ns = 0;
    std::vector<unsigned char> out;
    for (const QString &p : s.files) {
        QFile in(p);
        in.open(QIODevice::ReadOnly);
        const QByteArray b = in.readAll();
        const auto *src = reinterpret_cast<const unsigned char *>(b.constData());
        const size_t bound =
            version == 3 ? size_t(LZ4_compressBound(b.size())) : size_t(compressBound(uLong(b.size())));
        if (out.size() < bound)
            out.resize(bound);
        QElapsedTimer t;
        t.start();
        if (version != 3) {
            uLongf n = uLongf(out.size());
            compress2(out.data(), &n, src, uLong(b.size()), zlib);
        } else if (lz4 == 1) {
            LZ4_compress_default(b.constData(), reinterpret_cast<char *>(out.data()), b.size(), int(out.size()));
        } else {
            lz4CompressHighMemory(b.constData(), reinterpret_cast<char *>(out.data()), b.size(), int(out.size()));
        }
        ns += t.nsecsElapsed();
    }
    return ns;
}

// Peak resident memory since the last reset, in bytes (0 where unknown).
void resetPeakMemory()
{
#if defined(__linux__)
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
#endif
}

qint64 peakMemory()
{
#if defined(__linux__)
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
#endif
    return 0;
}

struct Run {
    int result = 0;
    qint64 ns = 0;
    qint64 peak = 0;
    qint64 longestPauseNs = 0;
};

Run createArchive(const QString &folder, const QString &archive, int version, int zlib, int lz4, int jobs)
{
    const Crc32Table table;
    LooseFileList list;
    LooseFileRoot root;
    scanLooseFolder(list, folder, false, root, table, {});
    list.sort();
    QElapsedTimer t;
    qint64 last = 0;
    Run r;
    ProgressHooks hooks;
    hooks.keepResponsive = [&] {
        const qint64 now = t.nsecsElapsed();
        r.longestPauseNs = qMax(r.longestPauseNs, now - last);
        last = now;
    };
    resetPeakMemory();
    t.start();
    r.result = writeArchive(list.recordsForWriter(), archive, false, version, zlib, lz4, hooks, jobs);
    r.ns = t.nsecsElapsed();
    r.longestPauseNs = qMax(r.longestPauseNs, r.ns - last);
    r.peak = peakMemory();
    QFile::remove(archive);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 sizeMiB = 1024;
    int smallFiles = 5000;
    int manyFiles = 20000;
    QString base;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--size"))
            sizeMiB = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--dir"))
            base = args[i + 1];
        else if (args[i] == QLatin1String("--small-files"))
            smallFiles = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--many-files"))
            manyFiles = args[i + 1].toInt();
    }
    QTemporaryDir tmp(base.isEmpty() ? QDir::tempPath() + "/bench_create-XXXXXX" : base + "/bench_create-XXXXXX");
    if (!tmp.isValid()) {
        std::fprintf(stderr, "cannot create a work folder\n");
        return 1;
    }
    const QString folder = tmp.path() + "/data";
    const QString archive = tmp.path() + "/out.ba2";
    const int cores = usableCpuCount(); // the CPUs this process may use
    const int workers = OrderedPool::workersFor(0);
    const int scale = std::min(cores, 8);
    std::printf("%d cores: %d compressing threads by default\n", cores, workers);

    std::printf("generating %lld MiB of mixed files...\n", sizeMiB);
    std::fflush(stdout);
    const Set s = generate(folder, sizeMiB << 20);
    if (s.files.isEmpty())
        return 1;
    std::printf("%d files, %lld bytes, largest %lld bytes\n\n", int(s.files.size()), s.bytes, s.largest);
    // 64 MiB + jobs x 2 x the largest piece (a general file is one piece).
    const qint64 memoryTarget = (qint64(64) << 20) + qint64(workers) * 2 * s.largest;

    plainCopy(s, tmp.path() + "/warm", false); // bring every file into the page cache
    const qint64 copyNs = plainCopy(s, tmp.path() + "/copy", false);
    const qint64 copySyncNs = plainCopy(s, tmp.path() + "/copy", true);
    std::printf("plain copy into one file          %8.1f MiB/s  %6.2f s\n", mibPerSecond(s.bytes, copyNs),
                double(copyNs) / 1e9);
    std::printf("plain copy with fsync             %8.1f MiB/s  %6.2f s\n", mibPerSecond(s.bytes, copySyncNs),
                double(copySyncNs) / 1e9);

    auto report = [&](const char *name, int jobs, const Run &r) {
        std::printf(
            "archive, %-14s jobs %-3s %8.1f MiB/s  %6.2f s  peak %6.0f MiB  longest pause %5.1f ms  result %d\n", name,
            jobs == 1 ? "1" : "all", mibPerSecond(s.bytes, r.ns), double(r.ns) / 1e9, mib(r.peak),
            double(r.longestPauseNs) / 1e6, r.result);
    };
    auto memoryLine = [&](const Run &r) {
        std::printf(
            "    peak memory %.0f MiB against 64 MiB + %d x 2 x %.0f MiB = %.0f MiB: %.2f of the target (<= 1)\n",
            mib(r.peak), workers, mib(s.largest), mib(memoryTarget), double(r.peak) / double(memoryTarget));
    };

    const Run stored = createArchive(folder, archive, 2, 0, 0, 0);
    const Run storedOne = createArchive(folder, archive, 2, 0, 0, 1);
    report("stored", 0, stored);
    report("stored", 1, storedOne);
    std::printf("    time %.2f x the plain copy, %.2f x the copy with fsync (target <= 1.25)\n",
                double(stored.ns) / double(copyNs), double(stored.ns) / double(copySyncNs));
    memoryLine(stored);

    struct Mode {
        const char *name;
        int version, zlib, lz4;
    };
    const Mode modes[] = {
        {"zlib level 1", 2, 1, 0}, {"zlib level 9", 2, 9, 0}, {"LZ4 mode 1", 3, 0, 1}, {"LZ4 mode 2", 3, 0, 2}};
    for (const Mode &m : modes) {
        const qint64 rawNs = rawCompress(s, m.version, m.zlib, m.lz4);
        const Run all = createArchive(folder, archive, m.version, m.zlib, m.lz4, 0);
        const Run one = createArchive(folder, archive, m.version, m.zlib, m.lz4, 1);
        const double raw = mibPerSecond(s.bytes, rawNs);
        std::printf("\nraw %-14s one thread %8.1f MiB/s\n", m.name, raw);
        report(m.name, 0, all);
        report(m.name, 1, one);
        std::printf("    all cores: %.2f x min(cores, 8) x raw (target >= 0.70); one thread: %.2f x raw\n",
                    mibPerSecond(s.bytes, all.ns) / (scale * raw), mibPerSecond(s.bytes, one.ns) / raw);
        if (m.lz4 == 2)
            std::printf("    (the high-memory compressor's working states are not part of the memory target)\n");
        else
            memoryLine(all);
    }

    // Many small files: the per-file cost, and how often the window is
    // kept alive.
    const QString manyFolder = tmp.path() + "/many";
    const Set many = generateMany(manyFolder, manyFiles);
    plainCopy(many, tmp.path() + "/warm", false);
    std::printf("\n%d files of 1-8 KB (%.1f MiB)\n", int(many.files.size()), mib(many.bytes));
    for (const Mode &m : {Mode{"stored", 2, 0, 0}, Mode{"zlib level 1", 2, 1, 0}}) {
        for (int jobs : {0, 1}) {
            const Run r = createArchive(manyFolder, archive, m.version, m.zlib, m.lz4, jobs);
            std::printf("archive, %-14s jobs %-3s %6.2f s  longest pause %5.1f ms (target <= 100)  result %d\n", m.name,
                        jobs == 1 ? "1" : "all", double(r.ns) / 1e9, double(r.longestPauseNs) / 1e6, r.result);
        }
    }

    // Many small files: the per-piece cost of the high-memory mode.
    const QString smallFolder = tmp.path() + "/small";
    QDir().mkpath(smallFolder);
    for (int i = 0; i < smallFiles; ++i)
        writeFile(smallFolder + QStringLiteral("/s%1.bin").arg(i), benchContent(4096, uint32_t(1000 + i)));
    for (int jobs : {0, 1}) {
        const Run small1 = createArchive(smallFolder, archive, 3, 0, 1, jobs);
        const Run small2 = createArchive(smallFolder, archive, 3, 0, 2, jobs);
        std::printf("\n%d files of 4 KiB, jobs %s: LZ4 mode 1 %.3f s (result %d), LZ4 mode 2 %.3f s (result %d): "
                    "%.2fx (target <= 3x)",
                    smallFiles, jobs == 1 ? "1" : "all", double(small1.ns) / 1e9, small1.result,
                    double(small2.ns) / 1e9, small2.result, double(small2.ns) / double(small1.ns));
    }
    std::printf("\n");
    return 0;
}

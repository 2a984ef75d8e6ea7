// Archive creation: a generated folder of mixed files (about 1 GiB by
// default) archived stored, with zlib levels 1 and 9 and LZ4 modes 1 and 2,
// with a thread per core and with one thread, beside a plain copy of the
// same files into one file (without and with an fsync, as a save ends with
// one) and the one-thread rate of the same compression calls on the same
// bytes. Each run prints its peak resident memory and the longest time the
// writer went without calling the keep-alive hook (keepResponsive); a save of many small
// files adds the same pause figure, and LZ4 mode 2 is weighed against mode 1
// on small files. Then two mod-shaped folders (modtree.h): one mod of about
// 2,000 small files and 62 textures and sounds, archived as a general
// archive with zlib levels 1 and 9 and its textures/ as an LZ4 texture
// archive; and 20,000 files of 1-20 KB of several mods, with zlib levels 1
// and 9. Each with all cores and with --jobs 1, their ratio printed beside
// its target.
//
//   bench_create [--sets LIST] [--size MIB] [--dir FOLDER] [--small-files N]
//                [--many-files N] [--mod-scale F] [--runs N]
//
//   --sets LIST     comma-separated sets to run (default: all of them):
//                   large      the --size MiB folder of mixed files
//                   many       --many-files (20,000) files of 1-8 KB
//                   small      --small-files (5,000) files of 4 KiB, LZ4 modes
//                   mod        the mod-shaped folder
//                   mod-small  the 20,000 files of 1-20 KB
//                   textures   84 textures of 0.7-22 MB, jobs 1, 2, 4, 8 and all
//   --mod-scale F   the mod folder with F times as many files (default 1)
//   --runs N        the mod sets' figures are the best of N runs (default 1)
//
// All files are in the page cache when measured (they were just written and
// read), so the figures compare the writer's own work and the disk's flush.
#include "benchcontent.h"
#include "benchsupport.h"
#include "modtree.h"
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
#include <atomic>
#include <cstdio>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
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

struct Run {
    int result = 0;
    qint64 ns = 0;
    qint64 peak = 0;
    qint64 longestPauseNs = 0;
    long minorFaults = 0; // pages the save faulted in (the process's, during the save)
};

long minorFaultsSoFar()
{
#if defined(__linux__)
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_minflt;
#else
    return 0;
#endif
}

// Archives the folders (each named from the folder that holds the first,
// so the top folders of a tree give names such as "meshes/...").
Run createArchive(const QStringList &folders, const QString &archive, bool texture, int version, int zlib, int lz4,
                  int jobs)
{
    LooseFileList list = looseListOf(folders);
    QElapsedTimer t;
    qint64 last = 0;
    Run r;
    ProgressHooks hooks;
    hooks.keepResponsive = [&] {
        const qint64 now = t.nsecsElapsed();
        r.longestPauseNs = qMax(r.longestPauseNs, now - last);
        last = now;
    };
    // Kept as the window's job keeps them, so that counting them is in the
    // figures.
    std::atomic<int> bytesShown{0};
    hooks.setBytes = [&bytesShown](uint64_t done, uint64_t total) { bytesShown.store(bytesProgressValue(done, total)); };
    resetPeakMemory();
    const long faultsBefore = minorFaultsSoFar();
    t.start();
    r.result = writeCodeNumber(writeArchive(list.recordsForWriter(), archive, texture, version, zlib, lz4, hooks, jobs).code);
    r.ns = t.nsecsElapsed();
    r.minorFaults = minorFaultsSoFar() - faultsBefore;
    r.longestPauseNs = qMax(r.longestPauseNs, r.ns - last);
    r.peak = peakMemory();
    QFile::remove(archive);
    return r;
}

Run createArchive(const QString &folder, const QString &archive, int version, int zlib, int lz4, int jobs)
{
    return createArchive(QStringList{folder}, archive, false, version, zlib, lz4, jobs);
}

// The fastest of runs runs of one archive (its pause and peak the largest
// of all runs, as the worst case counts for those).
Run bestOf(int runs, const std::function<Run()> &once)
{
    Run best;
    for (int i = 0; i < std::max(1, runs); ++i) {
        const Run r = once();
        if (i == 0 || (r.result == 1 && r.ns < best.ns) || best.result != 1) {
            const qint64 peak = std::max(best.peak, r.peak), pause = std::max(best.longestPauseNs, r.longestPauseNs);
            best = r;
            best.peak = peak;
            best.longestPauseNs = pause;
        } else {
            best.peak = std::max(best.peak, r.peak);
            best.longestPauseNs = std::max(best.longestPauseNs, r.longestPauseNs);
        }
    }
    return best;
}

Set setOf(const QStringList &files)
{
    Set s;
    s.files = files;
    for (const QString &f : files) {
        const qint64 size = QFileInfo(f).size();
        s.bytes += size;
        s.largest = std::max(s.largest, size);
    }
    return s;
}

// One archive of a generated tree, made with all cores and with --jobs 1:
// times, the speed-up against its target, and the one-thread rate of the
// compression calls alone on the same files.
struct ArchiveJob {
    const char *name;
    QStringList folders; // scanned in this order
    bool texture;
    int version, zlib, lz4;
};

bool compareJobs(const ArchiveJob &job, const Set &s, double target, const char *targetText, int workers, int runs,
                 const QString &archive)
{
    std::printf("%s\n", job.name);
    std::fflush(stdout);
    const Run all = bestOf(
        runs, [&] { return createArchive(job.folders, archive, job.texture, job.version, job.zlib, job.lz4, 0); });
    const Run one = bestOf(
        runs, [&] { return createArchive(job.folders, archive, job.texture, job.version, job.zlib, job.lz4, 1); });
    const qint64 rawNs = rawCompress(s, job.version, job.zlib, job.lz4);
    // The pause target is the window's, which saves with all cores.
    for (const Run *r : {&all, &one})
        std::printf("  jobs %-3s %8.1f MiB/s  %6.2f s  peak %6.0f MiB  longest pause %6.1f ms%s  result %d\n",
                    r == &all ? "all" : "1", mibPerSecond(s.bytes, r->ns), double(r->ns) / 1e9, mib(r->peak),
                    double(r->longestPauseNs) / 1e6,
                    r == &all ? (r->longestPauseNs <= 100000000 ? " (target <= 100: met)" : " (target <= 100: NOT met)")
                              : "",
                    r->result);
    const double speedUp = all.ns > 0 ? double(one.ns) / double(all.ns) : 0.0;
    std::printf("  all cores %.2f x the speed of --jobs 1 (target >= %s%.2f: %s)\n", speedUp, targetText, target,
                verdict(speedUp >= target));
    const double raw = mibPerSecond(s.bytes, rawNs);
    std::printf("  one thread compressing the same files alone %.1f MiB/s: --jobs 1 at %.2f x it, all cores at %.2f x "
                "it\n",
                raw, raw > 0 ? mibPerSecond(s.bytes, one.ns) / raw : 0.0,
                raw > 0 ? mibPerSecond(s.bytes, all.ns) / raw : 0.0);
    const qint64 memoryTarget = (qint64(64) << 20) + qint64(workers) * 2 * s.largest;
    std::printf("  peak memory %.0f MiB against 64 MiB + %d x 2 x %.1f MiB (the largest file) = %.0f MiB (%s)\n",
                mib(all.peak), workers, mib(s.largest), mib(memoryTarget), verdict(all.peak <= memoryTarget));
    std::fflush(stdout);
    return all.result == 1 && one.result == 1;
}

// The mod-shaped folder: a general archive of all of it at zlib levels 1
// and 9, and its textures as an LZ4 texture archive.
bool modSet(const QString &work, double scale, int cores, int workers, int runs)
{
    QElapsedTimer t;
    t.start();
    const GeneratedTree tree = writeModTree(work + "/mod", 1, scale);
    if (!tree.ok) {
        std::fprintf(stderr, "cannot write the mod-shaped folder\n");
        return false;
    }
    const Set all = setOf(tree.files);
    const Set textures = setOf(tree.textures);
    std::printf("\nmod-shaped folder: %d files, %.1f MiB (%d textures, %.1f MiB), largest %.1f MiB, written in %.1f "
                "s\n",
                int(all.files.size()), mib(all.bytes), int(textures.files.size()), mib(textures.bytes),
                mib(all.largest), double(t.elapsed()) / 1000.0);
    plainCopy(all, work + "/warm", false);
    const double target = 0.7 * std::min(cores, 8);
    const QString targetText = QStringLiteral("0.7 x min(%1, 8) = ").arg(cores);
    const QString archive = work + "/mod.ba2";
    bool ok = true;
    const QStringList folders = tree.topFolderPaths();
    for (const ArchiveJob &job :
         {ArchiveJob{"general archive, version 1, zlib level 1", folders, false, 1, 1, 0},
          ArchiveJob{"general archive, version 1, zlib level 9", folders, false, 1, 9, 0},
          ArchiveJob{
              "textures/ as a texture archive, version 3, LZ4 mode 1", {tree.folder + "/textures"}, true, 3, 0, 1}})
        ok = compareJobs(job, job.texture ? textures : all, target, qPrintable(targetText), workers, runs, archive) &&
             ok;
    QDir(tree.folder).removeRecursively();
    return ok;
}

// The textures of a large mod (84 DDS files of 0.7-22 MB) as texture
// archives with 1, 2, 4, 8 and all jobs: stored (the floor: reading the
// files and writing the archive), LZ4 version 3 and zlib level 1 version 1.
// Each line gives LZ4 against the stored archive of the same jobs and
// each kind's speed against its --jobs 1, so that a regression shows as a
// curve; a second table gives the pages each save faulted in (minor
// faults) and its peak resident memory.
bool texturesSet(const QString &work, int cores, int runs)
{
    const GeneratedTree tree = writeTextureTree(work + "/textures-tree", 3);
    if (!tree.ok) {
        std::fprintf(stderr, "cannot write the texture folder\n");
        return false;
    }
    const Set s = setOf(tree.textures);
    std::printf("\nlarge textures: %d DDS files, %.1f MiB, largest %.1f MiB\n", int(s.files.size()), mib(s.bytes),
                mib(s.largest));
    plainCopy(s, work + "/warm", false);
    const QStringList folders{tree.folder + "/textures"};
    const QString archive = work + "/textures.ba2";
    struct Kind {
        const char *name;
        int version, zlib, lz4;
    };
    const Kind kinds[] = {{"stored", 3, 0, 0}, {"LZ4 v3", 3, 0, 1}, {"zlib 1", 1, 1, 0}};
    std::vector<int> jobsList{1, 2, 4, 8};
    if (cores != 1 && cores != 2 && cores != 4 && cores != 8)
        jobsList.push_back(0);
    std::printf("  jobs      stored s  LZ4 v3 s  zlib 1 s  LZ4/stored  LZ4 speed-up  zlib speed-up\n");
    qint64 firstNs[3] = {0, 0, 0};
    bool ok = true;
    double lz4OfStored = 0, zlibSpeedUp = 0;
    std::vector<std::vector<Run>> memory; // per jobs, per kind
    for (int jobs : jobsList) {
        qint64 ns[3] = {0, 0, 0};
        memory.emplace_back();
        for (int k = 0; k < 3; ++k) {
            const Run r = bestOf(runs, [&] {
                return createArchive(folders, archive, true, kinds[k].version, kinds[k].zlib, kinds[k].lz4, jobs);
            });
            ok = ok && r.result == 1;
            ns[k] = r.ns;
            memory.back().push_back(r);
            if (jobs == 1)
                firstNs[k] = r.ns;
        }
        lz4OfStored = double(ns[1]) / double(ns[0]);
        zlibSpeedUp = double(firstNs[2]) / double(ns[2]);
        std::printf("  %-4s  %10.3f %9.3f %9.3f %11.2f %13.2f %14.2f\n",
                    jobs == 0 ? "all" : qPrintable(QString::number(jobs)), double(ns[0]) / 1e9, double(ns[1]) / 1e9,
                    double(ns[2]) / 1e9, lz4OfStored, double(firstNs[1]) / double(ns[1]), zlibSpeedUp);
        std::fflush(stdout);
    }
    std::printf("  jobs      minor faults: stored    LZ4 v3    zlib 1    peak MiB: stored  LZ4 v3  zlib 1\n");
    for (size_t j = 0; j < jobsList.size(); ++j) {
        const std::vector<Run> &m = memory[j];
        std::printf("  %-4s  %21ld %9ld %9ld %17.0f %7.0f %7.0f\n",
                    jobsList[j] == 0 ? "all" : qPrintable(QString::number(jobsList[j])), m[0].minorFaults,
                    m[1].minorFaults, m[2].minorFaults, mib(m[0].peak), mib(m[1].peak), mib(m[2].peak));
    }
    const double zlibTarget = 0.7 * std::min(cores, 8);
    std::printf("  all cores: LZ4 v3 takes %.2f x the time of the stored archive (target <= 1.2: %s)\n", lz4OfStored,
                verdict(lz4OfStored <= 1.2));
    std::printf("  all cores: zlib 1 %.2f x the speed of --jobs 1 (target >= 0.7 x min(%d, 8) = %.1f: %s)\n",
                zlibSpeedUp, cores, zlibTarget, verdict(zlibSpeedUp >= zlibTarget));
    QDir(tree.folder).removeRecursively();
    QFile::remove(archive);
    return ok;
}

// 20,000 files of 1-20 KB of several mods, at zlib levels 1 and 9.
bool modSmallSet(const QString &work, int workers, int runs)
{
    QElapsedTimer t;
    t.start();
    const GeneratedTree tree = writeSmallFileTree(work + "/mod-small", 20000, 2);
    if (!tree.ok) {
        std::fprintf(stderr, "cannot write the small-file folder\n");
        return false;
    }
    const Set all = setOf(tree.files);
    std::printf("\nsmall files of several mods: %d files of 1-20 KB, %.1f MiB, written in %.1f s\n",
                int(all.files.size()), mib(all.bytes), double(t.elapsed()) / 1000.0);
    plainCopy(all, work + "/warm", false);
    const QString archive = work + "/mod-small.ba2";
    bool ok = true;
    const QStringList folders = tree.topFolderPaths();
    for (const ArchiveJob &job : {ArchiveJob{"general archive, version 1, zlib level 1", folders, false, 1, 1, 0},
                                  ArchiveJob{"general archive, version 1, zlib level 9", folders, false, 1, 9, 0}})
        ok = compareJobs(job, all, 3.0, "", workers, runs, archive) && ok;
    QDir(tree.folder).removeRecursively();
    return ok;
}
} // namespace

namespace {

struct Mode {
    const char *name;
    int version, zlib, lz4;
};

// About sizeMiB of mixed files of 4 KB to 48 MiB: stored beside a plain
// copy, and every compression beside its one-thread rate.
bool largeSet(const QString &folder, const QString &archive, const QString &work, qint64 sizeMiB, int workers,
              int scale)
{
    std::printf("generating %lld MiB of mixed files...\n", sizeMiB);
    std::fflush(stdout);
    const Set s = generate(folder, sizeMiB << 20);
    if (s.files.isEmpty())
        return false;
    std::printf("%d files, %lld bytes, largest %lld bytes\n\n", int(s.files.size()), s.bytes, s.largest);
    // 64 MiB + jobs x 2 x the largest piece (a general file is one piece).
    const qint64 memoryTarget = (qint64(64) << 20) + qint64(workers) * 2 * s.largest;

    plainCopy(s, work + "/warm", false); // bring every file into the page cache
    const qint64 copyNs = plainCopy(s, work + "/copy", false);
    const qint64 copySyncNs = plainCopy(s, work + "/copy", true);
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
    return true;
}

void manySet(const QString &work, const QString &archive, int manyFiles)
{
    // Many small files: the per-file cost, and how often the window is
    // kept alive.
    const QString manyFolder = work + "/many";
    const Set many = generateMany(manyFolder, manyFiles);
    plainCopy(many, work + "/warm", false);
    std::printf("\n%d files of 1-8 KB (%.1f MiB)\n", int(many.files.size()), mib(many.bytes));
    for (const Mode &m : {Mode{"stored", 2, 0, 0}, Mode{"zlib level 1", 2, 1, 0}}) {
        for (int jobs : {0, 1}) {
            const Run r = createArchive(manyFolder, archive, m.version, m.zlib, m.lz4, jobs);
            std::printf("archive, %-14s jobs %-3s %6.2f s  longest pause %5.1f ms (target <= 100)  result %d\n", m.name,
                        jobs == 1 ? "1" : "all", double(r.ns) / 1e9, double(r.longestPauseNs) / 1e6, r.result);
        }
    }
}

void smallSet(const QString &work, const QString &archive, int smallFiles)
{
    // Many small files: the per-piece cost of the high-memory mode.
    const QString smallFolder = work + "/small";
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
}

} // namespace

const char kUsage[] = "usage: bench_create [--sets LIST] [--size MIB] [--dir FOLDER] [--small-files N]\n"
                      "                    [--many-files N] [--mod-scale F] [--runs N]\n"
                      "  --sets LIST     comma-separated sets to run (default: all of them):\n"
                      "                  large      the --size MiB (1024) folder of mixed files\n"
                      "                  many       --many-files (20,000) files of 1-8 KB\n"
                      "                  small      --small-files (5,000) files of 4 KiB, LZ4 modes 1 and 2\n"
                      "                  mod        the mod-shaped folder: zlib 1 and 9, LZ4 textures\n"
                      "                  mod-small  20,000 files of 1-20 KB of several mods: zlib 1 and 9\n"
                      "                  textures   84 textures of 0.7-22 MB: stored, LZ4 and zlib 1 with jobs 1-all\n"
                      "  --mod-scale F   the mod-shaped folder with F times as many files (default 1)\n"
                      "  --runs N        the mod sets' figures are the best of N runs (default 1)\n"
                      "  --dir FOLDER    where the work folder goes (default: the system's temporary folder)\n";

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 sizeMiB = 1024;
    int smallFiles = 5000;
    int manyFiles = 20000;
    double modScale = 1.0;
    int runs = 1;
    QString base;
    const QStringList allSets = {"large", "many", "small", "mod", "mod-small", "textures"};
    QStringList sets = allSets;
    const QStringList args = app.arguments();
    bool usage = false;
    for (int i = 1; i < args.size(); i += 2) {
        const QString value = args.value(i + 1);
        if (args[i] == QLatin1String("--size"))
            sizeMiB = value.toLongLong();
        else if (args[i] == QLatin1String("--dir"))
            base = value;
        else if (args[i] == QLatin1String("--small-files"))
            smallFiles = value.toInt();
        else if (args[i] == QLatin1String("--many-files"))
            manyFiles = value.toInt();
        else if (args[i] == QLatin1String("--mod-scale"))
            modScale = value.toDouble();
        else if (args[i] == QLatin1String("--runs"))
            runs = value.toInt();
        else if (args[i] == QLatin1String("--sets"))
            sets = value.split(',', Qt::SkipEmptyParts);
        else
            usage = true;
    }
    for (const QString &set : sets)
        usage = usage || !allSets.contains(set);
    if (usage || sizeMiB <= 0 || modScale <= 0 || runs <= 0) {
        const bool help = args.contains(QStringLiteral("--help"));
        std::fprintf(help ? stdout : stderr, "%s", kUsage);
        return help ? 0 : 2;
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

    if (sets.contains(QStringLiteral("large")) && !largeSet(folder, archive, tmp.path(), sizeMiB, workers, scale))
        return 1;
    if (sets.contains(QStringLiteral("many")))
        manySet(tmp.path(), archive, manyFiles);
    if (sets.contains(QStringLiteral("small")))
        smallSet(tmp.path(), archive, smallFiles);
    bool ok = true;
    if (sets.contains(QStringLiteral("mod")))
        ok = modSet(tmp.path(), modScale, cores, workers, runs) && ok;
    if (sets.contains(QStringLiteral("mod-small")))
        ok = modSmallSet(tmp.path(), workers, runs) && ok;
    if (sets.contains(QStringLiteral("textures")))
        ok = texturesSet(tmp.path(), cores, runs) && ok;
    return ok ? 0 : 1;
}

// korvo-cli check's work per archive: the time of checking each archive of
// a packed mod (its entries against the rules, every item decoded, and
// whether the game loads it), beside the time of decoding its items alone
// (verify, the bulk of the work), and the time per archive of checking a
// Data folder of many small mods' archives. The goal is under 0.1 s per
// archive.
//
//   bench_check [--scale S] [--mods N] [--runs N]
//
// --scale sizes the packed mod (writeModTree's scale, default 0.1: about
// 200 files, 5 textures, 1-2 sounds), --mods the Data folder's mods
// (default 50, each a plugin and "ModK - Main.ba2" of 200 small files),
// --runs the runs of each figure, of which the best is printed (default 3).
#include "benchsupport.h"
#include "modtree.h"

#include "check/pathcheck.h"
#include "read/ba2archive.h"
#include "read/verify.h"
#include "write/packplan.h"
#include "write/packwrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr double kGoalSeconds = 0.1; // per archive

double bestSeconds(int runs, const std::function<void()> &work)
{
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, double(t.nsecsElapsed()) / 1e9);
    }
    return best;
}

// Packs folder for Fallout 4 into its own archives; their paths.
QStringList pack(const QString &folder, const QString &name)
{
    PackRequest request;
    request.modFolder = folder;
    request.name = name;
    PackPlan plan = planPack(request, Crc32Table());
    if (!plan.writable())
        return {};
    PackOutcome outcome;
    if (writePack(plan, ProgressHooks(), 0, outcome) != WriteCode::Complete)
        return {};
    QStringList paths;
    for (const WrittenArchive &a : outcome.written)
        paths << a.path;
    return paths;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    double scale = 0.1;
    int mods = 50;
    int runs = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--scale"))
            scale = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--mods"))
            mods = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        else {
            std::fprintf(stderr, "usage: bench_check [--scale S] [--mods N] [--runs N]\n");
            return 2;
        }
    }
    if (scale <= 0 || mods < 1 || runs < 1) {
        std::fprintf(stderr, "bench_check: --scale, --mods and --runs must be positive\n");
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    // A packed mod: each archive checked, beside decoding its items alone.
    const GeneratedTree tree = writeModTree(dir.path() + "/Mod", 1, scale);
    QFile plugin(dir.path() + "/Mod/Mod.esp");
    const QStringList archives = tree.ok && plugin.open(QIODevice::WriteOnly) && plugin.write("TES4") == 4
                                     ? (plugin.close(), pack(tree.folder, QStringLiteral("Mod")))
                                     : QStringList();
    if (archives.isEmpty()) {
        std::fprintf(stderr, "bench_check: the mod could not be written and packed\n");
        return 1;
    }
    std::printf("check per archive (goal under %.1f s), best of %d:\n", kGoalSeconds, runs);
    bool met = true;
    for (const QString &path : archives) {
        Ba2Archive archive;
        if (!archive.readArchive(path, ProgressHooks()))
            return 1;
        const double verify = bestSeconds(runs, [&archive] { verifyArchive(archive, ProgressHooks(), 0); });
        size_t findings = 0;
        const double check =
            bestSeconds(runs, [&path, &findings] { findings = checkPaths({path}, CheckOptions()).findings.size(); });
        met = met && check < kGoalSeconds;
        std::printf("  %-22s %6u entries %8.1f MiB: check %.3f s (%zu findings), decoding alone %.3f s, "
                    "ratio %.2f: %s\n",
                    qPrintable(QFileInfo(path).fileName()), archive.fileCount, mib(double(QFileInfo(path).size())),
                    check, findings, verify, verify > 0 ? check / verify : 0.0, verdict(check < kGoalSeconds));
    }

    // A Data folder of many small mods: one archive each, and its plugin.
    const QString data = dir.path() + "/Data";
    const GeneratedTree small = writeSmallFileTree(dir.path() + "/Small", 200, 3);
    const QStringList one = small.ok ? pack(small.folder, QStringLiteral("Small")) : QStringList();
    if (one.isEmpty() || !QDir().mkpath(data)) {
        std::fprintf(stderr, "bench_check: the small mod could not be written and packed\n");
        return 1;
    }
    for (int k = 0; k < mods; ++k) {
        const QString name = QStringLiteral("Mod%1").arg(k, 3, 10, QLatin1Char('0'));
        QFile p(data + '/' + name + ".esp");
        if (!QFile::copy(one[0], data + '/' + name + " - Main.ba2") || !p.open(QIODevice::WriteOnly) ||
            p.write("TES4") != 4)
            return 1;
    }
    size_t findings = 0;
    const double folder =
        bestSeconds(runs, [&data, &findings] { findings = checkPaths({data}, CheckOptions()).findings.size(); });
    const double perArchive = folder / mods;
    met = met && perArchive < kGoalSeconds;
    std::printf("check of a Data folder of %d archives (%.2f MiB each): %.3f s, %.4f s per archive "
                "(%zu findings): %s\n",
                mods, mib(double(QFileInfo(one[0]).size())), folder, perArchive, findings,
                verdict(perArchive < kGoalSeconds));
    return met ? 0 : 1;
}

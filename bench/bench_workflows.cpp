// The window with very many files: a dropped folder of small files (scan,
// sort, list, assistance), Cancel pressed during such a scan, the folder
// through Select Folder and its archive through Open Archive, and the
// archive dropped in each list view (read and list); then Create Archive and
// Extract All through the window for many small files and for one large
// file, and for a mod-shaped folder (modtree.h: 2,000 small files beside
// 62 textures and sounds). For each it prints the time and the longest
// stretch in which the window processed no events (target: 100 ms), and for
// the commands every pause over the target with the progress value it came
// after.
//
//   bench_workflows [--files N] [--small N] [--big-mib N] [--dir FOLDER]
//                   [--skip-load] [--skip-mod]
//
// Defaults: 100,000 files to load, 20,000 small files and one file of
// 1024 MiB to save and extract, then the mod-shaped folder (--skip-mod
// leaves it out; --small 0 and --big-mib 0 leave out those). Runs headless
// (QT_QPA_PLATFORM=offscreen unless set otherwise).
#include "benchwindow.h"
#include "dialogseam.h"
#include "eventprobe.h"
#include "mainwindow.h"
#include "modtree.h"
#include "qtprogress.h"
#include "ui_mainwindow.h"
#include "write/writer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The longest the window may go without processing events.
constexpr int kTargetMs = 100;

bool makeFiles(const QString &root, int count)
{
    const int perFolder = 100;
    for (int i = 0; i < count; ++i) {
        const QString folder = QString::asprintf("%s/Folder%04d", qPrintable(root), i / perFolder);
        if (i % perFolder == 0 && !QDir().mkpath(folder))
            return false;
        QFile f(QString::asprintf("%s/File_%06d.txt", qPrintable(folder), i));
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::number(i)) <= 0)
            return false;
    }
    return true;
}

// One file of the given size, of bytes that zlib shrinks to about a third.
bool makeBigFile(const QString &path, qint64 mib)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, '\0');
    quint32 x = 12345;
    for (qint64 m = 0; m < mib; ++m) {
        for (int i = 0; i < block.size(); ++i) {
            x = x * 1103515245u + 12345u;
            block[i] = char("abcdefgh"[(x >> 16) & 7]);
        }
        if (f.write(block) != block.size())
            return false;
    }
    return true;
}

const char *verdict(qint64 ms)
{
    return ms <= kTargetMs ? "meets" : "misses";
}

// Runs a window command under the probe and reports its time, its longest
// pause without events and every pause over the target, each with the value
// and maximum of the command's progress bar just before it (value v of m:
// inside item v + 1, or after the last item when v reached m).
void runCommand(const char *what, MainWindow &w, const std::function<void()> &command)
{
    EventPauseProbe probe;
    int value = -1;
    int maximum = 0;
    bool visible = false;
    struct Pause {
        qint64 at, length;
        int value, maximum;
        bool visible;
    };
    std::vector<Pause> pauses;
    qint64 last = 0;
    probe.onPass = [&](qint64 now) {
        if (now - last > kTargetMs)
            pauses.push_back({last, now - last, value, maximum, visible});
        last = now;
        for (QProgressDialog *d : w.findChildren<QProgressDialog *>()) {
            value = d->value();
            maximum = d->maximum();
            visible = d->isVisible();
        }
    };
    QElapsedTimer t;
    t.start();
    probe.start();
    command();
    const qint64 endedAt = probe.elapsedMs();
    probe.stop();
    if (endedAt - last > kTargetMs)
        pauses.push_back({last, endedAt - last, value, maximum, visible});
    std::printf("%s: %.2f s, longest without events %lld ms (target %d ms: %s), %lld event passes\n", what,
                t.elapsed() / 1000.0, probe.longestPauseMs(), kTargetMs, verdict(probe.longestPauseMs()),
                probe.passes());
    for (const Pause &p : pauses)
        std::printf("    pause of %lld ms at %.2f s, after progress value %d of %d (dialog %s)\n", p.length,
                    p.at / 1000.0, p.value, p.maximum, p.visible ? "shown" : "not shown yet");
}

// Loads a folder, saves it as an archive through Create Archive, opens that
// archive and extracts it through Extract All.
void saveAndExtract(const char *what, MainWindow &w, const QString &folder, const QString &archive,
                    const QString &outDir)
{
    w.on_pushButton_ClearList_clicked();
    runCommand(qPrintable(QStringLiteral("drop folder (%1)").arg(QLatin1String(what))), w, [&] { drop(w, folder); });
    dialogSeam().getSaveFileName = [&](QWidget *, const QString &, const QString &, const QString &) {
        return archive;
    };
    std::printf("  list: %zu records; %s, version %d, zlib level %d\n", w.loadedSource().files().size(),
                w.settings().format ? "textures" : "general", w.settings().version, w.settings().zlibCompressionLevel);
    runCommand(qPrintable(QStringLiteral("Create Archive (%1)").arg(QLatin1String(what))), w,
               [&] { w.on_pushButton_Archive_clicked(); });
    runCommand(qPrintable(QStringLiteral("drop archive (%1)").arg(QLatin1String(what))), w, [&] { drop(w, archive); });
    QDir(outDir).removeRecursively();
    QDir().mkpath(outDir);
    dialogSeam().getExistingDirectory = [&](QWidget *, const QString &, const QString &, QFileDialog::Options) {
        return outDir;
    };
    runCommand(qPrintable(QStringLiteral("Extract All (%1)").arg(QLatin1String(what))), w,
               [&] { w.on_pushButton_ExtractAll_clicked(); });
    QFile::remove(archive);
    QDir(outDir).removeRecursively();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Boxes are printed, not waited on.
    setResultBoxRunner([](const ResultBox &box) {
        std::printf("  box: %s %s\n", qPrintable(box.text),
                    qPrintable(QString(box.informativeText).replace('\n', " / ")));
    });
    int files = 100000;
    int small = 20000;
    qint64 bigMib = 1024;
    bool skipLoad = false;
    bool skipMod = false;
    QString base;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--skip-load")
            skipLoad = true;
        else if (args[i] == "--skip-mod")
            skipMod = true;
        else if (i + 1 >= args.size())
            break;
        else if (args[i] == "--files")
            files = args[++i].toInt();
        else if (args[i] == "--small")
            small = args[++i].toInt();
        else if (args[i] == "--big-mib")
            bigMib = args[++i].toLongLong();
        else if (args[i] == "--dir")
            base = args[++i];
    }
    QTemporaryDir tmp(base.isEmpty() ? QDir::tempPath() + "/bench_workflows-XXXXXX" : base + "/bench_workflows-XXXXXX");
    if (!tmp.isValid() || files <= 0) {
        std::fprintf(stderr, "cannot make a work folder\n");
        return 1;
    }
    QDir::setCurrent(tmp.path());
    // Korvo.ini goes into the work folder, not the user's configuration.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.path()));

    MainWindow w;
    w.init();
    QElapsedTimer t;

    if (!skipLoad) {
        t.start();
        if (!makeFiles(tmp.path() + "/Mod", files)) {
            std::fprintf(stderr, "cannot write the files\n");
            return 1;
        }
        std::printf("made %d files in %.2f s\n", files, t.elapsed() / 1000.0);

        // A dropped folder, listed in full.
        w.settings().listView = 1;
        runCommand(qPrintable(QString::asprintf("drop folder (%d files, Full list)", files)), w,
                   [&] { drop(w, tmp.path() + "/Mod"); });
        std::printf("  %zu records, %d list lines\n", w.loadedSource().files().size(), w.ui->listWidget_Files->count());

        // The same folder once more: every file is a duplicate.
        runCommand("drop the same folder again (all duplicates)", w, [&] { drop(w, tmp.path() + "/Mod"); });

        // A fresh load listed in Max 1000 Items.
        w.on_pushButton_ClearList_clicked();
        w.settings().listView = 2;
        runCommand("drop folder (Max 1000 Items list)", w, [&] { drop(w, tmp.path() + "/Mod"); });

        // Save the list stored, for the archive below.
        const QString archive = tmp.path() + "/big.ba2";
        t.restart();
        const int saved = writeCodeNumber(
            writeArchive(w.loadedSource().files().recordsForWriter(), archive, false, 1, 0, 0, ProgressHooks()).code);
        std::printf("write stored archive: result %d, %.2f s\n", saved, t.elapsed() / 1000.0);

        // Cancel 0.2 s into a fresh scan.
        w.on_pushButton_ClearList_clicked();
        EventPauseProbe probe;
        qint64 cancelledAt = -1;
        probe.onPass = [&](qint64 now) {
            if (cancelledAt >= 0 || now < 200)
                return;
            for (QProgressDialog *d : w.findChildren<QProgressDialog *>()) {
                d->cancel();
                cancelledAt = now;
            }
        };
        probe.start();
        drop(w, tmp.path() + "/Mod");
        const qint64 endedAt = probe.elapsedMs();
        probe.stop();
        std::printf("cancel during the scan: cancelled at %lld ms, load returned %lld ms later, %zu records kept\n",
                    cancelledAt, endedAt - cancelledAt, w.loadedSource().files().size());

        // The same folder through Select Folder, and the archive through
        // Open Archive: the commands' own routes to the scan and the read.
        w.on_pushButton_ClearList_clicked();
        w.settings().listView = 1;
        dialogSeam().getExistingDirectory = [&](QWidget *, const QString &, const QString &, QFileDialog::Options) {
            return tmp.path() + "/Mod";
        };
        runCommand(qPrintable(QString::asprintf("Select Folder (%d files, Full list)", files)), w,
                   [&] { w.on_pushButton_SelFolder_clicked(); });
        std::printf("  %zu records, %d list lines\n", w.loadedSource().files().size(), w.ui->listWidget_Files->count());
        dialogSeam().getOpenFileName = [&](QWidget *, const QString &, const QString &, const QString &) {
            return archive;
        };
        runCommand(qPrintable(QString::asprintf("Open Archive (%d entries, Full list)", files)), w,
                   [&] { w.on_pushButton_File_clicked(); });
        std::printf("  %s; %d list lines\n", qPrintable(w.parts().ba2Info1), w.ui->listWidget_Files->count());

        // The archive of as many entries, dropped: read and listed.
        for (int mode : {1, 2, 0}) {
            w.settings().listView = mode;
            const char *name = mode == 1 ? "Full" : mode == 2 ? "Max 1000 Items" : "Not shown";
            runCommand(qPrintable(QStringLiteral("drop archive (%1)").arg(QLatin1String(name))), w,
                       [&] { drop(w, archive); });
            std::printf("  %s; %d list lines\n", qPrintable(w.parts().ba2Info1), w.ui->listWidget_Files->count());
        }
        QFile::remove(archive);
        QDir(tmp.path() + "/Mod").removeRecursively();
    }

    // Saves and extractions through the window, with the list in full.
    w.settings().listView = 1;
    const auto saveAndExtractMade = [&](const QString &what, const QString &folder, const QString &name,
                                        const std::function<bool()> &make) {
        t.restart();
        if (!make()) {
            std::fprintf(stderr, "cannot write the files\n");
            return false;
        }
        std::printf("made %s in %.2f s\n", qPrintable(what), t.elapsed() / 1000.0);
        saveAndExtract(qPrintable(what), w, folder, tmp.path() + "/" + name + ".ba2", tmp.path() + "/out");
        QDir(folder).removeRecursively();
        return true;
    };
    const QString smallFolder = tmp.path() + "/Small";
    if (small > 0 && !saveAndExtractMade(QString::asprintf("%d small files", small), smallFolder, "small",
                                         [&] { return makeFiles(smallFolder, small); }))
        return 1;
    const QString bigFolder = tmp.path() + "/Big";
    if (bigMib > 0 && !saveAndExtractMade(QString::asprintf("one file of %lld MiB", bigMib), bigFolder, "big",
                                          [&] { return makeBigFile(bigFolder + "/big.bin", bigMib); }))
        return 1;
    const QString modFolder = tmp.path() + "/MyMod";
    if (!skipMod && !saveAndExtractMade(QStringLiteral("mod-shaped folder"), modFolder, "mod",
                                        [&] { return writeModTree(modFolder).ok; }))
        return 1;
    return 0;
}

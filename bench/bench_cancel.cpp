// Cancel during a long save and a long extraction through the window: files
// of incompressible-ish content packed with zlib, Cancel pressed once the
// command's dialog has shown itself (as a user can only press it then), and
// the time from Cancel to the result box and to the command's end, beside
// the target of 1 s; also the longest the window stood still meanwhile.
//
//   bench_cancel [--files N] [--mib N] [--zlib LEVEL] [--after MS] [--dir FOLDER]
//
// Defaults: 3 files of 1024 MiB, zlib level 1, Cancel 500 ms after the
// dialog shows. Runs headless (QT_QPA_PLATFORM=offscreen unless set
// otherwise).
#include "benchcontent.h"
#include "benchwindow.h"
#include "dialogseam.h"
#include "eventprobe.h"
#include "mainwindow.h"
#include "qtprogress.h"
#include "ui_mainwindow.h"
#include "write/writer.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressDialog>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

constexpr qint64 kTargetMs = 1000;

bool makeFile(const QString &path, qint64 mib, uint32_t seed)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (qint64 m = 0; m < mib; ++m) {
        if (f.write(benchContent(1 << 20, seed * 7919u + uint32_t(m))) != (1 << 20))
            return false;
    }
    return true;
}

qint64 g_boxAt = -1;
QElapsedTimer g_clock;

// Runs the command, presses Cancel `after` ms after its dialog shows, and
// prints the times.
void cancelDuring(const char *what, MainWindow &w, qint64 after, const std::function<void()> &command)
{
    EventPauseProbe probe;
    qint64 shownAt = -1;
    qint64 cancelledAt = -1;
    qint64 longestAfterCancel = 0;
    qint64 lastPass = 0;
    probe.onPass = [&](qint64 now) {
        if (cancelledAt >= 0)
            longestAfterCancel = qMax(longestAfterCancel, now - lastPass);
        lastPass = now;
        for (QProgressDialog *d : w.findChildren<QProgressDialog *>()) {
            if (!d->isVisible() || cancelledAt >= 0)
                continue;
            if (shownAt < 0)
                shownAt = now;
            if (now - shownAt >= after) {
                d->cancel();
                cancelledAt = g_clock.elapsed();
            }
        }
    };
    g_boxAt = -1;
    g_clock.start();
    probe.start();
    command();
    const qint64 endedAt = g_clock.elapsed();
    probe.stop();
    if (cancelledAt < 0) {
        std::printf("%s: ended after %.2f s before Cancel could be pressed (dialog %s)\n", what, endedAt / 1000.0,
                    shownAt < 0 ? "never shown" : "shown");
        return;
    }
    const qint64 toBox = g_boxAt >= 0 ? g_boxAt - cancelledAt : -1;
    std::printf("%s: Cancel at %.2f s; result box %lld ms later, command ended %lld ms later (target %lld ms: %s); "
                "window still at most %lld ms after Cancel\n",
                what, cancelledAt / 1000.0, toBox, endedAt - cancelledAt, kTargetMs,
                toBox >= 0 && toBox <= kTargetMs ? "meets" : "misses", longestAfterCancel);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    setResultBoxRunner([](const ResultBox &box) {
        g_boxAt = g_clock.elapsed();
        std::printf("  box: %s %s\n", qPrintable(box.text),
                    qPrintable(QString(box.informativeText).replace('\n', " / ")));
    });
    int files = 3;
    qint64 mib = 1024;
    int zlib = 1;
    qint64 after = 500;
    QString base;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--files")
            files = args[i + 1].toInt();
        else if (args[i] == "--mib")
            mib = args[i + 1].toLongLong();
        else if (args[i] == "--zlib")
            zlib = args[i + 1].toInt();
        else if (args[i] == "--after")
            after = args[i + 1].toLongLong();
        else if (args[i] == "--dir")
            base = args[i + 1];
    }
    QTemporaryDir tmp(base.isEmpty() ? QDir::tempPath() + "/bench_cancel-XXXXXX" : base + "/bench_cancel-XXXXXX");
    if (!tmp.isValid() || files <= 0 || mib <= 0) {
        std::fprintf(stderr, "cannot make a work folder\n");
        return 1;
    }
    QDir::setCurrent(tmp.path());
    // Korvo.ini goes into the work folder, not the user's configuration.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.path()));
    QElapsedTimer t;
    t.start();
    QDir().mkpath(tmp.path() + "/Mod");
    for (int i = 0; i < files; ++i) {
        if (!makeFile(QString::asprintf("%s/Mod/file%d.bin", qPrintable(tmp.path()), i), mib, uint32_t(i + 1))) {
            std::fprintf(stderr, "cannot write the files\n");
            return 1;
        }
    }
    std::printf("made %d files of %lld MiB in %.2f s\n", files, mib, t.elapsed() / 1000.0);

    MainWindow w;
    w.init();
    drop(w, tmp.path() + "/Mod");
    w.settings().zlibCompressionLevel = zlib;
    w.settings().createAssistance = 0;
    w.refreshControls();

    const QString archive = tmp.path() + "/cancelled.ba2";
    dialogSeam().getSaveFileName = [&](QWidget *, const QString &, const QString &, const QString &) {
        return archive;
    };
    cancelDuring(qPrintable(QString::asprintf("Create Archive (%d x %lld MiB, zlib %d)", files, mib, zlib)), w, after,
                 [&] { w.on_pushButton_Archive_clicked(); });
    std::printf("  left behind: %s\n", QFile::exists(archive) ? "the archive" : "nothing");

    // The same files as an archive for the extraction.
    const QString full = tmp.path() + "/full.ba2";
    t.restart();
    const int saved =
        writeCodeNumber(writeArchive(w.loadedSource().files().recordsForWriter(), full, false, 2, zlib, 0, ProgressHooks()).code);
    std::printf("wrote the archive to extract: result %d, %.2f s\n", saved, t.elapsed() / 1000.0);
    drop(w, full);
    const QString out = tmp.path() + "/out";
    QDir().mkpath(out);
    dialogSeam().getExistingDirectory = [&](QWidget *, const QString &, const QString &, QFileDialog::Options) {
        return out;
    };
    cancelDuring(qPrintable(QString::asprintf("Extract All (%d x %lld MiB, zlib %d)", files, mib, zlib)), w, after,
                 [&] { w.on_pushButton_ExtractAll_clicked(); });
    qlonglong left = 0;
    for (QDirIterator it(out, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++left;
    std::printf("  left in the output folder: %lld files\n", left);
    return 0;
}

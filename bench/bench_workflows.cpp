// The window with very many files: a dropped folder of small files (scan,
// sort, list, assistance), Cancel pressed during such a scan, and a dropped
// archive with as many entries (read and list). For each it prints the time
// and the longest stretch in which the window processed no events.
//
//   bench_workflows [--files N] [--dir FOLDER]
//
// Runs headless (QT_QPA_PLATFORM=offscreen unless set otherwise).
#include "mainwindow.h"
#include "qtprogress.h"
#include "ui_mainwindow.h"
#include "writer.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QMimeData>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <functional>

namespace {

// Measures the gaps between passes of the event loop with a 0 ms timer.
struct Responsiveness {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    qint64 passes = 0;
    std::function<void(qint64 elapsedMs)> onPass;

    Responsiveness()
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest = qMax(longest, now - last);
            last = now;
            ++passes;
            if (onPass)
                onPass(now);
        });
    }
    void start()
    {
        clock.start();
        last = 0;
        longest = 0;
        passes = 0;
        timer.start();
    }
    void stop()
    {
        timer.stop();
        longest = qMax(longest, clock.elapsed() - last);
    }
};

void drop(MainWindow &w, const QString &path)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDropEvent event(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject &>(w).event(&event);
}

bool makeFiles(const QString &root, int count)
{
    const int perFolder = 100;
    for (int i = 0; i < count; ++i) {
        const QString folder = QString::asprintf("%s/Mod/Folder%04d", qPrintable(root), i / perFolder);
        if (i % perFolder == 0 && !QDir().mkpath(folder))
            return false;
        QFile f(QString::asprintf("%s/File_%06d.txt", qPrintable(folder), i));
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::number(i)) <= 0)
            return false;
    }
    return true;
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
    QString base;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--files")
            files = args[++i].toInt();
        else if (args[i] == "--dir")
            base = args[++i];
    }
    QTemporaryDir tmp(base.isEmpty() ? QDir::tempPath() + "/bench_workflows-XXXXXX" : base + "/bench_workflows-XXXXXX");
    if (!tmp.isValid() || files <= 0) {
        std::fprintf(stderr, "cannot make a work folder\n");
        return 1;
    }
    QDir::setCurrent(tmp.path()); // Korvo.ini goes here

    QElapsedTimer t;
    t.start();
    if (!makeFiles(tmp.path(), files)) {
        std::fprintf(stderr, "cannot write the files\n");
        return 1;
    }
    std::printf("made %d files in %.2f s\n", files, t.elapsed() / 1000.0);

    MainWindow w;
    w.init();
    Responsiveness resp;

    // A dropped folder, listed in full.
    w.m_listView = 1;
    resp.start();
    t.restart();
    drop(w, tmp.path() + "/Mod");
    const qint64 loadMs = t.elapsed();
    resp.stop();
    std::printf("drop folder (%d files, Full list): %.2f s, longest without events %lld ms, %lld event passes; "
                "%zu records, %d list lines\n",
                files, loadMs / 1000.0, resp.longest, resp.passes, w.m_fileList.size(),
                w.ui->listWidget_Files->count());

    // The same folder once more: every file is a duplicate.
    resp.start();
    t.restart();
    drop(w, tmp.path() + "/Mod");
    resp.stop();
    std::printf("drop the same folder again (all duplicates): %.2f s, longest without events %lld ms\n",
                t.elapsed() / 1000.0, resp.longest);

    // A fresh load listed in Max 1000 Items.
    w.on_pushButton_ClearList_clicked();
    w.m_listView = 2;
    resp.start();
    t.restart();
    drop(w, tmp.path() + "/Mod");
    resp.stop();
    std::printf("drop folder (Max 1000 Items list): %.2f s, longest without events %lld ms; %d list lines\n",
                t.elapsed() / 1000.0, resp.longest, w.ui->listWidget_Files->count());

    // Save the list stored, for the archive below.
    const QString archive = tmp.path() + "/big.ba2";
    t.restart();
    const int saved = writeArchive(w.m_fileList.recordsForWriter(), archive, false, 1, 0, 0, ProgressHooks());
    std::printf("write stored archive: result %d, %.2f s\n", saved, t.elapsed() / 1000.0);

    // Cancel 0.2 s into a fresh scan.
    w.on_pushButton_ClearList_clicked();
    qint64 cancelledAt = -1;
    resp.onPass = [&](qint64 now) {
        if (cancelledAt >= 0 || now < 200)
            return;
        for (QProgressDialog *d : w.findChildren<QProgressDialog *>()) {
            d->cancel();
            cancelledAt = now;
        }
    };
    resp.start();
    drop(w, tmp.path() + "/Mod");
    const qint64 endedAt = resp.clock.elapsed();
    resp.stop();
    resp.onPass = nullptr;
    std::printf("cancel during the scan: cancelled at %lld ms, load returned %lld ms later, %zu records kept\n",
                cancelledAt, endedAt - cancelledAt, w.m_fileList.size());

    // The archive of as many entries, dropped: read and listed.
    for (int mode : {1, 2, 0}) {
        w.m_listView = mode;
        resp.start();
        t.restart();
        drop(w, archive);
        resp.stop();
        std::printf("drop archive (%s): %.2f s, longest without events %lld ms; %s; %d list lines\n",
                    mode == 1   ? "Full"
                    : mode == 2 ? "Max 1000 Items"
                                : "Not shown",
                    t.elapsed() / 1000.0, resp.longest, qPrintable(w.m_ba2Info1), w.ui->listWidget_Files->count());
    }
    return 0;
}

// The browser window at scale: opening an archive of a million entries
// until its table is drawn, a keystroke in the filter over 200,000 entries,
// sorting a million rows by each column, the model's memory per entry
// beyond the engine's, and the longest stretch the window does not answer
// while a Data folder of many archives opens and while Extract Selected
// writes a big selection, each beside its target.
//
//   bench_browser [--entries N] [--filter-entries N] [--runs N]
//                 [--data-archives N] [--data-entries N]
//                 [--extract-entries N] [--extract-kib N]
//
// Writes general archives of stored one-byte entries with names like
// "meshes/armor/set012/piece_00123.nif" in a shuffled order (one in a
// hundred not valid UTF-8), runs offscreen, and prints the best of --runs
// (default 3) for each figure.
#include "browserfilter.h"
#include "browsermodel.h"
#include "browserwindow.h"
#include "dialogseam.h"
#include "qtprogress.h"
#include "read/ba2archive.h"
#include "stallwatch.h"
#include "benchbytes.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr double kOpenTarget = 1.0; // seconds, 1,000,000 entries, table drawn
constexpr double kKeystrokeTarget = 0.05; // seconds, 200,000 entries
constexpr double kSortTarget = 0.5; // seconds, 1,000,000 rows
constexpr double kBytesPerEntryTarget = 100;
constexpr double kDataStallTarget = 0.1; // seconds without an answer while a Data folder opens
constexpr double kExtractStallTarget = 0.1; // seconds without an answer while the selection is extracted

bool writeArchive(const QString &path, int entries)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const uint64_t dataStart = 24 + uint64_t(entries) * 36;
    QByteArray b("BTDX");
    put32(b, 1);
    b += "GNRL";
    put32(b, uint32_t(entries));
    put64(b, dataStart + uint64_t(entries));
    for (int i = 0; i < entries; ++i) {
        put32(b, uint32_t(i) * 2654435761u);
        b += QByteArray("nif\0", 4);
        put32(b, uint32_t(i / 1000));
        put32(b, 0x00100100);
        put64(b, dataStart + uint64_t(i));
        put32(b, 0);
        put32(b, 1 + uint32_t(i % 977)); // sizes to sort by; the data is the one byte repeated below
        put32(b, 0xBAADF00D);
    }
    b.append(QByteArray(entries, 'x'));
    for (int k = 0; k < entries; ++k) {
        const int i = int((uint64_t(k) * 7919u) % uint64_t(entries)); // shuffled names
        QByteArray name = "meshes/armor/set" + QByteArray::number(i / 1000).rightJustified(3, '0') + "/piece_" +
                          QByteArray::number(i).rightJustified(7, '0') + ".nif";
        if (i % 100 == 7)
            name.replace("piece", "pi\xE9"
                                  "ce");
        b.append(char(name.size() & 0xFF)).append(char(name.size() >> 8));
        b += name;
    }
    return f.write(b) == b.size() && f.flush();
}

// A general archive of zlib-packed entries of the same size, for Extract
// Selected to decode and write; 26 contents, each words of a few letters
// with numbers, repeated over the entries.
bool writePackedArchive(const QString &path, int entries, int entryBytes)
{
    std::vector<QByteArray> packed;
    for (int v = 0; v < 26; ++v) {
        QByteArray plain;
        plain.reserve(entryBytes);
        for (uint32_t x = uint32_t(v) + 1; plain.size() < entryBytes; x = x * 1103515245u + 12345u)
            plain += QByteArray::number(x >> 20) + char('a' + (x >> 8) % 26) + ' ';
        plain.truncate(entryBytes);
        packed.push_back(qCompress(plain, 6).mid(4)); // the zlib stream, without Qt's length
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const uint64_t dataStart = 24 + uint64_t(entries) * 36;
    std::vector<uint64_t> offsets;
    uint64_t names = dataStart;
    for (int i = 0; i < entries; ++i) {
        offsets.push_back(names);
        names += uint64_t(packed[size_t(i % 26)].size());
    }
    QByteArray b("BTDX");
    put32(b, 1);
    b += "GNRL";
    put32(b, uint32_t(entries));
    put64(b, names);
    for (int i = 0; i < entries; ++i) {
        put32(b, uint32_t(i) * 2654435761u);
        b += QByteArray("dat\0", 4);
        put32(b, uint32_t(i / 100));
        put32(b, 0x00100100);
        put64(b, offsets[size_t(i)]);
        put32(b, uint32_t(packed[size_t(i % 26)].size()));
        put32(b, uint32_t(entryBytes));
        put32(b, 0xBAADF00D);
    }
    if (f.write(b) != b.size())
        return false;
    for (int i = 0; i < entries; ++i) {
        if (f.write(packed[size_t(i % 26)]) != packed[size_t(i % 26)].size())
            return false;
    }
    b.clear();
    for (int i = 0; i < entries; ++i) {
        const QByteArray name = "data/part" + QByteArray::number(i / 100) + "/blob_" +
                                QByteArray::number(i).rightJustified(5, '0') + ".dat";
        b.append(char(name.size() & 0xFF)).append(char(name.size() >> 8));
        b += name;
    }
    return f.write(b) == b.size() && f.flush();
}

// Resident memory now, in bytes (Linux), or -1.
long long residentBytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

void line(const char *what, double value, double target, const char *unit)
{
    std::printf("%-46s %10.3f %s  (target < %g %s) %s\n", what, value, unit, target, unit,
                value < target ? "ok" : "OVER");
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int entries = 1000000;
    int filterEntries = 200000;
    int runs = 3;
    int dataArchives = 100;
    int dataEntries = 10000;
    int extractEntries = 20000;
    int extractKib = 32;
    const QStringList args = app.arguments();
    if (args.contains(QLatin1String("--help"))) {
        std::printf("usage: bench_browser [--entries N] [--filter-entries N] [--runs N]\n"
                    "  --entries N         entries of the archive opened and sorted (1000000)\n"
                    "  --filter-entries N  entries of the archive filtered (200000)\n"
                    "  --runs N            runs of each figure, the best printed (3)\n"
                    "  --data-archives N   archives of the Data folder opened (100)\n"
                    "  --data-entries N    entries of each of them (10000)\n"
                    "  --extract-entries N entries of the selection extracted (20000)\n"
                    "  --extract-kib N     KiB of each of them (32)\n");
        return 0;
    }
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--entries"))
            entries = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--filter-entries"))
            filterEntries = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--data-archives"))
            dataArchives = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--data-entries"))
            dataEntries = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--extract-entries"))
            extractEntries = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--extract-kib"))
            extractKib = std::max(1, args[i + 1].toInt());
    }
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.ba2"));
    const QString small = dir.filePath(QStringLiteral("filter.ba2"));
    if (!dir.isValid() || !writeArchive(big, entries) || !writeArchive(small, filterEntries)) {
        std::fprintf(stderr, "cannot write the archives\n");
        return 1;
    }
    std::printf("bench_browser: %d entries (filter: %d), best of %d\n\n", entries, filterEntries, runs);

    // Opening: the engine's read alone, then the window from the call to
    // the table drawn.
    double readBest = 1e9, openBest = 1e9;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        {
            Ba2Archive a;
            a.readArchive(big, ProgressHooks());
            readBest = std::min(readBest, t.elapsed() / 1000.0);
        }
        BrowserWindow w(QString{});
        w.treeAction->setChecked(false);
        w.show();
        QApplication::processEvents();
        t.restart();
        w.openArchives({big});
        w.table->viewport()->repaint();
        QApplication::processEvents();
        openBest = std::min(openBest, t.elapsed() / 1000.0);
    }
    std::printf("%-46s %10.3f s\n", "engine's read of the archive alone", readBest);
    line("open, table drawn (1,000,000)", openBest, kOpenTarget, "s");
    {
        BrowserWindow w(QString{});
        w.treeAction->setChecked(true);
        w.show();
        QElapsedTimer t;
        t.start();
        w.openArchives({big});
        w.table->viewport()->repaint();
        QApplication::processEvents();
        std::printf("%-46s %10.3f s\n", "open with the folder tree shown", t.elapsed() / 1000.0);
    }

    // A keystroke: what the filter thread computes, and the table taking it.
    {
        BrowserModel model;
        model.addArchive(small);
        const BrowserSnapshot s = model.snapshot();
        const QStringList typed = {QStringLiteral("p"), QStringLiteral("pi"), QStringLiteral("piece_00012"),
                                   QStringLiteral("SET01"), QStringLiteral("*set01?/*.nif")};
        double worst = 0;
        for (const QString &text : typed) {
            double best = 1e9;
            for (int r = 0; r < runs; ++r) {
                QElapsedTimer t;
                t.start();
                BrowserFilter f;
                compileBrowserFilter(text, QString(), f);
                model.setShown(filterRows(s, f), s);
                best = std::min(best, t.elapsed() / 1000.0);
            }
            std::printf("  filter \"%s\": %d shown, %.4f s\n", qPrintable(text), model.rowCount(), best);
            worst = std::max(worst, best);
        }
        line("keystroke in the filter, worst (200,000)", worst, kKeystrokeTarget, "s");

        // Through the window, off the GUI thread: the keystroke to the table.
        BrowserWindow w(QString{});
        w.treeAction->setChecked(false);
        w.openArchives({small});
        w.asyncRows = 0;
        QSignalSpy applied(&w, &BrowserWindow::filterApplied);
        QElapsedTimer t;
        t.start();
        w.filterField->setText(QStringLiteral("piece_00012"));
        const double gui = t.elapsed() / 1000.0;
        applied.wait(10000);
        std::printf("%-46s %10.4f s (GUI thread %.4f s)\n", "keystroke to table, through the window", t.elapsed() / 1000.0,
                    gui);
    }

    // Sorting a million rows by each column.
    {
        BrowserModel model;
        model.addArchive(big);
        double worst = 0;
        for (int c = 0; c < BrowserModel::ColumnCount; ++c) {
            double best = 1e9;
            for (int r = 0; r < runs; ++r) {
                model.sort(-1);
                QElapsedTimer t;
                t.start();
                model.sort(c, Qt::AscendingOrder);
                best = std::min(best, t.elapsed() / 1000.0);
            }
            std::printf("  sort by %-12s %.3f s\n",
                        qPrintable(model.headerData(c, Qt::Horizontal).toString().left(12)), best);
            worst = std::max(worst, best);
        }
        line("sort 1,000,000 rows, worst column", worst, kSortTarget, "s");
    }

    // Memory: what the model counts it keeps, sorted and filtered, and the
    // resident memory it adds beside an engine read of the same archive
    // (which the model reads again for itself; both stay alive, so that
    // freed pages are not counted twice).
    {
        const long long before = residentBytes();
        Ba2Archive engine;
        engine.readArchive(big, ProgressHooks());
        const long long engineBytes = residentBytes() - before;
        const long long before2 = residentBytes();
        BrowserModel model;
        model.addArchive(big);
        model.sort(BrowserModel::Name);
        BrowserFilter f;
        compileBrowserFilter(QStringLiteral("piece"), QString(), f);
        const BrowserSnapshot s = model.snapshot();
        model.setShown(filterRows(s, f), s);
        const long long modelBytes = residentBytes() - before2;
        std::printf("%-46s %10.1f bytes\n", "engine per entry (resident)", double(engineBytes) / entries);
        line("model per entry, counted (sorted, filtered)", double(model.ownBytes()) / entries, kBytesPerEntryTarget,
             "bytes");
        line("model per entry beyond the engine, resident", double(modelBytes - engineBytes) / entries,
             kBytesPerEntryTarget, "bytes");
    }

    // A Data folder of many archives: the longest stretch in which the
    // window did not answer from the call until every archive is in the
    // table, and the time that took.
    {
        const QString data = dir.filePath(QStringLiteral("Data"));
        QDir().mkpath(data);
        for (int a = 0; a < dataArchives; ++a) {
            if (!writeArchive(data + QStringLiteral("/Mod%1 - Main.ba2").arg(a, 3, 10, QLatin1Char('0')), dataEntries)) {
                std::fprintf(stderr, "cannot write the Data folder\n");
                return 1;
            }
        }
        double stallBest = 1e9, allBest = 1e9;
        for (int r = 0; r < runs; ++r) {
            BrowserWindow w(QString{});
            w.treeAction->setChecked(false);
            w.show();
            QApplication::processEvents();
            StallWatch stalls;
            stalls.start();
            QElapsedTimer t;
            t.start();
            const int added = w.addDataFolder(data);
            while (w.model->archiveCount() < added)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            w.table->viewport()->repaint();
            QApplication::processEvents();
            allBest = std::min(allBest, t.elapsed() / 1000.0);
            stallBest = std::min(stallBest, stalls.stop() / 1e9);
            if (added != dataArchives) {
                std::fprintf(stderr, "%d of %d archives of the Data folder read\n", added, dataArchives);
                return 1;
            }
        }
        std::printf("%-46s %10.3f s\n",
                    qPrintable(QStringLiteral("Data folder of %1 x %2 entries, all in the table").arg(dataArchives).arg(dataEntries)),
                    allBest);
        line("Data folder: longest stretch without an answer", stallBest, kDataStallTarget, "s");
    }

    // Extract Selected over every entry of a big archive: the longest
    // stretch in which the window did not answer from the command until its
    // result box, and the time that took.
    {
        const QString blobs = dir.filePath(QStringLiteral("blobs.ba2"));
        if (!writePackedArchive(blobs, extractEntries, extractKib * 1024)) {
            std::fprintf(stderr, "cannot write the archive to extract\n");
            return 1;
        }
        QStringList boxes;
        setResultBoxRunner([&boxes](const ResultBox &box) { boxes.append(box.informativeText); });
        double stallBest = 1e9, allBest = 1e9;
        for (int r = 0; r < runs; ++r) {
            const QString out = dir.filePath(QStringLiteral("out%1").arg(r));
            QDir().mkpath(out);
            dialogSeam().getExistingDirectory = [out](QWidget *, const QString &, const QString &,
                                                      QFileDialog::Options) { return out; };
            BrowserWindow w(QString{});
            w.treeAction->setChecked(false);
            w.show();
            w.openArchives({blobs});
            w.table->selectAll();
            QApplication::processEvents();
            boxes.clear();
            StallWatch stalls;
            stalls.start();
            QElapsedTimer t;
            t.start();
            w.extractSelected();
            allBest = std::min(allBest, t.elapsed() / 1000.0);
            stallBest = std::min(stallBest, stalls.stop() / 1e9);
            if (boxes.size() != 1 || !boxes[0].startsWith(QStringLiteral("Complete."))) {
                std::fprintf(stderr, "the extraction did not complete: %s\n", qPrintable(boxes.join(QLatin1Char('|'))));
                return 1;
            }
            int files = 0;
            for (QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
                ++files;
            if (files != extractEntries) {
                std::fprintf(stderr, "%d of %d files written\n", files, extractEntries);
                return 1;
            }
            QDir(out).removeRecursively();
        }
        setResultBoxRunner(nullptr);
        resetDialogSeam();
        std::printf("%-46s %10.3f s\n",
                    qPrintable(QStringLiteral("Extract Selected, %1 x %2 KiB").arg(extractEntries).arg(extractKib)),
                    allBest);
        line("Extract Selected: longest stretch without answer", stallBest, kExtractStallTarget, "s");
    }
    return 0;
}

// The preview of a 4096 x 4096 BC7 texture with its 13 mip levels: the time
// from a double click on its line in the window to the frame in which the
// texture is drawn, and the peak memory the preview takes for it, beside
// the time readEntryBytes takes to read and decode the same entry alone.
// Archives as Korvo writes them: version 1 with zlib (level 1) and version
// 3 with LZ4, each texture in up to four chunks. Then, for 4096 x 4096 and
// 8192 x 8192 BC7 textures with all their mips, read as loose DDS files:
// the longest stretch the GUI thread does not answer (a timer on it ticks
// every millisecond) from the read to the frame that shows the texture,
// and the time to that frame.
//
//   bench_preview [--runs N]
//
// Needs OpenGL: run it on a display, or on a virtual one with
//   bash tests/support/on-virtual-display.sh build/bench/bench_preview
// The first run of each archive includes making the OpenGL context and
// the preview's shaders; the median of the later runs (the preview shown
// again for the texture, from the list's other line) does not.
#include "benchsupport.h"
#include "benchwindow.h"
#include "dialogseam.h"
#include "mainwindow.h"
#include "openglsupport.h"
#include "previewcontent.h"
#include "previewwindow.h"
#include "qtprogress.h"
#include "read/entrybytes.h"
#include "textureview.h"
#include "ui_mainwindow.h"
#include "write/loosefiles.h"
#include "write/writer.h"
#include "stallwatch.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QChildEvent>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 4096;
constexpr int kMips = 13;
// The targets of this program: the first double click
// of a run, OpenGL context included, to a drawn texture; and the peak
// memory of showing it again, in sizes of the texture's data (the
// preview's copy and the driver's while it takes it, and room for the
// driver's work).
constexpr double kTargetMs = 250;
constexpr double kTargetMemoryFactor = 3;
// And the longest stretch the window may not answer while a large texture
// loads.
constexpr double kTargetStallMs = 100;

void putU32(QByteArray &b, int at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * i));
}

// BC7 mode 6 blocks with random endpoints and indices: about as hard to
// compress as real texture data.
QByteArray bc7Data(uint64_t bytes)
{
    std::mt19937_64 random(21);
    QByteArray out(int(bytes), '\0');
    for (uint64_t at = 0; at < bytes; at += 16) {
        uint64_t lo = random(), hi = random();
        lo = (lo & ~uint64_t(0x7F)) | 0x40; // mode 6
        // Runs of equal blocks, as in flat areas of real textures.
        if ((at / 16) % 8 < 3 && at >= 16) {
            std::memcpy(out.data() + at, out.constData() + at - 16, 16);
            continue;
        }
        qToLittleEndian(lo, out.data() + at);
        qToLittleEndian(hi, out.data() + at + 8);
    }
    return out;
}

QByteArray ddsFile(const QByteArray &data, int side = kSide, int mips = kMips)
{
    QByteArray h(148, '\0');
    auto put = [&h](int at, uint32_t v) { putU32(h, at, v); };
    std::memcpy(h.data(), "DDS ", 4);
    put(4, 124);
    put(8, 0xA1007);
    put(12, uint32_t(side));
    put(16, uint32_t(side));
    put(20, uint32_t(side / 4 * side / 4 * 16));
    put(28, uint32_t(mips));
    put(76, 32);
    put(80, 0x4);
    std::memcpy(h.data() + 84, "DX10", 4);
    put(108, 0x401008);
    put(128, 98); // BC7_UNORM
    put(132, 3);
    put(140, 1);
    return h + data;
}

uint64_t chainBytes(int side = kSide, int mips = kMips)
{
    uint64_t total = 0;
    for (int l = 0; l < mips; ++l) {
        const uint64_t s = std::max(1, side >> l);
        total += std::max<uint64_t>(1, (s + 3) / 4) * std::max<uint64_t>(1, (s + 3) / 4) * 16;
    }
    return total;
}

bool writeTextureArchive(const QString &folder, const QString &archive, int version)
{
    bool scanned = false;
    LooseFileList list = looseListOf({folder}, &scanned);
    if (!scanned)
        return false;
    return writeArchive(list.recordsForWriter(), archive, true, version, 1, 1, ProgressHooks()).code == WriteCode::Complete;
}

// Notes when a preview's view first draws the texture set last and when
// the frame with it has been shown (frameSwapped). Views are watched from
// the moment they are polished, before they first paint: the window may
// paint the first frame while it is being shown.
class FrameWatch : public QObject {
public:
    FrameWatch() { qApp->installEventFilter(this); }
    ~FrameWatch() override { qApp->removeEventFilter(this); }
    void reset()
    {
        m_drawn = false;
        m_shown = false;
    }
    // Runs the event loop until the frame is shown; false after timeoutMs.
    bool waitForFrame(int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (!m_shown && t.elapsed() < timeoutMs)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        return m_shown;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::ChildPolished)
            return false;
        auto *view = qobject_cast<TextureView *>(static_cast<QChildEvent *>(event)->child());
        if (!view || m_watched.contains(view))
            return false;
        m_watched.append(view);
        connect(view, &TextureView::drawn, this, [this] { m_drawn = true; });
        connect(view, &QOpenGLWidget::frameSwapped, this, [this] { m_shown = m_shown || m_drawn; });
        return false;
    }

private:
    QList<QObject *> m_watched;
    bool m_drawn = false;
    bool m_shown = false;
};

struct StallFigures {
    double readMs = 0; // the GUI thread's part of showing the DDS file (the read runs on the reader's thread)
    double longestMs = 0; // the longest stretch without an answer, read included
    double drawnMs = 0; // from the read to the frame with the texture
};

// The preview of a side x side BC7 texture with its full mip chain, read
// from a DDS file; the median of runs of each figure. The window has
// drawn a small texture first, so that making the OpenGL context and the
// shaders is not counted.
bool measureStall(const QString &folder, int side, int runs, StallFigures &out)
{
    int mips = 1;
    while ((side >> (mips - 1)) > 1)
        ++mips;
    const QString path = folder + QStringLiteral("/stall%1.dds").arg(side);
    {
        QFile f(path);
        const QByteArray dds = ddsFile(bc7Data(chainBytes(side, mips)), side, mips);
        if (!f.open(QIODevice::WriteOnly) || f.write(dds) != dds.size())
            return false;
    }
    const QString small = folder + QStringLiteral("/stallsmall.dds");
    {
        QFile f(small);
        const QByteArray dds = ddsFile(bc7Data(16), 4, 1);
        if (!f.open(QIODevice::WriteOnly) || f.write(dds) != dds.size())
            return false;
    }
    FrameWatch watch;
    PreviewWindow w;
    w.show();
    w.showItem(previewLooseFile(small, QStringLiteral("small.dds"), w.rules()));
    if (!watch.waitForFrame(20000))
        return false;
    std::vector<double> reads, longest, drawn;
    StallWatch stalls;
    for (int run = 0; run < runs; ++run) {
        w.showNothing(QString());
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 200)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        watch.reset();
        stalls.start();
        QElapsedTimer t;
        t.start();
        // Read on the preview's reader thread: the GUI thread only starts it.
        w.showRead(looseFileRead(path, QStringLiteral("stall.dds"), w.rules()));
        reads.push_back(t.nsecsElapsed() / 1e6);
        if (!watch.waitForFrame(60000) || !w.view->failure().isEmpty()) {
            std::printf("%s: %s\n", qPrintable(path), qPrintable(w.message->text()));
            return false;
        }
        drawn.push_back(t.nsecsElapsed() / 1e6);
        longest.push_back(stalls.stop() / 1e6);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    out.readMs = median(reads);
    out.longestMs = median(longest);
    out.drawnMs = median(drawn);
    return true;
}

void doubleClick(QListWidget *list, int row)
{
    QWidget *viewport = list->viewport();
    const QPoint at = list->visualItemRect(list->item(row)).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    }
}

struct Figures {
    double firstMs = 0;
    double medianMs = 0;
    qint64 firstPeakBytes = 0; // above the memory resident before the double click
    qint64 laterPeakBytes = 0;
    double decodeMs = 0;
};

bool measure(const QString &archive, int runs, Figures &out)
{
    MainWindow w;
    w.init();
    w.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QApplication::processEvents();
    drop(w, archive);
    if (!w.loadedSource().archive())
        return false;
    QListWidget *list = w.ui->listWidget_Files;
    while (list->visualItemRect(list->item(1)).isEmpty() || list->indexAt(list->visualItemRect(list->item(1)).center()).row() != 1)
        QApplication::processEvents();

    std::vector<double> times;
    FrameWatch watch;
    for (int run = 0; run <= runs; ++run) {
        // The other line first (a small text), so that the texture is read again.
        if (w.preview())
            w.showPreviewOfRow(1);
        QApplication::processEvents();
        watch.reset();
        resetPeakMemory();
        const qint64 before = memoryStatusBytes("VmRSS:");
        QElapsedTimer t;
        t.start();
        doubleClick(list, 0);
        // The texture is read on the preview's reader thread.
        while (w.preview() && w.preview()->reading() && t.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (!w.preview() || !w.preview()->view) {
            std::printf("no preview (%d)\n", w.preview() != nullptr);
            return false;
        }
        if (!watch.waitForFrame(20000)) {
            std::printf("not drawn: %s / %s\n", qPrintable(w.preview()->info->text()),
                        qPrintable(w.preview()->message->text()));
            return false;
        }
        const double ms = t.nsecsElapsed() / 1e6;
        if (run == 0)
            out.firstMs = ms;
        else
            times.push_back(ms);
        const qint64 peak = memoryStatusBytes("VmHWM:") - before;
        if (run == 0)
            out.firstPeakBytes = peak;
        else
            out.laterPeakBytes = std::max(out.laterPeakBytes, peak);
        if (!w.preview()->view->failure().isEmpty())
            return false;
    }
    std::sort(times.begin(), times.end());
    out.medianMs = times.empty() ? out.firstMs : times[times.size() / 2];

    // The same entry read and decoded alone.
    std::vector<double> decodes;
    for (int run = 0; run < std::max(runs, 1); ++run) {
        QElapsedTimer t;
        t.start();
        const EntryBytes bytes = readEntryBytes(*w.loadedSource().archive(), 0, 512u << 20, EntryPart::Whole);
        decodes.push_back(t.nsecsElapsed() / 1e6);
        if (!bytes.ok())
            return false;
    }
    std::sort(decodes.begin(), decodes.end());
    out.decodeMs = decodes[decodes.size() / 2];
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    setResultBoxRunner([](const ResultBox &) {});
    int runs = 5;
    int only = 0; // a child process measuring one archive version, or the stalls (-1)
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--runs")
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == "--only")
            only = args[++i] == QLatin1String("stall") ? -1 : args[i].toInt();
    }

    const GlCapabilities &gl = openGLCapabilities();
    if (!gl.usable()) {
        std::printf("no OpenGL here (%s): run on a display, or with tests/support/on-virtual-display.sh\n",
                    qPrintable(gl.problem));
        return 1;
    }
    const uint64_t bytes = chainBytes();
    if (only == 0) {
        // Each archive in a process of its own, so that its first peak is
        // that of a fresh start.
        std::printf("4096 x 4096 BC7_UNORM, %d mips: %.1f MiB of texture data; OpenGL %d.%d\n", kMips,
                    bytes / 1048576.0, gl.version.first, gl.version.second);
        std::printf("%-18s %9s %9s %9s %6s %11s %11s %7s\n", "archive", "first ms", "median ms", "decode ms",
                    "ratio", "first peak", "later peak", "x data");
        for (const int version : {1, 3}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {"--only", QString::number(version), "--runs", QString::number(runs)});
            child.waitForFinished(-1);
            std::fputs(child.readAllStandardOutput().constData(), stdout);
            if (child.exitCode() != 0)
                return 1;
        }
        std::printf("targets: first double click to drawn under %.0f ms; later peak under %.0f x the data (the "
                    "first peak includes making the OpenGL context)\n",
                    kTargetMs, kTargetMemoryFactor);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {"--only", "stall", "--runs", QString::number(runs)});
        child.waitForFinished(-1);
        std::fputs(child.readAllStandardOutput().constData(), stdout);
        return child.exitCode();
    }
    if (only == -1) {
        QTemporaryDir dir;
        std::printf("\nBC7_UNORM, all mips, from a DDS file: the longest stretch the GUI thread did not answer\n");
        std::printf("%-12s %9s %9s %11s %9s\n", "texture", "MiB", "read ms", "longest ms", "drawn ms");
        for (const int side : {4096, 8192}) {
            StallFigures f;
            if (!measureStall(dir.path(), side, runs, f)) {
                std::printf("%d x %d: the preview did not draw the texture\n", side, side);
                return 1;
            }
            int mips = 1;
            while ((side >> (mips - 1)) > 1)
                ++mips;
            std::printf("%5d x %-4d %9.1f %9.1f %11.1f %9.1f\n", side, side, chainBytes(side, mips) / 1048576.0,
                        f.readMs, f.longestMs, f.drawnMs);
        }
        std::printf("target: the longest stretch under %.0f ms\n", kTargetStallMs);
        return 0;
    }

    QTemporaryDir dir;
    QDir::setCurrent(dir.path()); // Korvo.ini goes there
    const QByteArray data = bc7Data(bytes);
    QDir().mkpath(dir.filePath("Mod/textures"));
    QFile big(dir.filePath("Mod/textures/big_d.dds"));
    if (!big.open(QIODevice::WriteOnly) || big.write(ddsFile(data)) != qint64(bytes) + 148)
        return 1;
    big.close();
    // The second line: a small texture of its own, 4 x 4 with one level.
    QByteArray small = ddsFile(data.left(16));
    putU32(small, 12, 4);
    putU32(small, 16, 4);
    putU32(small, 28, 1);
    QFile t(dir.filePath("Mod/textures/small.dds"));
    if (!t.open(QIODevice::WriteOnly) || t.write(small) != small.size())
        return 1;
    t.close();

    const QString archive = dir.filePath(only == 1 ? "v1_zlib.ba2" : "v3_lz4.ba2");
    if (!writeTextureArchive(dir.filePath("Mod"), archive, only)) {
        std::printf("could not write %s\n", qPrintable(archive));
        return 1;
    }
    Figures f;
    if (!measure(archive, runs, f)) {
        std::printf("%s: the preview did not draw the texture\n", qPrintable(archive));
        return 1;
    }
    std::printf("%-18s %9.1f %9.1f %9.1f %6.2f %7.1f MiB %7.1f MiB %7.2f\n",
                only == 1 ? "version 1, zlib" : "version 3, LZ4", f.firstMs, f.medianMs, f.decodeMs,
                f.medianMs / f.decodeMs, f.firstPeakBytes / 1048576.0, f.laterPeakBytes / 1048576.0,
                double(f.laterPeakBytes) / double(bytes));
    return 0;
}

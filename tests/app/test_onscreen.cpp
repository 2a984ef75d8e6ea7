// The command progress dialogs as a real display shows them. The program
// starts its own Xvfb and the window manager named by KORVO_WINDOW_MANAGER
// (openbox or icewm) before the application connects, then reads the
// dialog's pixels back from the screen during a long save and compares its
// label, bar and Cancel button with Qt's own drawing of them. Where no
// virtual display or window manager can start, every test skips and says
// why.
#include "commanddialog.h"
#include "eventprobe.h"
#include "test_workflow_support.h"
#include "virtualdisplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <vector>

using namespace wf;

namespace {

struct Display {
    VirtualDisplay server;
    QString windowManager;
    // Why the tests cannot run here; empty when the display is up.
    QString unavailable;
};

Display &display()
{
    static Display d;
    return d;
}

// The share of the pixels of part (a child of dialog) that the screen shows
// as Qt draws them.
double shareDrawn(const QImage &shown, const QImage &drawn, const QWidget *part)
{
    const QRect r = part->geometry().intersected(drawn.rect()).intersected(shown.rect());
    if (r.isEmpty())
        return 0.0;
    qint64 same = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
            same += (a[x] & 0xFFFFFF) == (b[x] & 0xFFFFFF) ? 1 : 0;
    }
    return double(same) / double(qint64(r.width()) * r.height());
}

// What the screen shows of a progress dialog, part by part: the share of
// each part's pixels that are as Qt draws them.
struct OnScreen {
    double label = 0;
    double bar = 0;
    double cancel = 0;
    // The label and the button do not change during the work; the bar may
    // have moved on since it was last drawn.
    bool drawn() const { return label >= 0.99 && cancel >= 0.99 && bar >= 0.9; }
};

OnScreen readBack(QProgressDialog &dialog)
{
    OnScreen seen;
    const auto *label = dialog.findChild<QLabel *>();
    const auto *bar = dialog.findChild<QProgressBar *>();
    const auto *cancel = dialog.findChild<QPushButton *>();
    if (!label || !bar || !cancel || !dialog.screen())
        return seen;
    // Read from the screen where the X server has the window, which under
    // some window managers is not quite where Qt believes it is.
    const QImage shown = dialog.screen()
                             ->grabWindow(dialog.winId(), 0, 0, dialog.width(), dialog.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const QImage drawn = dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
    seen.label = shareDrawn(shown, drawn, label);
    seen.bar = shareDrawn(shown, drawn, bar);
    seen.cancel = shareDrawn(shown, drawn, cancel);
    return seen;
}

} // namespace

class OnScreenTest : public QObject {
    Q_OBJECT
    AppTestEnv env;

    QString root() const { return env.dir->path(); }

private slots:
    void initTestCase()
    {
        if (!display().unavailable.isEmpty())
            QSKIP(qPrintable(display().unavailable));
        // The window manager decorates a window: the frame Qt reads back is
        // larger than the window.
        QWidget probe;
        probe.resize(200, 100);
        probe.show();
        QElapsedTimer clock;
        clock.start();
        while (probe.frameGeometry().size() == probe.size() && clock.elapsed() < 30000)
            QTest::qWait(50);
        if (probe.frameGeometry().size() == probe.size())
            QSKIP(qPrintable(display().windowManager + QStringLiteral(" did not manage a window within 30 s")));
    }

    void init() { env.setUp(); }
    void cleanup() { env.tearDown(); }

    // A save of one file that zlib at level 9 takes seconds to pack, its
    // dialog told to show itself at once rather than after its half second, so
    // that the save only has to last until the dialog is drawn. Once the
    // dialog is up, its label, bar and Cancel button are read back from the
    // screen until they show; then the save is ended from the dialog, with
    // Cancel or with the Exit keys, and leaves nothing on disk.
    void saveDialogDrawnOnScreen_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Exit keys") << true;
    }
    void saveDialogDrawnOnScreen()
    {
        QFETCH(bool, quit);
        QVERIFY(writeWholeFile(root() + "/Mod/big.bin", patternBytes(80 << 20, 7)));
        auto w = startWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        dropPaths(*w, {root() + "/Mod"});
        QCOMPARE(w->loadedSource().files().size(), size_t(1));
        w->settings().zlibCompressionLevel = 9;
        w->refreshControls();
        answerSave(root() + "/mod.ba2");
        env.boxes.clear();
        const QStringList before = entriesIn(root());

        QElapsedTimer clock;
        qint64 shownAt = -1;
        qint64 drawnAt = -1;
        qint64 lastLook = -1;
        OnScreen last;
        bool ended = false;
        EventPauseProbe probe;
        probe.onPass = [&](qint64 now) {
            for (QProgressDialog *d : w->findChildren<QProgressDialog *>()) {
                if (d->minimumDuration() > 0)
                    d->setMinimumDuration(0); // it shows itself at the next pass of the events
                if (!d->isVisible() || d->wasCanceled() || ended)
                    continue;
                if (shownAt < 0)
                    shownAt = now;
                if (now - lastLook < 10)
                    continue;
                lastLook = now;
                last = readBack(*d);
                if (!last.drawn())
                    continue;
                // The Exit keys are a shortcut of the dialog's window, taken
                // only once the window manager has made it the active one.
                if (quit && !d->isActiveWindow())
                    continue;
                drawnAt = now;
                ended = true;
                if (quit) {
                    const QList<QKeySequence> keys = w->ui->action_Exit->shortcuts();
                    QVERIFY(!keys.isEmpty());
                    QTest::keySequence(d, keys.first());
                } else {
                    QTest::mouseClick(d->findChild<QPushButton *>(), Qt::LeftButton);
                }
            }
        };
        clock.start();
        probe.start();
        w->on_pushButton_Archive_clicked();
        const qint64 returnedAt = probe.elapsedMs();
        probe.stop();

        QVERIFY2(shownAt >= 0, "the save ended before its dialog showed itself");
        QVERIFY2(drawnAt >= 0, qPrintable(QStringLiteral("never drawn; last seen: label %1, bar %2, Cancel %3")
                                              .arg(last.label)
                                              .arg(last.bar)
                                              .arg(last.cancel)));
        qInfo("%s: dialog shown after %lld ms, drawn on the screen %lld ms later; the save returned %lld ms after "
              "it was ended from the dialog, the window standing still at most %lld ms",
              qPrintable(display().windowManager), shownAt, drawnAt - shownAt, returnedAt - drawnAt,
              probe.longestPauseMs());
        if (quit) {
            QVERIFY(env.boxes.empty());
            QCOMPARE(env.exitStatuses, std::vector<int>{0});
        } else {
            QCOMPARE(boxTexts(env), QStringList({"Save Archive|Aborted."}));
            QVERIFY(env.exitStatuses.empty());
            QVERIFY(w->ui->pushButton_Archive->isEnabled());
        }
        QCOMPARE(entriesIn(root()), before); // no archive, no temporary file
    }

    // Ctrl+E extracts while the focus is in the path field, which on X11
    // takes Ctrl+E for "end of line" unless the window lets it through.
    void commandKeyInThePathField()
    {
        Ba2Builder b;
        b.addFile("a.txt", "a");
        QVERIFY(b.writeTo(root() + "/a.ba2"));
        auto w = startWindow();
        dropPaths(*w, {root() + "/a.ba2"});
        QVERIFY(w->ui->pushButton_ExtractAll->isEnabled());
        int asked = 0;
        dialogSeam().getExistingDirectory = [&asked](QWidget *, const QString &, const QString &,
                                                     QFileDialog::Options) {
            ++asked;
            return QString();
        };
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->ui->lineEdit_SrcFile->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->ui->lineEdit_SrcFile));
        // Sent as the window system sends it: to the widget with the focus.
        QTest::keySequence(w->ui->lineEdit_SrcFile, QKeySequence(Qt::CTRL | Qt::Key_E));
        QTRY_COMPARE(asked, 1);
    }
};

int main(int argc, char **argv)
{
    Display &d = display();
    d.windowManager = QString::fromLocal8Bit(qgetenv("KORVO_WINDOW_MANAGER"));
    QString why;
    if (d.windowManager.isEmpty()) {
        d.unavailable = QStringLiteral("KORVO_WINDOW_MANAGER names no window manager");
    } else if (!d.server.start(&why)) {
        d.unavailable = why;
    } else {
        qputenv("DISPLAY", d.server.name().toLocal8Bit());
        if (!d.server.startWindowManager(d.windowManager, &why))
            d.unavailable = why;
    }
    qputenv("QT_QPA_PLATFORM", d.unavailable.isEmpty() ? "xcb" : "offscreen");
    // Nothing here draws with OpenGL.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(argc, argv);
    OnScreenTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_onscreen.moc"

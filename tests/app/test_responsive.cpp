// The window during long commands: the progress dialogs they run under,
// pending events processed while the work runs (also before a dialog has
// shown itself), and drops and commands refused meanwhile.
#include "commanddialog.h"
#include "eventprobe.h"
#include "test_workflow_support.h"

#include "progress.h"

#include <QMessageBox>
#include <QPushButton>

using namespace wf;

namespace {

// What a command's progress dialog looked like at one pass of event
// processing while its work ran.
struct DialogSight {
    QString label;
    QString cancelText;
    bool visible = false;
    int maximum = 0;
    Qt::WindowFlags flags;
    Qt::WindowModality modality = Qt::NonModal;
    QString styleSheet;
    QWidget *parent = nullptr;
};

constexpr Qt::WindowFlags kForbiddenHints =
    Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint | Qt::WindowSystemMenuHint;

// Whether the window takes a drag of path over it.
bool dragEnterAccepted(MainWindow &w, const QString &path)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    deliver(w, enter);
    return enter.isAccepted();
}

} // namespace

class ResponsiveTest : public QObject {
    Q_OBJECT
    AppTestEnv env;

    QString root() const { return env.dir->path(); }

    void makeMod()
    {
        QVERIFY(writeWholeFile(root() + "/Mod/Meshes/Rock.nif", patternBytes(5000, 1)));
        QVERIFY(writeWholeFile(root() + "/Mod/readme.txt", patternBytes(300, 2)));
        QVERIFY(writeWholeFile(root() + "/Mod/Scripts/run.psc", patternBytes(7000, 3)));
    }

private slots:
    void init() { env.setUp(); }
    void cleanup() { env.tearDown(); }

    void commandDialogSetUp()
    {
        QWidget window;
        const auto dialog = makeCommandDialog(&window, QStringLiteral("Extract All"));
        QCOMPARE(dialog->parentWidget(), &window);
        QCOMPARE(dialog->labelText(), QStringLiteral("Extract All"));
        QVERIFY(dialog->findChild<QPushButton *>());
        QCOMPARE(dialog->findChild<QPushButton *>()->text(), QStringLiteral("Cancel"));
        QCOMPARE(dialog->minimum(), 0);
        QCOMPARE(dialog->maximum(), 0);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->styleSheet(), QStringLiteral("QLabel{min-width: 400px;}"));
        // A title bar of its own, without a close or help button: X11
        // window managers ignore a missing close hint without the first.
        QVERIFY(dialog->windowFlags().testFlag(Qt::CustomizeWindowHint));
        QVERIFY(dialog->windowFlags().testFlag(Qt::WindowTitleHint));
        QCOMPARE(dialog->windowFlags() & kForbiddenHints, Qt::WindowFlags());
        QVERIFY(!dialog->isVisible());
    }

    // Each long command runs under its dialog and processes pending events
    // while its work runs: the load dialog is shown at once, the dialogs of
    // Create Archive and Extract All only after some seconds, and events
    // flow before that too.
    void commandsProcessEventsUnderTheirDialog_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("shownAtOnce");
        QTest::newRow("drop a folder") << "drop"
                                       << "Reading Files..." << true;
        QTest::newRow("Create Archive") << "save"
                                        << "Create Archive" << false;
        QTest::newRow("Extract All") << "extract"
                                     << "Extract All" << false;
    }
    void commandsProcessEventsUnderTheirDialog()
    {
        QFETCH(QString, command);
        QFETCH(QString, label);
        QFETCH(bool, shownAtOnce);
        makeMod();
        auto w = startWindow();
        if (command != "drop") {
            dropPaths(*w, {root() + "/Mod"});
            QCOMPARE(w->loadedSource().files().size(), size_t(3));
            answerSave(root() + "/mod.ba2");
        }
        if (command == "extract") {
            w->on_pushButton_Archive_clicked();
            dropPaths(*w, {root() + "/mod.ba2"});
            QVERIFY(w->loadedSource().archive());
            answerFolder(root() + "/Out");
            QVERIFY(QDir().mkpath(root() + "/Out"));
        }
        env.boxes.clear();

        std::vector<DialogSight> sights;
        // The range the work sets: the folder's three files, or the bytes
        // of the save and the extraction.
        const int workMaximum = command == "drop" ? 3 : kBytesProgressMaximum;
        std::atomic<bool> rangeSeen{false};
        EventPauseProbe probe;
        probe.onPass = [&](qint64) {
            for (QProgressDialog *d : w->findChildren<QProgressDialog *>()) {
                if (d->wasCanceled()) // closed: the work is over
                    continue;
                auto *cancel = d->findChild<QPushButton *>();
                sights.push_back({d->labelText(), cancel ? cancel->text() : QString(), d->isVisible(), d->maximum(),
                                  d->windowFlags(), d->windowModality(), d->styleSheet(), d->parentWidget()});
                if (d->maximum() == workMaximum)
                    rangeSeen.store(true);
            }
        };
        // The job's work waits at its first file until the window has
        // processed events with the range on the dialog: it only gets there
        // if the window goes on processing events while the work runs.
        std::atomic<bool> held{false};
        setJobValueGate([&](QProgressDialog *, const QString &jobLabel, int v, const std::function<bool()> &) {
            if (jobLabel != label || v != 1 || held.exchange(true))
                return;
            while (!rangeSeen.load())
                std::this_thread::yield();
        });
        probe.start();
        if (command == "drop")
            dropPaths(*w, {root() + "/Mod"});
        else if (command == "save")
            w->on_pushButton_Archive_clicked();
        else
            w->on_pushButton_ExtractAll_clicked();
        probe.stop();
        setJobValueGate(nullptr);

        QVERIFY(!sights.empty());
        for (const DialogSight &s : sights) {
            QCOMPARE(s.label, label);
            QCOMPARE(s.cancelText, QStringLiteral("Cancel"));
            QCOMPARE(s.parent, static_cast<QWidget *>(w.get()));
            QCOMPARE(s.modality, Qt::WindowModal);
            QCOMPARE(s.styleSheet, QStringLiteral("QLabel{min-width: 400px;}"));
            QVERIFY(s.flags.testFlag(Qt::CustomizeWindowHint));
            QCOMPARE(s.flags & kForbiddenHints, Qt::WindowFlags());
            // The work takes far less than the 4 seconds after which a
            // dialog shows itself.
            QCOMPARE(s.visible, shownAtOnce);
        }
        if (command != "drop") {
            // Events were processed inside the engine's work, once it had
            // set the range, not only before it.
            const bool insideWork = std::any_of(sights.begin(), sights.end(),
                                                [&](const DialogSight &s) { return s.maximum == workMaximum; });
            QVERIFY(insideWork);
            QVERIFY(held.load());
        }
        QCOMPARE(env.boxes.size(), size_t(command == "drop" ? 0 : 1));
    }

    // Events flow during a save before its dialog blocks the window, so a
    // drop could arrive in the middle of it: it is refused, and the list the
    // writer works through stays as it is.
    void dropsAreRefusedWhileACommandRuns()
    {
        makeMod();
        QVERIFY(writeWholeFile(root() + "/Other/new.txt", "new"));
        auto w = startWindow();
        dropPaths(*w, {root() + "/Mod"});
        const QStringList listed = listTexts(*w);
        env.boxes.clear();

        int drops = 0;
        bool enterAccepted = true;
        EventPauseProbe probe;
        probe.onPass = [&](qint64) {
            if (drops > 0 || w->findChildren<QProgressDialog *>().isEmpty())
                return;
            ++drops;
            enterAccepted = dragEnterAccepted(*w, root() + "/Other");
            dropPaths(*w, {root() + "/Other"});
        };
        answerSave(root() + "/mod.ba2");
        probe.start();
        w->on_pushButton_Archive_clicked();
        probe.stop();

        QCOMPARE(drops, 1);
        QVERIFY(!enterAccepted);
        QCOMPARE(boxTexts(env), QStringList({"Save Archive|Complete."}));
        QCOMPARE(w->loadedSource().files().size(), size_t(3));
        QCOMPARE(listTexts(*w), listed);

        // Once the command is over, drops are taken again.
        dropPaths(*w, {root() + "/Other"});
        QCOMPARE(w->loadedSource().files().size(), size_t(4));
    }

    // A load's work runs as a job while the window answers events: a drop
    // and every command that comes meanwhile are refused (no dialog is
    // asked, nothing loaded or cleared), and the load ends as if nothing
    // had come. Afterwards drops are taken again.
    void dropsAndCommandsRefusedWhileALoadRuns_data()
    {
        QTest::addColumn<QString>("dropped");
        QTest::addColumn<bool>("archive");
        QTest::newRow("folder scan") << "/Mod" << false;
        QTest::newRow("archive read") << "/two.ba2" << true;
    }
    void dropsAndCommandsRefusedWhileALoadRuns()
    {
        QFETCH(QString, dropped);
        QFETCH(bool, archive);
        makeMod();
        QVERIFY(writeWholeFile(root() + "/Other/new.txt", "new"));
        Ba2Builder two;
        two.addFile("meshes/a.nif", "abc");
        two.addFile("meshes/b.nif", "def");
        QVERIFY(two.writeTo(root() + "/two.ba2"));
        auto w = startWindow();

        int asked = 0;
        dialogSeam().getOpenFileName = [&](QWidget *, const QString &, const QString &, const QString &) {
            ++asked;
            return root() + "/two.ba2";
        };
        dialogSeam().getSaveFileName = [&](QWidget *, const QString &, const QString &, const QString &) {
            ++asked;
            return root() + "/saved.ba2";
        };
        dialogSeam().getExistingDirectory = [&](QWidget *, const QString &, const QString &, QFileDialog::Options) {
            ++asked;
            return root() + "/Other";
        };
        dialogSeam().execDialog = [&](QDialog *) {
            ++asked;
            return int(QDialog::Rejected);
        };

        // The load's job is held at its first value while the GUI thread
        // takes a drop and the commands.
        std::atomic<bool> acted{false};
        bool enterAccepted = true;
        setJobValueGate([&](QProgressDialog *, const QString &label, int, const std::function<bool()> &) {
            if (label != QStringLiteral("Reading Files...") || acted.exchange(true))
                return;
            QMetaObject::invokeMethod(
                w.get(),
                [&] {
                    enterAccepted = dragEnterAccepted(*w, root() + "/Other");
                    dropPaths(*w, {root() + "/Other"});
                    w->on_pushButton_File_clicked();
                    w->openArchiveFile(root() + "/two.ba2");
                    w->on_pushButton_SelFolder_clicked();
                    w->on_pushButton_ClearList_clicked();
                    w->on_pushButton_Archive_clicked();
                    w->on_pushButton_ExtractAll_clicked();
                    w->selectEntriesCommand();
                    w->checkForGameCommand();
                    w->on_action_Pack_for_Game_triggered();
                    w->openPreview(0);
                },
                Qt::BlockingQueuedConnection);
        });
        dropPaths(*w, {root() + dropped});
        setJobValueGate(nullptr);

        QVERIFY(acted.load());
        QVERIFY(!enterAccepted);
        QCOMPARE(asked, 0);
        QVERIFY(env.boxes.empty());
        QVERIFY(w->findChildren<QProgressDialog *>().isEmpty());
        if (archive) {
            QVERIFY(w->loadedSource().archive());
            QCOMPARE(listTexts(*w), QStringList({"1: meshes/a.nif", "2: meshes/b.nif"}));
        } else {
            QCOMPARE(w->loadedSource().files().size(), size_t(3));
            QCOMPARE(listTexts(*w).size(), 3);
            QVERIFY(!listTexts(*w).join('|').contains("new.txt"));
        }

        dropPaths(*w, {root() + "/Other"});
        QCOMPARE(w->loadedSource().files().size(), size_t(archive ? 1 : 4));
    }

    // Boxes have the program's title and sit in the middle of its window;
    // a question box answers with the index of the button pressed, and
    // Escape presses its Cancel.
    void boxesTitledAndCentredOnTheWindow()
    {
        auto w = startWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(programWindow(), static_cast<QWidget *>(w.get()));

        QMessageBox box(programWindow());
        prepareMessageBox(box, {BoxIcon::Information, QStringLiteral("Save Archive"), QStringLiteral("Complete.")});
        QCOMPARE(box.windowTitle(), QStringLiteral("Korvo Archive Manager"));
        QCOMPARE(box.text(), QStringLiteral("Save Archive"));
        QCOMPARE(box.informativeText(), QStringLiteral("Complete."));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QPoint off = box.frameGeometry().center() - w->frameGeometry().center();
        QVERIFY2(off.manhattanLength() <= 4, qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
        box.close();

        const QStringList buttons{"Replace All", "Skip Existing", "Cancel"};
        auto press = [](const QString &text) {
            QTimer::singleShot(0, [text] {
                auto *asking = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                QVERIFY(asking);
                QCOMPARE(asking->parentWidget(), programWindow());
                if (text == QLatin1String("Escape")) {
                    QTest::keyClick(asking, Qt::Key_Escape);
                    return;
                }
                for (QAbstractButton *b : asking->buttons()) {
                    if (b->text() == text)
                        b->click();
                }
            });
        };
        const ResultBox question{BoxIcon::Warning, QStringLiteral("Extract All"), QStringLiteral("2 files ...")};
        press("Skip Existing");
        QCOMPARE(askWithMessageBox(nullptr, question, buttons), 1);
        press("Escape");
        QCOMPARE(askWithMessageBox(nullptr, question, buttons), 2);
        press("Escape");
        QCOMPARE(askWithMessageBox(nullptr, question, {"OK", "Extract the rest"}), 0);
    }
};

QTEST_MAIN(ResponsiveTest)
#include "test_responsive.moc"

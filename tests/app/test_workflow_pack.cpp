// File > "Pack for game…": the dialog's plan as it follows the folder, the
// game and the name; the pack under its progress dialog and result box;
// Cancel and a folder that cannot be packed writing nothing; and no control
// of the form changed by any of it.
#include "modfolder.h"
#include "read/ba2archive.h"
#include "test_workflow_support.h"
#include "write/packreport.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QShortcut>

using namespace wf;

namespace {

// What the form shows and the settings file holds, to see that a pack
// leaves both alone.
QStringList formState(const MainWindow &w, const AppTestEnv &env)
{
    // Numbers become text and the settings file's bytes become hex, so one QStringList comparison
    // covers the whole state and a single changed byte in the file shows up as a difference.
    const Ui_MainWindow &ui = *w.ui;
    return {QString::number(ui.comboBox_Format->currentIndex()), QString::number(ui.comboBox_Ver->currentIndex()),
            QString::number(ui.comboBox_zlibComp->currentIndex()), QString::number(ui.comboBox_LZ4Comp->currentIndex()),
            ui.lineEdit_SrcFile->text(),  ui.statusbar->currentMessage(),
            listTexts(w).join('|'),       QString::number(ui.pushButton_Archive->isEnabled()),
            QString::fromLatin1(env.iniBytes().toHex())};
}

// Finds the child by both type and object name, so a control renamed or given another widget class
// counts as missing. It ends in qFatal because QVERIFY returns without a value and so cannot be
// used in a function that must return a pointer.
template <typename W>
W *control(QDialog *d, const char *name)
{
    W *w = d->findChild<W *>(QLatin1String(name));
    if (!w)
        qFatal("the pack dialog has no %s", name);
    return w;
}

QString planText(QDialog *d)
{
    return control<QPlainTextEdit>(d, "plainTextEdit_PackPlan")->toPlainText();
}

// The dialog as a user fills it: folder typed (or chosen with Browse),
// game chosen, Pack pressed. Returns the dialog's result.
struct DialogScript {
    // An empty folder means the test has to call answerFolder first, since the Browse click takes
    // its answer from there.
    QString typedFolder; // "" = Browse
    int gameIndex = 0;
    // Each run appends two plans, the first read before the game is set and the second after it.
    // The list is not cleared between runs, so a second run's plans stand at 2 and 3.
    QStringList plansSeen;
    bool packEnabled = false;

    // Stands in for the dialog's modal loop, so everything happens in one pass: folder, plan,
    // game, plan, Pack. The first plan therefore shows the game the dialog opened with, whatever
    // gameIndex says.
    int run(QDialog *d)
    {
        if (typedFolder.isEmpty()) {
            control<QPushButton>(d, "pushButton_PackBrowse")->click();
        } else {
            auto *folder = control<QLineEdit>(d, "lineEdit_PackFolder");
            folder->setText(typedFolder);
            // QLineEdit::setText does not emit editingFinished, which a user leaving the field
            // would cause, so it is emitted by hand before the plan is read.
            emit folder->editingFinished();
        }
        plansSeen << planText(d);
        control<QComboBox>(d, "comboBox_PackGame")->setCurrentIndex(gameIndex);
        plansSeen << planText(d);
        // Read before the click, so it tells whether the finished plan allowed a pack and not what
        // state the button was left in.
        packEnabled = control<QPushButton>(d, "pushButton_Pack")->isEnabled();
        // click() does nothing on a disabled button. A plan that cannot be packed then leaves the
        // result at QDialog's initial 0, which is Rejected, and the run ends as if the dialog had
        // been dismissed.
        control<QPushButton>(d, "pushButton_Pack")->click();
        return d->result();
    }
};

// The seam holds script by reference: the test reads what was seen from its own object after the
// trigger returns, and script has to be alive whenever the dialog opens.
void useScript(DialogScript &script)
{
    dialogSeam().execDialog = [&script](QDialog *d) { return script.run(d); };
}

} // namespace

// Each test sets up a mod folder on disk, replaces the dialog's execution through dialogSeam,
// triggers the menu action and then looks at the folder and at the boxes env recorded. QtTest
// calls init and cleanup around every test function and every data row, so rows do not share an
// environment.
class WorkflowPackTest : public QObject {
    Q_OBJECT
    AppTestEnv env;

    QString root() const { return env.dir->path(); }

private slots:
    void init() { env.setUp(); }
    void cleanup() { env.tearDown(); }

    void packsWhatThePlanShows()
    {
        const ModFixture mod = writeModFixture(root() + "/MyMod", false);
        auto w = startWindow();
        dropPaths(*w, {root() + "/MyMod"}); // a list and settings the pack must leave alone
        const QStringList before = formState(*w, env);
        // Cleared after the drop so that the count of one box further down covers the pack alone.
        env.boxes.clear();

        // script.typedFolder stays empty in this test, so the folder arrives through Browse and
        // this answer.
        answerFolder(mod.folder);
        DialogScript script;
        script.gameIndex = 3; // Starfield
        useScript(script);
        w->ui->action_Pack_for_Game->trigger();

        QCOMPARE(script.plansSeen.size(), 2);
        // Plan 0 was read before index 3 was chosen, hence Fallout 4 with a version 1 zlib texture
        // archive. Plan 1 shows the same 3 textures as version 3 LZ4, which proves that changing
        // the game alone recomputes the plan.
        QVERIFY2(script.plansSeen[0].startsWith("Pack \"MyMod\" for Fallout 4 into " + mod.folder + "\n"),
                 qPrintable(script.plansSeen[0]));
        QVERIFY(script.plansSeen[0].contains("  MyMod - Textures.ba2: texture, version 1, zlib, 3 files"));
        QVERIFY2(script.plansSeen[1].contains("  MyMod - Main.ba2: general, version 2, zlib, 14 files"),
                 qPrintable(script.plansSeen[1]));
        QVERIFY(script.plansSeen[1].contains("  MyMod - Textures.ba2: texture, version 3, LZ4, 3 files"));
        // The parts must add up to the total: 1 + 1 + 1 + 3 = 6.
        QVERIFY(script.plansSeen[1].contains("Left out: 6 files (1 plugin, 1 archive, 1 script source, "
                                             "3 desktop files)\n"));
        QVERIFY2(script.plansSeen[1].endsWith(
                     "\nThe check found nothing the game will crash on, refuse or not load."),
                 qPrintable(script.plansSeen[1]));
        QVERIFY(script.packEnabled);

        // The archives are read back from disk, so version, kind and file count are checked
        // against what was written and not only against the plan's text.
        Ba2Archive main;
        QVERIFY(main.readArchive(mod.folder + "/MyMod - Main.ba2", ProgressHooks()));
        QCOMPARE(main.version, 2u);
        QVERIFY(!main.isTexture);
        QCOMPARE(main.fileCount, uint32_t(mod.main.size()));
        Ba2Archive textures;
        QVERIFY(textures.readArchive(mod.folder + "/MyMod - Textures.ba2", ProgressHooks()));
        QCOMPARE(textures.version, 3u);
        QVERIFY(textures.isTexture);
        QCOMPARE(textures.fileCount, uint32_t(mod.textures.size()));

        QCOMPARE(env.boxes.size(), size_t(1));
        QCOMPARE(env.boxes[0].text, QString("Pack for Game"));
        QVERIFY2(env.boxes[0].informativeText.startsWith("Complete.\nMyMod - Main.ba2: 14 files, "),
                 qPrintable(env.boxes[0].informativeText));
        QCOMPARE(formState(*w, env), before);
        QVERIFY(w->findChildren<QProgressDialog *>().isEmpty());
        QVERIFY(!w->parts().busy);
    }

    void existingArchivesAreReplacedOnlyWhenAllowed_data()
    {
        QTest::addColumn<QStringList>("existing");
        // 0 and 1 are positions in the button list Replace, Cancel. -2 marks a question that is
        // asked and then closed, because -1 is already taken here for no question at all.
        QTest::addColumn<int>("answer"); // -1: nothing is asked
        QTest::addColumn<QString>("question");
        QTest::addRow("none") << QStringList{} << -1 << QString();
        QTest::addRow("one, replaced") << QStringList{"MyMod - Main.ba2"} << 0
                                       << "MyMod - Main.ba2 already exists in %1.";
        QTest::addRow("both, cancelled") << QStringList{"MyMod - Main.ba2", "MyMod - Textures.ba2"} << 1
                                         << "MyMod - Main.ba2 and MyMod - Textures.ba2 already exist in %1.";
        QTest::addRow("one, the question closed")
            << QStringList{"MyMod - Textures.ba2"} << -2 << "MyMod - Textures.ba2 already exists in %1.";
    }
    // Archives of the names planned in the output folder: the pack asks
    // before it writes, as extraction does, and Cancel (or closing the
    // question) leaves them as they were.
    void existingArchivesAreReplacedOnlyWhenAllowed()
    {
        QFETCH(QStringList, existing);
        QFETCH(int, answer);
        QFETCH(QString, question);
        const ModFixture mod = writeModFixture(root() + "/MyMod", false);
        // The fixture brings a MyMod - Old.ba2 of its own. That is not a planned name, so the row
        // "none" expects no question although the folder already holds an archive.
        for (const QString &name : existing)
            QVERIFY(writeWholeFile(mod.folder + "/" + name, "old archive"));
        auto w = startWindow();
        env.boxes.clear();
        // Translates the table's codes for env: -2 becomes -1, the value for a closed box, while 0
        // and 1 pass unchanged. With -1 no answer is queued, and the count of questions below must
        // then be 0.
        if (answer != -1)
            env.answers = {answer == -2 ? -1 : answer};
        answerFolder(mod.folder);
        DialogScript script;
        useScript(script);
        w->ui->action_Pack_for_Game->trigger();

        const bool asked = answer != -1;
        QCOMPARE(env.questions.size(), size_t(asked ? 1 : 0));
        if (asked) {
            QCOMPARE(env.questions[0].box.icon, BoxIcon::Warning);
            QCOMPARE(env.questions[0].box.text, QStringLiteral("Pack for Game"));
            QCOMPARE(env.questions[0].box.informativeText, question.arg(QDir::toNativeSeparators(mod.folder)));
            QCOMPARE(env.questions[0].buttons, (QStringList{"Replace", "Cancel"}));
        }
        // Only no question or Replace lets the pack write; 1 and -2 both count as refusal.
        const bool written = answer == -1 || answer == 0;
        // Both names are checked in every row, as the pack is all or nothing. In the
        // closed-question row, for example, Textures must still hold its old bytes and Main must
        // not exist. Where Replace was chosen, being readable as an archive proves the old text is
        // gone.
        for (const QString &name : {QStringLiteral("MyMod - Main.ba2"), QStringLiteral("MyMod - Textures.ba2")}) {
            const QString path = mod.folder + "/" + name;
            if (written) {
                Ba2Archive archive;
                QVERIFY2(archive.readArchive(path, ProgressHooks()), qPrintable(name));
            } else if (existing.contains(name)) {
                QCOMPARE(readWholeFile(path), QByteArray("old archive"));
            } else {
                QVERIFY(!QFileInfo::exists(path));
            }
        }
        QCOMPARE(env.boxes.size(), size_t(written ? 1 : 0));
        QVERIFY(!w->parts().busy);
    }

    // A stray file among the textures: the view names it, Pack stays off,
    // nothing is written and no box is shown; a name typed changes the plan.
    void folderThatCannotBePacked()
    {
        const ModFixture mod = writeModFixture(root() + "/MyMod", true);
        auto w = startWindow();
        DialogScript script;
        script.typedFolder = mod.folder;
        useScript(script);
        w->ui->action_Pack_for_Game->trigger();
        QVERIFY(!script.packEnabled);
        QCOMPARE(script.plansSeen[0], QString("Nothing can be packed until these are settled:\n") + mod.stray +
                                          ": not a DDS texture: textures/ goes into the texture archive, which "
                                          "holds nothing else (move the file, or leave it out with --exclude)");
        // filter() matches anywhere in the name, so a partly written file with .ba2 inside a
        // longer name would fail this too. The one archive expected is the fixture's own.
        QCOMPARE(entriesIn(mod.folder).filter(".ba2"), QStringList{"MyMod - Old.ba2"});
        QVERIFY(env.boxes.empty());
        // The folder was typed, so no file dialog may have opened.
        QCOMPARE(env.fileDialogs, 0);

        // With the stray file gone the same folder can be planned, so the second dialog gets as
        // far as the name.
        QVERIFY(QFile::remove(mod.folder + "/" + mod.stray));
        dialogSeam().execDialog = [&](QDialog *d) {
            auto *folder = control<QLineEdit>(d, "lineEdit_PackFolder");
            folder->setText(mod.folder);
            emit folder->editingFinished();
            auto *name = control<QLineEdit>(d, "lineEdit_PackName");
            // A QCOMPARE cannot be used in a lambda that returns int. Leaving early keeps the two
            // plans of the first run in script.plansSeen, and the check for a size of 1 after the
            // trigger then fails.
            if (name->placeholderText() != "MyMod")
                return int(QDialog::Rejected);
            name->setText("Chairs");
            emit name->editingFinished();
            // Assigned and not appended, so that exactly one plan remains, the one made after the
            // name was typed.
            script.plansSeen = QStringList{planText(d)};
            control<QPushButton>(d, "pushButton_PackCancel")->click();
            return d->result();
        };
        w->ui->action_Pack_for_Game->trigger();
        QCOMPARE(script.plansSeen.size(), 1);
        QVERIFY(script.plansSeen[0].contains("  Chairs - Main.ba2: general, version 1"));
        QCOMPARE(entriesIn(mod.folder).filter(".ba2"), QStringList{"MyMod - Old.ba2"});
        QVERIFY(env.boxes.empty());
    }

    // The game's check before anything is written: an error (a BC1
    // texture of 30 x 30) is listed and keeps Pack off; with a warning
    // alone (100 x 60) the finding is listed and the pack goes ahead.
    void checkFindingsBeforeWriting()
    {
        const QString mod = root() + "/Mod";
        QVERIFY(writeWholeFile(mod + "/Mod.esp", "TES4"));
        // BC1 stores 4 x 4 blocks of 8 bytes. 30 pixels round up to 8 blocks a side, so the data
        // is 8 x 8 x 8 = 512 bytes and the size in pixels is the only thing wrong. 30 is neither a
        // multiple of 4 nor a power of two, which gives one error and one warning.
        QVERIFY(writeWholeFile(mod + "/textures/a.dds",
                               DdsBuilder().size(30, 30).data(QByteArray(512, '\x55')).build()));
        auto w = startWindow();
        DialogScript script;
        script.typedFolder = mod;
        useScript(script);
        w->ui->action_Pack_for_Game->trigger();
        QVERIFY(!script.packEnabled);
        QVERIFY2(script.plansSeen[0].contains("\nNothing is packed while the check finds errors (1 error, 1 warning):\n"
                                              "error: textures/a.dds: 30 x 30 BC1_UNORM: a block-compressed "
                                              "texture's width and height must be multiples of 4 (the game crashes "
                                              "on it) [texture-block-size]\n"
                                              "warning: textures/a.dds: 30 x 30 BC1_UNORM: width or height is not a "
                                              "power of two [texture-power-of-two]"),
                 qPrintable(script.plansSeen[0]));
        QCOMPARE(entriesIn(mod).filter(".ba2"), QStringList());
        QVERIFY(env.boxes.empty());

        // Overwrites the same texture. 100 x 60 is 25 x 15 whole blocks, 3000 bytes; both sides
        // are multiples of 4 but not powers of two, so only the warning is left.
        QVERIFY(writeWholeFile(mod + "/textures/a.dds",
                               DdsBuilder().size(100, 60).data(QByteArray(3000, '\x55')).build()));
        w->ui->action_Pack_for_Game->trigger();
        QVERIFY(script.packEnabled);
        // The script is reused and now holds four plans; last() is the one the pack was started
        // from.
        QVERIFY2(script.plansSeen.last().contains("\nThe check found 0 errors, 1 warning:\nwarning: textures/a.dds: "
                                                  "100 x 60 BC1_UNORM: width or height is not a power of two "
                                                  "[texture-power-of-two]"),
                 qPrintable(script.plansSeen.last()));
        // The plugin is left out of archives and there are no other loose files, so a texture
        // archive is all that is written.
        QCOMPARE(entriesIn(mod).filter(".ba2"), QStringList{"Mod - Textures.ba2"});
    }

    // Cancel in the progress dialog while the texture archive is written:
    // neither archive is placed.
    void cancelWritesNothing()
    {
        const ModFixture mod = writeModFixture(root() + "/MyMod", false);
        auto w = startWindow();
        DialogScript script;
        script.typedFolder = mod.folder;
        useScript(script);
        // The gate must be in place before the trigger, which returns only when the pack has
        // ended. The main archive has 14 files, so value 15 is the first beyond them and Cancel
        // comes when that archive's files have already been handled.
        CancelAtValue cancel("Pack for Game", int(mod.main.size()) + 1);
        w->ui->action_Pack_for_Game->trigger();
        // Without this the test could pass although Cancel was never pressed.
        QCOMPARE(cancel.acts(), 1);
        QCOMPARE(entriesIn(mod.folder).filter(".ba2"), QStringList{"MyMod - Old.ba2"});
        QCOMPARE(entriesIn(mod.folder).filter(".korvo"), QStringList());
        QCOMPARE(boxTexts(env), QStringList{"Pack for Game|Aborted.\nNothing was written."});
    }

    // The Exit keys pressed in the pack's progress dialog stop the pack as
    // Cancel does, show no result box, and end the program once it stopped.
    void exitKeysEndTheProgramAfterThePack()
    {
        const ModFixture mod = writeModFixture(root() + "/MyMod", false);
        auto w = startWindow();
        DialogScript script;
        script.typedFolder = mod.folder;
        useScript(script);
        // value(0) gives an empty sequence when the action has no shortcut, so the next check
        // fails cleanly where indexing the list would not.
        const QKeySequence exitKeys = w->ui->action_Exit->shortcuts().value(0);
        QVERIFY(!exitKeys.isEmpty());
        int pressed = 0;
        // A timer of interval 0 fires on each pass of the event loop, including the passes made
        // while the pack runs inside trigger(). That is how the test reaches a dialog that exists
        // only during that call.
        QTimer press;
        connect(&press, &QTimer::timeout, [&] {
            for (QProgressDialog *d : w->findChildren<QProgressDialog *>()) {
                // The timer keeps firing after the first press, so pressed makes sure the shortcut
                // is activated in one pass only.
                if (d->labelText() != QLatin1String("Pack for Game") || pressed)
                    continue;
                for (QShortcut *s : d->findChildren<QShortcut *>()) {
                    if (s->key() == exitKeys) {
                        ++pressed;
                        // The signal is emitted directly, so the test does not depend on the
                        // dialog having keyboard focus.
                        emit s->activated();
                    }
                }
            }
        });
        press.start(0);
        w->ui->action_Pack_for_Game->trigger();
        QCOMPARE(pressed, 1);
        // Exactly one exit, with status 0, although the pack was stopped and not completed.
        QCOMPARE(env.exitStatuses, std::vector<int>{0});
        QCOMPARE(boxTexts(env), QStringList());
        QCOMPARE(entriesIn(mod.folder).filter(".ba2"), QStringList{"MyMod - Old.ba2"});
        QCOMPARE(entriesIn(mod.folder).filter(".korvo"), QStringList());
    }
};

QTEST_MAIN(WorkflowPackTest)
#include "test_workflow_pack.moc"

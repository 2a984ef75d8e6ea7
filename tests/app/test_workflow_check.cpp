// Archive > "Check for Game…": enabled once an archive is read or files are
// loaded; the findings of the open archive (with the plugin beside it or
// not) or of the loaded files, errors first, in the dialog's list; the game
// chosen there checks again; nothing changes in the form.
#include "test_workflow_support.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>

using namespace wf;

namespace {

// What the dialog showed: its list's lines, for the game it opened with
// and, when switchTo is set, for that game next.
struct FindingsSeen {
    int switchTo = -1; // an index of comboBox_CheckGame
    QString firstGame;
    QStringList first;
    QStringList rulesFirst;
    QStringList second;
    QString count;

    int run(QDialog *d)
    {
        auto *list = d->findChild<QListWidget *>("listWidget_CheckFindings");
        auto *game = d->findChild<QComboBox *>("comboBox_CheckGame");
        if (!list || !game)
            return QDialog::Rejected;
        firstGame = game->currentText();
        count = d->findChild<QLabel *>("label_CheckCount")->text();
        for (int i = 0; i < list->count(); ++i) {
            first << list->item(i)->text();
            rulesFirst << list->item(i)->data(Qt::UserRole).toString();
        }
        if (switchTo >= 0) {
            game->setCurrentIndex(switchTo);
            for (int i = 0; i < list->count(); ++i)
                second << list->item(i)->text();
        }
        return QDialog::Accepted;
    }
};

} // namespace

class WorkflowCheckTest : public QObject {
    Q_OBJECT
    AppTestEnv env;

    QString root() const { return env.dir->path(); }

private slots:
    void init() { env.setUp(); }
    void cleanup() { env.tearDown(); }

    void enabledOnceSomethingIsLoaded()
    {
        auto w = startWindow();
        QAction *check = w->findChild<QAction *>("action_Check_for_Game");
        QVERIFY(check);
        QCOMPARE(check->text().remove(QLatin1Char('&')), QString::fromUtf8("Check for Game…")); // with its Alt key
        QVERIFY(!check->isEnabled());
        QVERIFY(writeWholeFile(root() + "/Mod/meshes/a.nif", "nif"));
        dropPaths(*w, {root() + "/Mod"});
        QVERIFY(check->isEnabled());
    }

    // An archive no plugin loads, with an MP3 and a backup among its
    // entries: the errors come first; for Fallout 76 the INI line takes
    // the place of "not loaded".
    void findingsOfTheOpenArchive()
    {
        Ba2Builder b;
        b.addFile("meshes/a.nif.bak", "x");
        b.addFile("sound/fx/shot.mp3", "ID3");
        const QString path = root() + "/Mod - Main.ba2";
        auto w = windowWithArchive(b, path);
        QVERIFY(w);
        const QStringList listBefore = listTexts(*w);
        FindingsSeen seen;
        seen.switchTo = 2; // Fallout 76
        dialogSeam().execDialog = [&seen](QDialog *d) { return seen.run(d); };
        w->findChild<QAction *>("action_Check_for_Game")->trigger();

        QCOMPARE(seen.firstGame, QString("Fallout 4"));
        QCOMPARE(seen.rulesFirst, QStringList({"sound-format", "not-loaded", "junk"}));
        QCOMPARE(seen.first[0], "error: " + path +
                                    ": sound/fx/shot.mp3: the game plays no .mp3 sound: use .wav (PCM), .xwm or .fuz "
                                    "[sound-format]");
        QVERIFY2(seen.first[1].startsWith("error: " + path + ": no plugin Mod.esp"), qPrintable(seen.first[1]));
        QCOMPARE(seen.count, QString("2 errors, 1 warning."));
        QCOMPARE(seen.second.size(), 3);
        QVERIFY(seen.second[0].endsWith("[sound-format]"));
        QVERIFY2(seen.second[2].contains("sResourceArchive2List=Mod - Main.ba2 [ini-line]"),
                 qPrintable(seen.second[2]));
        QCOMPARE(listTexts(*w), listBefore);
        QVERIFY(w->findChildren<QProgressDialog *>().isEmpty());
        QVERIFY(!w->parts().busy);

        // With its plugin beside it the archive loads.
        QVERIFY(writeWholeFile(root() + "/Mod.esp", "TES4"));
        seen = FindingsSeen();
        w->findChild<QAction *>("action_Check_for_Game")->trigger();
        QCOMPARE(seen.rulesFirst, QStringList({"sound-format", "junk"}));
    }

    // Loose files: each file by the path it is read from.
    void findingsOfLoadedFiles()
    {
        const QString mod = root() + "/Mod";
        QVERIFY(writeWholeFile(mod + "/textures/a.dds", DdsBuilder().size(100, 60).data(QByteArray(3000, 0)).build()));
        QVERIFY(writeWholeFile(mod + "/textures/b.dds", DdsBuilder().size(2, 2).data(QByteArray(8, 0)).build()));
        auto w = startWindow();
        dropPaths(*w, {mod});
        FindingsSeen seen;
        dialogSeam().execDialog = [&seen](QDialog *d) { return seen.run(d); };
        w->findChild<QAction *>("action_Check_for_Game")->trigger();
        QCOMPARE(seen.rulesFirst, QStringList({"texture-block-size", "texture-power-of-two"}));
        QVERIFY2(seen.first[0].startsWith("error: " + mod + "/textures/b.dds: 2 x 2 BC1_UNORM"),
                 qPrintable(seen.first[0]));
        QVERIFY2(seen.first[1].startsWith("warning: " + mod + "/textures/a.dds: 100 x 60"), qPrintable(seen.first[1]));
        QCOMPARE(seen.count, QString("1 error, 1 warning."));

        // Cancel before the second file: the first file's finding, said to be
        // all there is so far.
        CancelAtValue cancel("Check for Game", 1);
        seen = FindingsSeen();
        w->findChild<QAction *>("action_Check_for_Game")->trigger();
        QCOMPARE(cancel.acts(), 1);
        QCOMPARE(seen.rulesFirst, QStringList({"texture-power-of-two"}));
        QCOMPARE(seen.count, QString("Cancelled before the end: 0 errors, 1 warning so far."));
        QVERIFY(!w->parts().busy);
    }
};

QTEST_MAIN(WorkflowCheckTest)
#include "test_workflow_check.moc"

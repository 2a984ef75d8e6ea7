// Control state: what refreshControls() shows and enables in each state of
// the window, and how the combo boxes and the assistance check box store the
// user's choices.
#include "apptest.h"

#include <QStandardItemModel>
#include <QTimer>

namespace {

// QComboBox has no getter for the enabled state of one entry, so this goes through the item model
// behind it. False also covers a model of another type and a row that does not exist; only a true
// result shows that the row is there. Rows hold version minus one, so row 2 is version 3 and row 3
// is version 4.
bool versionItemEnabled(const MainWindow &w, int row)
{
    auto *model = qobject_cast<QStandardItemModel *>(w.ui->comboBox_Ver->model());
    return model && model->item(row) && model->item(row)->isEnabled();
}

// Compared as the complete status bar text, so any change of wording or punctuation in the window
// has to be repeated here.
const char kWarning[] = "* Warning * Only texture files can be archived to Ver.3 BA2.";

} // namespace

// Most tests write straight into parts() and settings(), call refreshControls(), and then read the
// widgets, so no archive has to be loaded. The tests of user choices go the other way: they send a
// widget's signal and then look at the settings fields and the settings file.
class ControlsTest : public QObject {
    Q_OBJECT
    AppTestEnv env;
    // Replaced for each test and each data row, so fields changed in one never carry over into the
    // next.
    std::unique_ptr<MainWindow> w;

    // Removes the settings file so that a later save shows as its return.
    void forgetSettingsFile()
    {
        // The removal fails if there is no file, so callers rely on one existing once the window
        // has started. A failed QVERIFY here records the failure but returns only from this
        // helper, not from the test that called it.
        QVERIFY(QFile::remove(env.iniPath()));
        // Leaves the bar empty, so a message seen later in the test comes from the action under
        // test.
        w->ui->statusbar->clearMessage();
    }

private slots:
    // Qt Test runs this before every test function and again before every data row. The
    // environment comes first because the window is started inside it.
    void init()
    {
        env.setUp();
        w = startWindow();
    }
    void cleanup()
    {
        // The window has to be destroyed while its environment still exists, hence this order.
        w.reset();
        env.tearDown();
    }

    void startUpState()
    {
        QCOMPARE(w->ui->lineEdit_SrcFile->text(), QStringLiteral("*** Drag and drop the File or Folder ***"));
        QCOMPARE(w->ui->label_Ba2Info1->text(), QString());
        QCOMPARE(w->ui->label_Ba2Info2->text(), QString());
        QCOMPARE(w->ui->label_Ba2Info3->text(), QString());
        QVERIFY(!w->ui->pushButton_ExtractAll->isEnabled());
        QVERIFY(!w->ui->pushButton_Archive->isEnabled());
        QVERIFY(!w->ui->pushButton_ClearList->isEnabled());
        QVERIFY(!versionItemEnabled(*w, 2));
        QVERIFY(!versionItemEnabled(*w, 3));
        QVERIFY(versionItemEnabled(*w, 0));
        QVERIFY(w->ui->checkBox_assist->isChecked());
        QCOMPARE(w->ui->comboBox_Ver->currentIndex(), 0);
        QCOMPARE(w->ui->comboBox_zlibComp->currentIndex(), 0);
        QCOMPARE(w->ui->comboBox_LZ4Comp->currentIndex(), 0);
        QCOMPARE(w->ui->comboBox_Format->currentIndex(), 0);
        QVERIFY(env.boxes.empty());
    }

    // There is no field for the Clear button: the third column is the expected result of the other
    // two, true in the rows where either an archive can be extracted or one can be created.
    void windowStates_data()
    {
        QTest::addColumn<bool>("extractEnabled");
        QTest::addColumn<bool>("createEnabled");
        QTest::addColumn<bool>("clearEnabled");
        QTest::newRow("nothing loaded") << false << false << false;
        QTest::newRow("archive open") << true << false << true;
        QTest::newRow("loose files listed") << false << true << true;
    }
    void windowStates()
    {
        QFETCH(bool, extractEnabled);
        QFETCH(bool, createEnabled);
        QFETCH(bool, clearEnabled);
        w->parts().extractEnabled = extractEnabled;
        w->parts().createEnabled = createEnabled;
        w->parts().srcPath = QStringLiteral("/mods/Textures Pack");
        w->parts().ba2Info1 = QStringLiteral("BA2 Ver.1 (1,234 files)");
        w->parts().ba2Info2 = QStringLiteral("Format: General");
        w->parts().ba2Info3 = QStringLiteral("Compression: zlib (45.67%)");
        w->refreshControls();
        QCOMPARE(w->ui->pushButton_ExtractAll->isEnabled(), extractEnabled);
        QCOMPARE(w->ui->pushButton_Archive->isEnabled(), createEnabled);
        QCOMPARE(w->ui->pushButton_ClearList->isEnabled(), clearEnabled);
        QCOMPARE(w->ui->lineEdit_SrcFile->text(), QStringLiteral("/mods/Textures Pack"));
        QCOMPARE(w->ui->label_Ba2Info1->text(), QStringLiteral("BA2 Ver.1 (1,234 files)"));
        QCOMPARE(w->ui->label_Ba2Info2->text(), QStringLiteral("Format: General"));
        QCOMPARE(w->ui->label_Ba2Info3->text(), QStringLiteral("Compression: zlib (45.67%)"));
        // Always disabled, whatever the state.
        QVERIFY(!w->ui->action_Settings->isEnabled());
        QVERIFY(!w->ui->action_Upgrade_Archive->isEnabled());
        QVERIFY(!w->ui->action_Theme_Fallout->isEnabled());
        QVERIFY(!versionItemEnabled(*w, 3));
        // Covers whatever the menu holds, so an action added to it later is expected to be
        // disabled as well.
        for (QAction *debug : w->ui->menuBAADF00D->actions())
            QVERIFY(!debug->isEnabled());

        // An emptied path must bring the hint text back on a window that has already shown a real
        // path, not just at start-up.
        w->parts().srcPath.clear();
        w->refreshControls();
        QCOMPARE(w->ui->lineEdit_SrcFile->text(), QStringLiteral("*** Drag and drop the File or Folder ***"));
    }

    // Versions and compression levels count from 1 and box rows from 0, so level 9 is row 8. Level
    // 0, no compression, is the exception: it sits at the end, in row 9 for zlib and row 2 for
    // LZ4.
    void fieldsToIndexes_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("zlib");
        QTest::addColumn<int>("lz4");
        QTest::addColumn<QList<int>>("indexes"); // format, version, zlib, lz4
        QTest::newRow("defaults") << 0 << 1 << 1 << 1 << QList<int>{0, 0, 0, 0};
        QTest::newRow("texture v3 high memory") << 1 << 3 << 9 << 2 << QList<int>{1, 2, 8, 1};
        QTest::newRow("no compression") << 0 << 2 << 0 << 0 << QList<int>{0, 1, 9, 2};
        // Version 4 maps to row 3. That entry is disabled for the user, yet a stored value of 4 is
        // still shown.
        QTest::newRow("BSA entry") << 0 << 4 << 6 << 1 << QList<int>{0, 3, 5, 0};
        // Version 0 would be row -1 and format 2 lies past the last entry; both leave the box with
        // no selection, which Qt reports as index -1.
        QTest::newRow("out of range shows nothing") << 2 << 0 << 1 << 1 << QList<int>{-1, -1, 0, 0};
        QTest::newRow("negative shows nothing") << -1 << 5 << 1 << 1 << QList<int>{-1, -1, 0, 0};
    }
    void fieldsToIndexes()
    {
        QFETCH(int, format);
        QFETCH(int, version);
        QFETCH(int, zlib);
        QFETCH(int, lz4);
        QFETCH(QList<int>, indexes);
        w->settings().format = format;
        w->settings().version = version;
        w->settings().zlibCompressionLevel = zlib;
        w->settings().lz4CompressionLevel = lz4;
        w->refreshControls();
        const QList<int> shown{w->ui->comboBox_Format->currentIndex(), w->ui->comboBox_Ver->currentIndex(),
                               w->ui->comboBox_zlibComp->currentIndex(), w->ui->comboBox_LZ4Comp->currentIndex()};
        QCOMPARE(shown, indexes);
    }

    // Setting a box or check box from code emits Qt's change signals too. A save hooked to one of
    // those would bring the removed file back, so its absence shows that refreshing only displays.
    // The values differ from the defaults so that each of these controls really moves.
    void refreshNeverStoresAChoice()
    {
        forgetSettingsFile();
        w->settings().format = 1;
        w->settings().version = 3;
        w->settings().zlibCompressionLevel = 0;
        w->settings().lz4CompressionLevel = 2;
        w->settings().createAssistance = 0;
        w->parts().ver3Enabled = true;
        w->refreshControls();
        QVERIFY(!QFile::exists(env.iniPath()));
        QCOMPARE(w->ui->comboBox_Ver->currentIndex(), 2);
        QVERIFY(!w->ui->checkBox_assist->isChecked());
    }

    // Switches the flag on and off on the same window, because a refresh has to disable the entry
    // again and not only enable it. The version 4 entry does not follow this flag.
    void versionThreeEntryFollowsTheFlag()
    {
        w->parts().ver3Enabled = true;
        w->refreshControls();
        QVERIFY(versionItemEnabled(*w, 2));
        w->parts().ver3Enabled = false;
        w->refreshControls();
        QVERIFY(!versionItemEnabled(*w, 2));
        QVERIFY(!versionItemEnabled(*w, 3));
    }

    void checkMarks_data()
    {
        QTest::addColumn<int>("listView");
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("listChecked");
        QTest::addColumn<QString>("themeChecked");
        QTest::newRow("full, Starfield") << 1 << 1 << "action_Full"
                                         << "action_Theme_Starfield";
        QTest::newRow("1000, Windows") << 2 << 0 << "action_1000_Items"
                                       << "action_Theme_Windows_default";
        QTest::newRow("not shown, Fallout marks Starfield") << 0 << 2 << "action_NotShown"
                                                            << "action_Theme_Starfield";
        QTest::newRow("unknown values mark nothing") << 7 << 3 << ""
                                                     << "";
    }
    void checkMarks()
    {
        QFETCH(int, listView);
        QFETCH(int, theme);
        QFETCH(QString, listChecked);
        QFETCH(QString, themeChecked);
        w->settings().listView = listView;
        w->settings().theme = theme;
        w->refreshControls();
        // Collects every checked action of both menus, so a second mark left in one menu fails as
        // surely as a missing one. The expected names are built in the same order, list view
        // before theme.
        QStringList checked;
        for (QAction *a : w->ui->menuList_View->actions() + w->ui->menuTheme->actions())
            if (a->isChecked())
                checked << a->objectName();
        QStringList expected;
        for (const QString &name : {listChecked, themeChecked})
            if (!name.isEmpty())
                expected << name;
        QCOMPARE(checked, expected);
        QVERIFY(!w->ui->action_Theme_Fallout->isEnabled());
    }

    // The before and after lists hold settings values, while index is the row picked in the box.
    // For example, picking row 8 in the zlib box stores level 9.
    void comboChoices_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QList<int>>("before"); // format, version, zlib, lz4
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<int>>("after");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("warned");
        // Typed parameters let the rows pass plain brace lists. The box name is turned into a
        // QString because Qt Test requires the streamed type to match the column's type.
        auto row = [](const char *name, const char *box, QList<int> before, int index, QList<int> after, bool saved,
                      bool warned) {
            QTest::newRow(name) << QString::fromLatin1(box) << before << index << after << saved << warned;
        };
        // General cannot go with version 3, so switching the format lowers the version to 2, saves
        // both and warns.
        row("general while version 3", "comboBox_Format", {1, 3, 1, 1}, 0, {0, 2, 1, 1}, true, true);
        row("general again", "comboBox_Format", {0, 2, 1, 1}, 0, {0, 2, 1, 1}, false, false);
        row("texture from general", "comboBox_Format", {0, 2, 1, 1}, 1, {1, 2, 1, 1}, true, false);
        row("general from texture", "comboBox_Format", {1, 1, 1, 1}, 0, {0, 1, 1, 1}, true, false);
        // Row 2 asks for version 3, which General refuses, and version 2 is stored instead.
        // Starting from 1 that is a change and is saved; starting from 2, as in the next row,
        // nothing changes and nothing is saved, but the warning still appears.
        row("version 3 while general, from 1", "comboBox_Ver", {0, 1, 1, 1}, 2, {0, 2, 1, 1}, true, true);
        row("version 3 while general, from 2", "comboBox_Ver", {0, 2, 1, 1}, 2, {0, 2, 1, 1}, false, true);
        row("version 3 while texture", "comboBox_Ver", {1, 1, 1, 1}, 2, {1, 3, 1, 1}, true, false);
        row("version unchanged", "comboBox_Ver", {0, 2, 1, 1}, 1, {0, 2, 1, 1}, false, false);
        row("zlib no compression", "comboBox_zlibComp", {0, 1, 1, 1}, 9, {0, 1, 0, 1}, true, false);
        row("zlib 9", "comboBox_zlibComp", {0, 1, 0, 1}, 8, {0, 1, 9, 1}, true, false);
        row("zlib unchanged", "comboBox_zlibComp", {0, 1, 6, 1}, 5, {0, 1, 6, 1}, false, false);
        row("LZ4 no compression", "comboBox_LZ4Comp", {1, 3, 1, 1}, 2, {1, 3, 1, 0}, true, false);
        row("LZ4 high memory", "comboBox_LZ4Comp", {1, 3, 1, 1}, 1, {1, 3, 1, 2}, true, false);
        row("LZ4 unchanged", "comboBox_LZ4Comp", {1, 3, 1, 0}, 2, {1, 3, 1, 0}, false, false);
    }
    void comboChoices()
    {
        QFETCH(QString, box);
        QFETCH(QList<int>, before);
        QFETCH(int, index);
        QFETCH(QList<int>, after);
        QFETCH(bool, saved);
        QFETCH(bool, warned);
        w->settings().format = before[0];
        w->settings().version = before[1];
        w->settings().zlibCompressionLevel = before[2];
        w->settings().lz4CompressionLevel = before[3];
        w->parts().ver3Enabled = true;
        w->refreshControls();
        // Must come after the refresh and right before the choice, so that a file found afterwards
        // can only come from the choice.
        forgetSettingsFile();

        // What a user's choice does: the box moves, then sends "activated".
        auto *combo = w->findChild<QComboBox *>(box);
        QVERIFY(combo);
        combo->setCurrentIndex(index);
        // Qt sends activated only for a user's own action, not for setCurrentIndex(), so it is
        // emitted by hand.
        emit combo->activated(index);

        const QList<int> fields{w->settings().format, w->settings().version, w->settings().zlibCompressionLevel,
                                w->settings().lz4CompressionLevel};
        QCOMPARE(fields, after);
        QCOMPARE(QFile::exists(env.iniPath()), saved);
        QCOMPARE(w->ui->statusbar->currentMessage(), warned ? QString::fromLatin1(kWarning) : QString());
        // The box must show the version that was really stored: row 1, version 2, even when the
        // user had just picked row 2.
        if (warned)
            QCOMPARE(w->ui->comboBox_Ver->currentIndex(), 1);
        if (saved) {
            QSettings file(env.iniPath(), QSettings::IniFormat);
            QCOMPARE(file.value("Format").toInt(), after[0]);
            QCOMPARE(file.value("Version").toInt(), after[1]);
            QCOMPARE(file.value("zlibCompressionLevel").toInt(), after[2]);
            QCOMPARE(file.value("LZ4CompressionLevel").toInt(), after[3]);
        }
    }

    void warningLastsFiveSeconds()
    {
        w->settings().format = 0;
        w->settings().version = 1;
        w->parts().ver3Enabled = true;
        w->refreshControls();
        w->ui->comboBox_Ver->setCurrentIndex(2);
        emit w->ui->comboBox_Ver->activated(2);
        QCOMPARE(w->ui->statusbar->currentMessage(), QString::fromLatin1(kWarning));
        // Shown for five seconds: the status bar's timer that clears it runs
        // for that long (waiting four seconds and looking again would fail
        // on a machine too busy to run the window's events in time).
        bool clearedInFive = false;
        // The timer is found as a child of the status bar. Its interval() gives the full period
        // and not the time left, so a slow machine does not affect the comparison.
        for (const QTimer *t : w->ui->statusbar->findChildren<QTimer *>())
            clearedInFive = clearedInFive || (t->isActive() && t->interval() == 5000);
        QVERIFY(clearedInFive);
        // Polls until the message is gone and gives up after 30 seconds, which leaves a busy
        // machine ample time beyond the five.
        QTRY_COMPARE_WITH_TIMEOUT(w->ui->statusbar->currentMessage(), QString(), 30000);
    }

    void assistanceCheckBox()
    {
        forgetSettingsFile();
        QVERIFY(w->ui->checkBox_assist->isChecked());
        // Emitting the signal alone leaves the box checked, so the value sent equals the stored
        // one and no save may follow.
        emit w->ui->checkBox_assist->clicked(true); // no change
        QVERIFY(!QFile::exists(env.iniPath()));

        // A real click flips the box first and then sends clicked(false), which differs from the
        // stored value and is therefore saved.
        w->ui->checkBox_assist->click(); // unchecks
        QCOMPARE(w->settings().createAssistance, 0);
        QSettings file(env.iniPath(), QSettings::IniFormat);
        QCOMPARE(file.value("CreateAssistance").toInt(), 0);
    }

    void clickingAnItemRefreshes()
    {
        w->ui->listWidget_Files->addItem(QStringLiteral("1: mymod/readme.txt"));
        w->parts().srcPath = QStringLiteral("/mods/MyMod");
        // The path was changed without calling refreshControls(), so the line edit can only show
        // it if the click itself triggers a refresh.
        emit w->ui->listWidget_Files->itemClicked(w->ui->listWidget_Files->item(0));
        QCOMPARE(w->ui->lineEdit_SrcFile->text(), QStringLiteral("/mods/MyMod"));
    }
};

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ControlsTest)
#include "test_controls.moc"

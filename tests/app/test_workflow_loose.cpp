// Loose files brought in by drops, Select Folder and the command line: the
// scan, the sorted list view, the assistance, Clear List, Cancel, and the
// files that cannot be added.
#include "test_workflow_support.h"

#include <QSignalSpy>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace wf;

// Drives a real main window through drops, the folder dialog and command-line arguments, then
// checks what the user would see: list lines, status line, message boxes, buttons and stored
// settings. Qt Test calls init() and cleanup() around each test function and each data row, so
// every row gets its own set-up of env. A test writes its files under root() first, sets any
// settings next, and only then loads, because the load reads both. Slots ending in _data fill the
// table for the slot of the same name, which fetches one row per run.
class WorkflowLooseTest : public QObject {
    Q_OBJECT
    AppTestEnv env;

    QString root() const { return env.dir->path(); }

private slots:
    void init() { env.setUp(); }
    void cleanup() { env.tearDown(); }

    // A folder the game does not want in the names (Data, or the folder that
    // holds a plugin) keeps its naming, and the status line says so.
    void gameNamingWarned_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("plugin");
        QTest::addColumn<QString>("warning");
        // %1 is the folder's name in lower case, as it appears in archive names, and %2 is the
        // name as spelt on disk. The two-argument arg() fills both at once.
        const QString text = QStringLiteral("Names begin with %1/: the game expects meshes/, textures/\u2026; load the "
                                            "folders inside %2 instead");
        QTest::newRow("Data") << "Data" << QString() << text.arg("data", "Data");
        QTest::newRow("DATA") << "DATA" << QString() << text.arg("data", "DATA");
        QTest::newRow("a plugin's folder") << "MyMod" << "MyMod.esp" << text.arg("mymod", "MyMod");
        // The plugin's extension counts whatever its case, so Big.ESM is enough to bring the
        // warning.
        QTest::newRow("a master's folder") << "Big" << "Big.ESM" << text.arg("big", "Big");
        QTest::newRow("a light plugin's folder") << "Lite" << "Lite.esl" << text.arg("lite", "Lite");
        QTest::newRow("a mod's own folder") << "MyMod" << QString() << QString();
        // Only a plugin directly inside the dropped folder marks it as a game folder. One in sub/
        // does not, so the expected warning is empty.
        QTest::newRow("a plugin further down") << "MyMod" << "sub/x.esp" << QString();
    }
    void gameNamingWarned()
    {
        QFETCH(QString, folder);
        QFETCH(QString, plugin);
        QFETCH(QString, warning);
        const QString path = root() + "/" + folder;
        // Nothing else here makes the folder, so this relies on writeWholeFile creating the
        // missing parent folders.
        QVERIFY(writeWholeFile(path + "/meshes/rock.nif", "rock"));
        if (!plugin.isEmpty())
            QVERIFY(writeWholeFile(path + "/" + plugin, "plugin"));
        auto w = startWindow();
        dropPaths(*w, {path});
        // The names keep the folder's name in front.
        const QStringList lines = listTexts(*w);
        // Lines read "number: name", and the number can shift when a plugin is listed as well, so
        // only the end of the line is compared.
        QVERIFY(std::any_of(lines.begin(), lines.end(), [&folder](const QString &line) {
            return line.endsWith(": " + folder.toLower() + "/meshes/rock.nif");
        }));
        const QString status = w->ui->statusbar->currentMessage();
        // An empty warning in the row means that the text must be missing altogether, not merely
        // that it is not checked.
        if (warning.isEmpty()) {
            QVERIFY2(!status.contains("Names begin with"), qPrintable(status));
        } else {
            QVERIFY2(status.startsWith(warning), qPrintable(status));
            // The assistance's line follows it.
            QVERIFY2(status.contains(" file"), qPrintable(status));
        }
    }

    void dropFolderListsSortedNames()
    {
        for (const char *f : {"MyMod/b.txt", "MyMod/A.TXT", "MyMod/sub_x/d.txt", "MyMod/sub/c.txt",
                              "MyMod/Textures/Rock.DDS", "MyMod/z.txt"})
            QVERIFY(writeWholeFile(root() + "/" + f, "x"));
        auto w = startWindow();
        dropPaths(*w, {root() + "/MyMod"});

        QCOMPARE(listTexts(*w), QStringList({"1: mymod/a.txt", "2: mymod/b.txt", "3: mymod/z.txt", "4: mymod/sub/c.txt",
                                             "5: mymod/sub_x/d.txt", "6: mymod/textures/rock.dds"}));
        QCOMPARE(int(w->loadedSource().kind()), int(SourceKind::LooseFiles));
        QCOMPARE(w->loadedSource().scanRoot().rootName, QString("mymod"));
        // The prefix is everything before the dropped folder's own name, with the final slash: for
        // /t/MyMod it is "/t/", 3 long. Cutting it from a path leaves MyMod/... as the name. It
        // counts bytes in the local encoding, not QString characters, and the two differ when the
        // path holds non-ASCII letters.
        QCOMPARE(int(w->loadedSource().scanRoot().rootPrefixLen), (root() + "/").toLocal8Bit().size());
        QCOMPARE(w->parts().srcPath, root() + "/MyMod");
        QVERIFY(w->containsArchiveName("mymod/sub_x/d.txt"));
        // Folders are not entries of their own; they exist only as part of the names of the files
        // in them.
        QVERIFY(!w->containsArchiveName("mymod/sub_x"));
        QVERIFY(w->ui->pushButton_Archive->isEnabled());
        QVERIFY(!w->ui->pushButton_ExtractAll->isEnabled());
        QVERIFY(w->ui->pushButton_ClearList->isEnabled());
        QVERIFY(env.boxes.empty());
        // The file keeps its real name for the writer to open it.
        for (const PathRecord &r : w->loadedSource().files())
            if (r.archiveName() == "mymod/textures/rock.dds")
                QCOMPARE(r.sourcePath, root() + "/MyMod/Textures/Rock.DDS");
        // The progress dialog must be gone, not just hidden, once the load is over.
        QVERIFY(w->findChildren<QProgressDialog *>().isEmpty());

        // The same folder again adds nothing; a second folder of the same
        // name elsewhere is skipped file by file.
        QVERIFY(writeWholeFile(root() + "/other/MyMod/b.txt", "y"));
        QVERIFY(writeWholeFile(root() + "/other/MyMod/new.txt", "y"));
        // Dropping the very same files again is silent. The box further down appears only because
        // other/MyMod/b.txt is a different file that wants the taken name mymod/b.txt.
        dropPaths(*w, {root() + "/MyMod"});
        QCOMPARE(w->loadedSource().files().size(), size_t(6));
        QVERIFY(env.boxes.empty());
        dropPaths(*w, {root() + "/other/MyMod"});
        QCOMPARE(w->loadedSource().files().size(), size_t(7));
        QCOMPARE(listTexts(*w).at(2), QString("3: mymod/new.txt"));
        QCOMPARE(boxTexts(env),
                 QStringList({"Read Files.|1 file could not be added:\n" + root() +
                              "/other/MyMod/b.txt (the same archive name as " + root() + "/MyMod/b.txt)"}));
    }

    // Each dropped item is named from its own parent: the folder keeps "mod/" in front, while the
    // single file is left with its bare name. The file sorts first because it lies at the top
    // level, outside any folder.
    void dropFolderAndFileGetOwnRoots()
    {
        QVERIFY(writeWholeFile(root() + "/a/Mod/x.txt", "x"));
        QVERIFY(writeWholeFile(root() + "/b/c/Single.TXT", "y"));
        auto w = startWindow();
        dropPaths(*w, {root() + "/a/Mod", root() + "/b/c/Single.TXT"});
        QCOMPARE(listTexts(*w), QStringList({"1: single.txt", "2: mod/x.txt"}));
        // With several items in one drop, the source path shown is that of the last one.
        QCOMPARE(w->parts().srcPath, root() + "/b/c/Single.TXT");
    }

    // A single .ba2 is opened as an archive, but two dropped together are files to be packed. They
    // carry the BTDX signature, so it is the number of paths that decides here, not the content.
    void dropTwoArchivesTakesThemAsLooseFiles()
    {
        const QByteArray archive = QByteArray("BTDX") + QByteArray(40, '\0');
        QVERIFY(writeWholeFile(root() + "/one.ba2", archive));
        QVERIFY(writeWholeFile(root() + "/two.ba2", archive));
        auto w = startWindow();
        dropPaths(*w, {root() + "/one.ba2", root() + "/two.ba2"});
        QVERIFY(!w->loadedSource().archive());
        QCOMPARE(int(w->loadedSource().kind()), int(SourceKind::LooseFiles));
        QCOMPARE(listTexts(*w), QStringList({"1: one.ba2", "2: two.ba2"}));
        QVERIFY(env.boxes.empty());
    }

    void assistance_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("assist");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QVector<int>>("settings"); // format, version, zlib, lz4; empty: unchanged
        // Whether version 3 is on offer afterwards. It is checked apart from the settings because
        // it follows the files even when the assistance is off.
        QTest::addColumn<bool>("ver3");

        const QVector<int> unchanged;
        // B.DDS counts as DDS despite its upper case; one file judged otherwise would turn this
        // into the mixed case below.
        QTest::newRow("all DDS") << QStringList{"a.dds", "B.DDS"} << true
                                 << "2 files * assistance * 'DDS format' selected, because all DDS files. and, "
                                    "Ver.3 BA2 can be created."
                                 << QVector<int>{1, 3, 1, 1} << true;
        QTest::newRow("DDS and text") << QStringList{"a.dds", "b.txt"} << true
                                      << "2 files * Assistance * some files are not DDS, they cannot be archived "
                                         "in texture format."
                                      << QVector<int>{0, 2, 1, 0} << false;
        // Two rules meet here: the wav file turns compression off (zlib 0, where the text file
        // above gives 1), yet the status line carries only the message about mixed DDS files.
        QTest::newRow("DDS and wav") << QStringList{"a.dds", "b.wav"} << true
                                     << "2 files * Assistance * some files are not DDS, they cannot be archived in "
                                        "texture format."
                                     << QVector<int>{0, 2, 0, 0} << false;
        QTest::newRow("one text file") << QStringList{"a.txt"} << true
                                       << "1 file * assistance * This is the recommended settings."
                                       << QVector<int>{0, 2, 1, 0} << false;
        QTest::newRow("fuz and xwm") << QStringList{"a.fuz", "b.xwm", "c.txt"} << true
                                     << "3 files * assistance * 'No compression' selected, because some files do "
                                        "not work when compressed.(.fuz.xwm)"
                                     << QVector<int>{0, 2, 0, 0} << false;
        // The text in brackets is compared literally. It is empty for a pex file alone, so a
        // change to how that text is put together shows up in this row.
        QTest::newRow("only pex") << QStringList{"a.pex"} << true
                                  << "1 file * assistance * 'No compression' selected, because some files do not "
                                     "work when compressed.()"
                                  << QVector<int>{0, 2, 0, 0} << false;
        QTest::newRow("only wav") << QStringList{"a.wav", "b.wem"} << true
                                  << "2 files * assistance * 'No compression' selected, because some files do not "
                                     "work when compressed.(.wem.wav.swf)"
                                  << QVector<int>{0, 2, 0, 0} << false;
        // The extension has to match as a whole: .ddsx and .dd are neither DDS nor a mix with DDS,
        // so the ordinary settings are chosen.
        QTest::newRow("ddsx and dd are not DDS")
            << QStringList{"a.ddsx", "b.dd"} << true << "2 files * assistance * This is the recommended settings."
            << QVector<int>{0, 2, 1, 0} << false;
        // No file at all must not pass as "all files are DDS": format 0 is chosen and version 3
        // stays off. The plural begins at two, hence "0 file".
        QTest::newRow("empty folder") << QStringList{} << true
                                      << "0 file * assistance * This is the recommended settings."
                                      << QVector<int>{0, 2, 1, 0} << false;
        // The blank at the end belongs to the message. The wav file would turn compression off
        // with the assistance on; here the settings stay as they were.
        QTest::newRow("no assistance, one file") << QStringList{"a.wav"} << false << "1 file " << unchanged << false;
        // The warning about mixed files comes even with the assistance off, because it concerns
        // what can be archived and not which settings are picked.
        QTest::newRow("no assistance, mixed") << QStringList{"a.dds", "b.txt"} << false
                                              << "2 files * Assistance * some files are not DDS, they cannot be "
                                                 "archived in texture format."
                                              << unchanged << false;
        // Version 3 is made available by the files alone, while the chosen version stays at 1.
        QTest::newRow("no assistance, all DDS") << QStringList{"a.dds"} << false << "1 file " << unchanged << true;
    }
    // Starts from settings that no assisted row expects, drops one folder, and checks the message,
    // the settings, the controls and finally what a second window reads back.
    void assistance()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, assist);
        QFETCH(QString, message);
        QFETCH(QVector<int>, settings);
        QFETCH(bool, ver3);
        // Made by hand for the row without files, where no write would create the folder.
        QVERIFY(QDir(root()).mkdir("Mod"));
        for (const QString &f : files)
            QVERIFY(writeWholeFile(root() + "/Mod/" + f, "data"));

        auto w = startWindow();
        // Settings the assistance must replace or keep.
        w->settings().createAssistance = assist ? 1 : 0;
        // The start values 1, 1, 5, 0 differ from every assisted result in version and zlib level,
        // so a row cannot pass because nothing happened.
        w->settings().format = 1;
        w->settings().version = 1;
        w->settings().zlibCompressionLevel = 5;
        w->settings().lz4CompressionLevel = 0;
        w->refreshControls();
        // Saved before the drop so that rows which leave the settings alone also have these values
        // on disk. Without it, the comparison with the second window at the end would have nothing
        // to rest on in those rows.
        w->saveSettings();
        const QVector<int> before{1, 1, 5, 0};

        dropPaths(*w, {root() + "/Mod"});
        QCOMPARE(w->ui->statusbar->currentMessage(), message);
        const QVector<int> now{w->settings().format, w->settings().version, w->settings().zlibCompressionLevel,
                               w->settings().lz4CompressionLevel};
        // An empty list in the row stands for "as before", so the start values are expected
        // instead.
        QCOMPARE(now, settings.isEmpty() ? before : settings);
        QCOMPARE(w->parts().ver3Enabled, ver3);
        QVERIFY(w->parts().createEnabled);
        QVERIFY(w->ui->pushButton_Archive->isEnabled());
        // The combo boxes show the choice.
        QCOMPARE(w->ui->comboBox_Format->currentIndex(), now[0]);
        // The box counts from 0 and versions from 1: version 3 is index 2.
        QCOMPARE(w->ui->comboBox_Ver->currentIndex(), now[1] - 1);

        // The choice is in the settings file for the next start.
        w.reset();
        // The first window is destroyed before this one is built, so the values cannot be taken
        // over from it.
        auto next = startWindow();
        const QVector<int> stored{next->settings().format, next->settings().version,
                                  next->settings().zlibCompressionLevel, next->settings().lz4CompressionLevel};
        QCOMPARE(stored, now);
    }

    // With the assistance off, the load still corrects one setting: version 3 falls back to 2 as
    // soon as the files are not all DDS. Format and both compression levels stay as the user chose
    // them.
    void version3NeedsAllDdsWithoutAssistance()
    {
        QVERIFY(writeWholeFile(root() + "/Tex/a.dds", "d"));
        QVERIFY(writeWholeFile(root() + "/Mixed/a.dds", "d"));
        QVERIFY(writeWholeFile(root() + "/Mixed/b.txt", "t"));
        auto w = startWindow();
        w->settings().createAssistance = 0;
        w->settings().format = 1;
        w->settings().version = 3;
        w->settings().zlibCompressionLevel = 7;
        w->settings().lz4CompressionLevel = 2;
        // Nothing is loaded yet that would allow version 3, so the flag is set by hand before
        // refreshControls() brings the combo box into line with the settings.
        w->parts().ver3Enabled = true;
        w->refreshControls();
        QCOMPARE(w->ui->comboBox_Ver->currentIndex(), 2);

        dropPaths(*w, {root() + "/Tex"});
        QCOMPARE(w->settings().version, 3);

        // A further drop adds to the loaded files, so the list is emptied first to let Mixed be
        // judged by its own two files.
        w->on_pushButton_ClearList_clicked();
        dropPaths(*w, {root() + "/Mixed"});
        QCOMPARE(w->settings().version, 2);
        QCOMPARE(w->ui->comboBox_Ver->currentIndex(), 1);
        QCOMPARE(w->settings().format, 1);
        QCOMPARE(w->settings().zlibCompressionLevel, 7);
        QCOMPARE(w->settings().lz4CompressionLevel, 2);
        // The corrected version is written to the settings file too, not only shown.
        QVERIFY(env.iniBytes().contains("Version=2"));
    }

    // The limit in mode 2 lies between the first two rows: 1000 files are all listed, while 1001
    // files give 1000 names and the notice as the last line, 1001 lines again. Numbers in the list
    // have a thousands separator.
    void listViewModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("last");
        QTest::newRow("Max 1000 Items, 1000") << 2 << 1000 << 1000 << "1,000: big/f1000.txt";
        QTest::newRow("Max 1000 Items, 1001") << 2 << 1001 << 1001 << "<<< This is an abbreviated list view >>>";
        QTest::newRow("Full, 1001") << 1 << 1001 << 1001 << "1,001: big/f1001.txt";
        QTest::newRow("Not shown, 1001") << 0 << 1001 << 1
                                         << "<<< All data is loaded, although the list is not displayed to Improve "
                                            "performance.>>>";
        // Mode 0 shows its notice even when there is nothing to list, so the list is never empty
        // after a load in this mode.
        QTest::newRow("Not shown, empty") << 0 << 0 << 1
                                          << "<<< All data is loaded, although the list is not displayed to Improve "
                                             "performance.>>>";
    }
    void listViewModes()
    {
        QFETCH(int, mode);
        QFETCH(int, files);
        QFETCH(int, lines);
        QFETCH(QString, last);
        QVERIFY(QDir(root()).mkdir("Big"));
        // Numbers are padded to four digits, 7 becoming f0007, so that sorting by text gives the
        // same order as counting. Without the zeros f1000.txt would sort before f2.txt and the
        // last line would be another file.
        for (int i = 1; i <= files; ++i)
            QVERIFY(writeWholeFile(QString("%1/Big/f%2.txt").arg(root()).arg(i, 4, 10, QChar('0')), "x"));
        auto w = startWindow();
        w->settings().listView = mode;
        dropPaths(*w, {root() + "/Big"});
        const QStringList texts = listTexts(*w);
        QCOMPARE(texts.size(), lines);
        QCOMPARE(texts.last(), QString(last).replace("f1000", "f1000").replace("f1001", "f1001"));
        // Mode 0 has no names to look at, and the empty folder has no first file.
        if (mode != 0 && files > 1)
            QCOMPARE(texts.first(), QString("1: big/f0001.txt"));
        // The mode limits only what is displayed; every file is loaded and would go into the
        // archive.
        QCOMPARE(w->loadedSource().files().size(), size_t(files));
        QVERIFY(w->ui->listWidget_Files->isEnabled());
    }

    // The window says once per load, refused archive and Clear List that
    // what it has loaded changed, and the source then tells what it is.
    void sourceChangedFollowsWhatIsLoaded()
    {
        Ba2Builder b;
        b.addFile("meshes/a.nif", "abc");
        QVERIFY(b.writeTo(root() + "/one.ba2"));
        // Four bytes hold the signature and nothing after it, so the file is taken for an archive
        // but cannot be read as one.
        QVERIFY(writeWholeFile(root() + "/bad.ba2", "BTDX"));
        QVERIFY(writeWholeFile(root() + "/Mod/x.txt", "x"));
        auto w = startWindow();
        // Attached after the window has started, so signals sent during the start are not counted.
        // The counts below are running totals: 1, 2, 3 and then 5.
        QSignalSpy changed(w.get(), &MainWindow::sourceChanged);

        dropPaths(*w, {root() + "/Mod"});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(int(w->loadedSource().kind()), int(SourceKind::LooseFiles));
        QCOMPARE(w->loadedSource().files().size(), size_t(1));

        dropPaths(*w, {root() + "/one.ba2"});
        QCOMPARE(changed.count(), 2);
        QCOMPARE(int(w->loadedSource().kind()), int(SourceKind::Archive));
        QVERIFY(w->loadedSource().archive());
        // The literal is unsigned because QCOMPARE wants the same type on both sides.
        QCOMPARE(w->loadedSource().archive()->fileCount, 1u);

        w->on_pushButton_ClearList_clicked();
        QCOMPARE(changed.count(), 3);
        QCOMPARE(int(w->loadedSource().kind()), int(SourceKind::None));
        QVERIFY(w->loadedSource().files().empty());

        // A refused archive is closed, and a drop that failed clears the
        // window: both are said.
        dropPaths(*w, {root() + "/bad.ba2"});
        QCOMPARE(changed.count(), 5);
        QCOMPARE(int(w->loadedSource().kind()), int(SourceKind::None));
        QVERIFY(!w->loadedSource().archive());
    }

    void clearListAfterArchive()
    {
        Ba2Builder b;
        b.addFile("meshes/a.nif", "abc");
        QVERIFY(b.writeTo(root() + "/one.ba2"));
        QVERIFY(writeWholeFile(root() + "/Mod/x.txt", "x"));
        auto w = startWindow();
        dropPaths(*w, {root() + "/Mod"});
        // The archive takes over the view but not the store: the list shows its entries, while
        // files() still holds x.txt from the drop before.
        dropPaths(*w, {root() + "/one.ba2"});
        QVERIFY(w->loadedSource().archive());
        QCOMPARE(listTexts(*w), QStringList({"1: meshes/a.nif"}));
        QCOMPARE(w->loadedSource().files().size(), size_t(1)); // loose files stay behind the archive
        QVERIFY(w->ui->pushButton_ClearList->isEnabled());

        w->on_pushButton_ClearList_clicked();
        QCOMPARE(w->ui->listWidget_Files->count(), 0);
        QVERIFY(w->ui->listWidget_Files->isEnabled());
        // Clear List also removes the loose files that stood behind the archive, so they do not
        // come back with the next load.
        QVERIFY(w->loadedSource().files().empty());
        QCOMPARE(w->ui->lineEdit_SrcFile->text(), QString("*** Drag and drop the File or Folder ***"));
        QVERIFY(!w->ui->pushButton_ExtractAll->isEnabled());
        QVERIFY(!w->ui->pushButton_Archive->isEnabled());
        QVERIFY(!w->ui->pushButton_ClearList->isEnabled());
        // Nothing is loaded: the archive's summary goes with its list.
        QCOMPARE(w->ui->label_Ba2Info1->text(), QString());
        QCOMPARE(w->ui->label_Ba2Info3->text(), QString());
        // The archive object outlives Clear List. A non-null archive() therefore does not mean
        // that an archive is loaded; kind() is what tells, and it is None at this point.
        QVERIFY(w->loadedSource().archive());
    }

    void duplicatesAfterArchiveStillLeaveIt()
    {
        // Files that are all duplicates still count as loose files coming in:
        // the archive's summary goes and Extract All is disabled.
        Ba2Builder b;
        b.addFile("meshes/a.nif", "abc");
        QVERIFY(b.writeTo(root() + "/one.ba2"));
        QVERIFY(writeWholeFile(root() + "/Mod/x.txt", "x"));
        auto w = startWindow();
        dropPaths(*w, {root() + "/Mod"});
        dropPaths(*w, {root() + "/one.ba2"});
        QVERIFY(w->ui->pushButton_ExtractAll->isEnabled());
        // x.txt is still held from the first drop, so nothing is added and the count stays at 1.
        // The window has to leave the archive all the same, and the list goes back from the
        // archive's entries to the loose name.
        dropPaths(*w, {root() + "/Mod"});
        QCOMPARE(w->loadedSource().files().size(), size_t(1));
        QVERIFY(!w->ui->pushButton_ExtractAll->isEnabled());
        QVERIFY(w->ui->pushButton_Archive->isEnabled());
        QCOMPARE(w->ui->label_Ba2Info1->text(), QString());
        QCOMPARE(listTexts(*w), QStringList({"1: mod/x.txt"}));
    }

    // Cancel does not return to the state before the drop: a.txt, loaded by an earlier drop that
    // succeeded, is lost together with the half-read second folder.
    void cancelScanDropsEveryLooseFile()
    {
        QVERIFY(writeWholeFile(root() + "/First/a.txt", "a"));
        for (int i = 0; i < 40; ++i)
            QVERIFY(writeWholeFile(QString("%1/Second/f%2.txt").arg(root()).arg(i), "x"));
        auto w = startWindow();
        dropPaths(*w, {root() + "/First"});
        QCOMPARE(w->loadedSource().files().size(), size_t(1));

        // The scan is held at its first value until Cancel is seen.
        CancelAtValue cancel("Reading Files...", 0);
        // Has to be announced before the drop, since the message is printed during it. Qt Test
        // also fails the test if the message never comes, which confirms that the cancel branch
        // ran.
        QTest::ignoreMessage(QtDebugMsg, "pushed cancel");
        dropPaths(*w, {root() + "/Second"});
        // Exactly one press: the scan stops at once and shows no second progress dialog to cancel.
        QCOMPARE(cancel.acts(), 1);
        QCOMPARE(boxTexts(env), QStringList({"Read Files.|Aborted."}));
        QVERIFY(w->loadedSource().files().empty());
        QCOMPARE(w->ui->listWidget_Files->count(), 0);
        QCOMPARE(int(w->loadedSource().kind()), int(SourceKind::None));
        QVERIFY(!w->ui->pushButton_Archive->isEnabled());
        QVERIFY(w->findChildren<QProgressDialog *>().isEmpty());
    }

    void selectFolder()
    {
        QVERIFY(writeWholeFile(root() + "/Mods/MyMod/Sub/a.txt", "a"));
        QVERIFY(writeWholeFile(root() + "/Else/Other/b.txt", "b"));
        auto w = startWindow();
        QStringList asked;
        QList<QFileDialog::Options> optionsSeen;
        // Captured by reference below, so assigning a new value changes what the next dialog
        // returns.
        QString answer = root() + "/Mods/MyMod";
        // Takes the place of the real dialog, which would block the test waiting for a user, and
        // records how it was called.
        dialogSeam().getExistingDirectory = [&](QWidget *, const QString &caption, const QString &dir,
                                                QFileDialog::Options options) {
            asked << caption + "|" + dir;
            optionsSeen << options;
            return answer;
        };
        w->settings().dropFileDir = "start";
        w->on_pushButton_SelFolder_clicked();
        // The parent of the chosen folder is remembered, not the folder itself, so the next dialog
        // opens where its neighbours are: choosing Mods/MyMod stores Mods.
        QCOMPARE(w->settings().dropFileDir, root() + "/Mods");
        answer = root() + "/Else/Other";
        // The menu entry behaves like the button: same caption, same remembered folder, and its
        // files are added to those already listed.
        w->on_action_Create_Archive_from_Folder_triggered();
        QCOMPARE(asked,
                 QStringList({"Pick a folder to Archive|start", "Pick a folder to Archive|" + root() + "/Mods"}));
        QCOMPARE(listTexts(*w), QStringList({"1: mymod/sub/a.txt", "2: other/b.txt"}));
        for (QFileDialog::Options o : optionsSeen)
            QCOMPARE(o, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
        QVERIFY(env.iniBytes().contains("Else"));

        // A cancelled dialog changes nothing.
        answer.clear();
        // An empty string is what QFileDialog returns when the user cancels.
        w->on_pushButton_SelFolder_clicked();
        QCOMPARE(w->settings().dropFileDir, root() + "/Else");
        QCOMPARE(w->loadedSource().files().size(), size_t(2));
    }

    // A file the archive cannot hold (an archive name over 255 bytes) is named
    // after the load instead of going missing without a word, wherever it
    // sorts; every other file is listed and the load succeeds.
    void refusedFileWhereverItSorts_data()
    {
        QTest::addColumn<QStringList>("files"); // in folder Mod; "LONG" makes the archive name too long
        // LONG becomes 250 letters. The file name is then 1 + 250 + 4 = 255 bytes, still within
        // the usual limit of file systems, but "mod/" in front makes the archive name 259.
        QTest::newRow("first in the folder") << QStringList{"aLONG.txt", "m.txt", "z.txt"};
        QTest::newRow("last in the folder") << QStringList{"a.txt", "zLONG.txt"};
        QTest::newRow("last in a sub-folder, more after it")
            << QStringList{"s/a.txt", "s/zLONG.txt", "t/b.txt", "z.txt"};
    }
    void refusedFileWhereverItSorts()
    {
        QFETCH(QStringList, files);
        const QString mod = root() + "/Mod/";
        QString longPath;
        int listed = 0;
        // Taken as a copy because the name is changed in the loop; the row's own list stays as it
        // was.
        for (QString f : files) {
            const bool isLong = f.contains("LONG");
            f.replace("LONG", QString(250, QLatin1Char('n')));
            QVERIFY(writeWholeFile(mod + f, "x"));
            if (isLong)
                longPath = mod + f;
            else
                ++listed;
        }
        auto w = startWindow();
        dropPaths(*w, {root() + "/Mod"});
        // The refused file must not take others with it, neither those before it nor those that
        // come later in the same folder or in the next one.
        QCOMPARE(w->loadedSource().files().size(), size_t(listed));
        QCOMPARE(listTexts(*w).size(), listed);
        QCOMPARE(boxTexts(env), QStringList({"Read Files.|1 file could not be added:\n" + longPath +
                                             " (an archive name over 255 bytes)"}));
        // A warning and not an error: the load went through and the Archive button stays usable.
        QCOMPARE(env.boxes[0].icon, BoxIcon::Warning);
        QVERIFY(w->ui->pushButton_Archive->isEnabled());
        QCOMPARE(int(w->loadedSource().kind()), int(SourceKind::LooseFiles));
    }

    // Files that a folder listing leaves out, and a second file of an
    // archive name, each named with its reason in one report.
    void leftOutFilesNamedWithReasons()
    {
#ifndef Q_OS_UNIX
        QSKIP("pipes are made with a POSIX call");
#else
        const QString mod = root() + "/Mod";
        QVERIFY(writeWholeFile(mod + "/a.txt", "a"));
        // These two names can lie side by side only on a file system that tells upper from lower
        // case. Both become mod/sub/a.txt in the archive.
        QVERIFY(writeWholeFile(mod + "/Sub/A.TXT", "one"));
        QVERIFY(writeWholeFile(mod + "/Sub/a.txt", "two"));
        // A pipe must not be opened during the scan: reading one blocks until somebody writes to
        // it.
        QVERIFY(::mkfifo(QFile::encodeName(mod + "/pipe").constData(), 0644) == 0);
        // A link's relative target is resolved from the folder that holds the link, so "." makes
        // Self point to Sub, its own parent.
        if (!QFile::link(".", mod + "/Sub/Self"))
            QSKIP("symbolic links cannot be made here");
        auto w = startWindow();
        dropPaths(*w, {mod});
        QCOMPARE(listTexts(*w), QStringList({"1: mod/a.txt", "2: mod/sub/a.txt"}));
        QCOMPARE(env.boxes.size(), size_t(1));
        QStringList lines = env.boxes[0].informativeText.split('\n');
        // The pipe and the second a.txt count as files, the link as a folder, and the heading
        // joins the two counts.
        QCOMPARE(lines.takeFirst(), QString("2 files and 1 folder could not be added:"));
        // Of the two names that differ only in case, the one listed first is kept.
        const QString kept = w->loadedSource().files().find("mod/sub/a.txt")->sourceFile();
        // Which of the two is listed first depends on the file system, so the expected text is
        // built from the one that was kept.
        const QString other = kept.endsWith("A.TXT") ? mod + "/Sub/a.txt" : mod + "/Sub/A.TXT";
        QStringList expected{mod + "/Sub/Self (a link to a folder that contains it)",
                             mod + "/pipe (a pipe, socket or device, not a file)",
                             other + " (the same archive name as " + kept + ")"};
        // Both sides are sorted because the order of the reasons in the report is not what is
        // being tested.
        lines.sort();
        expected.sort();
        QCOMPARE(lines, expected);
#endif
    }

    // A backslash in a name is archived as it is and read back as a folder
    // separator: such a file is refused with the reason.
    void backslashNameRefused()
    {
#if defined(Q_OS_WIN)
        QSKIP("a backslash separates folders on Windows: no file name holds one");
#endif
        QVERIFY(writeWholeFile(root() + "/Mod/a/b.txt", "folder"));
        // On Unix this is one file directly in Mod whose name contains a backslash. Read back from
        // an archive it would be mod/a/b.txt, the same as the real file in folder a.
        QVERIFY(writeWholeFile(root() + "/Mod/a\\b.txt", "backslash"));
        auto w = startWindow();
        dropPaths(*w, {root() + "/Mod"});
        QCOMPARE(listTexts(*w), QStringList({"1: mod/a/b.txt"}));
        QCOMPARE(boxTexts(env), QStringList({"Read Files.|1 file could not be added:\n" + root() +
                                             "/Mod/a\\b.txt (a backslash, which archives read as a folder "
                                             "separator)"}));
    }

    // A long report names the first five and counts the rest.
    void manyRefusalsAbridged()
    {
#if defined(Q_OS_WIN)
        QSKIP("a backslash separates folders on Windows: no file name holds one");
#endif
        QVERIFY(writeWholeFile(root() + "/Mod/ok.txt", "ok"));
        for (int i = 1; i <= 7; ++i)
            QVERIFY(writeWholeFile(QString("%1/Mod/f%2\\x.txt").arg(root()).arg(i), "b"));
        auto w = startWindow();
        dropPaths(*w, {root() + "/Mod"});
        QCOMPARE(listTexts(*w), QStringList({"1: mod/ok.txt"}));
        QCOMPARE(env.boxes.size(), size_t(1));
        const QStringList lines = env.boxes[0].informativeText.split('\n');
        // One heading, five named files and one closing line make 7; that seven files are refused
        // as well is a coincidence. The closing number is 7 - 5 = 2.
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines.first(), QString("7 files could not be added:"));
        QCOMPARE(lines[1], root() + "/Mod/f1\\x.txt (a backslash, which archives read as a folder separator)");
        QCOMPARE(lines.last(), QString("... and 2 more"));
    }

    // Unlike a refused file, which leaves the others loaded, this makes the whole load fail, hence
    // "File Error" in the box. Mod is loaded first so that there is something to lose. With no
    // path to name, the report line holds only the reason.
    void nonLocalUrlIsAFileError()
    {
        QVERIFY(writeWholeFile(root() + "/Mod/a.txt", "a"));
        auto w = startWindow();
        dropPaths(*w, {root() + "/Mod"});
        dropPaths(*w, {QString()});
        QCOMPARE(boxTexts(env),
                 QStringList({"Read Files.|File Error\n1 file could not be added:\n(not a local file)"}));
        QVERIFY(w->loadedSource().files().empty()); // cleared as after every failed load
    }

    // A link back into the dropped folder is not followed: the drop ends,
    // lists every file once and names the link.
    void linkLoopReported()
    {
        SKIP_WITHOUT_SYMBOLIC_LINKS();
        QVERIFY(writeWholeFile(root() + "/Mod/a.txt", "a"));
        QVERIFY(writeWholeFile(root() + "/Mod/Sub/b.txt", "b"));
        // Seen from Mod/Sub, ".." is Mod, so following the link would lead through Sub/Up/Sub/Up
        // without end.
        if (!QFile::link("..", root() + "/Mod/Sub/Up"))
            QSKIP("symbolic links cannot be made here");
        auto w = startWindow();
        dropPaths(*w, {root() + "/Mod"});
        QCOMPARE(listTexts(*w), QStringList({"1: mod/a.txt", "2: mod/sub/b.txt"}));
        QCOMPARE(boxTexts(env), QStringList({"Read Files.|1 folder could not be added:\n" + root() +
                                             "/Mod/Sub/Up (a link to a folder that contains it)"}));
        QCOMPARE(env.boxes[0].icon, BoxIcon::Warning);
        QVERIFY(w->ui->pushButton_Archive->isEnabled());
    }

    // A relative path has to be resolved against the current folder, which the test needs to be
    // root(), before names are cut from it. The folder name in front and the full path in the
    // source field both depend on that.
    void relativeCommandLinePathKeepsFolders()
    {
        QVERIFY(writeWholeFile(root() + "/MyMod/a.txt", "a"));
        QVERIFY(writeWholeFile(root() + "/MyMod/Sub/b.txt", "b"));
        // The byte arrays own the text that argv points into, so they have to live as long as argv
        // is used. The array ends in a null pointer as the one given to main() does, and the count
        // of 2 includes the program's name.
        QByteArray program("korvo"), arg("MyMod");
        char *argv[] = {program.data(), arg.data(), nullptr};
        MainWindow w;
        // The arguments must be handed over before init(), which is the call that loads them.
        w.setArg(2, argv);
        w.init();
        QCOMPARE(listTexts(w), QStringList({"1: mymod/a.txt", "2: mymod/sub/b.txt"}));
        QCOMPARE(w.ui->lineEdit_SrcFile->text(), root() + "/MyMod");
        QVERIFY(env.boxes.empty());

        // A relative archive path opens the archive.
        Ba2Builder b;
        b.addFile("a/b.txt", "b");
        QVERIFY(b.writeTo(root() + "/Rel.BA2"));
        QByteArray archiveArg("./Rel.BA2");
        char *argv2[] = {program.data(), archiveArg.data(), nullptr};
        MainWindow w2;
        w2.setArg(2, argv2);
        w2.init();
        QVERIFY(w2.loadedSource().archive());
        // The "./" is gone from the stored path, and the upper-case extension did not keep the
        // file from being opened as an archive.
        QCOMPARE(w2.parts().srcPath, root() + "/Rel.BA2");
        QCOMPARE(listTexts(w2), QStringList({"1: a/b.txt"}));
        QVERIFY(env.boxes.empty());
    }

    // However the folder is spelt, by the shell's completion with a final
    // "/" or as a dropped folder's URL, its files are named from its name.
    void folderPathSpellings_data()
    {
        // A spelling that begins with "/" is put behind root(); one without it is passed on as a
        // relative path.
        QTest::addColumn<QString>("spelling");
        QTest::addColumn<bool>("commandLine");
        QTest::newRow("command line, final /") << "/Mods/MyMod/" << true;
        QTest::newRow("command line, relative, final /") << "Mods/MyMod/" << true;
        // The last part of this path is ".", which must not end up as the folder's name in the
        // archive.
        QTest::newRow("command line, /.") << "/Mods/MyMod/." << true;
        QTest::newRow("drop, final /") << "/Mods/MyMod/" << false;
        QTest::newRow("drop, plain") << "/Mods/MyMod" << false;
    }
    void folderPathSpellings()
    {
        QFETCH(QString, spelling);
        QFETCH(bool, commandLine);
        QVERIFY(writeWholeFile(root() + "/Mods/MyMod/Textures/a.dds", "a"));
        QVERIFY(writeWholeFile(root() + "/Mods/MyMod/readme.txt", "r"));
        // The same for every row: a final slash must not leave the name empty, nor drop "mymod/"
        // from the front.
        const QStringList expected{"1: mymod/readme.txt", "2: mymod/textures/a.dds"};
        if (commandLine) {
            const QString given = spelling.startsWith('/') ? root() + spelling : spelling;
            QByteArray program("korvo"), arg(given.toUtf8());
            char *argv[] = {program.data(), arg.data(), nullptr};
            MainWindow w;
            w.setArg(2, argv);
            w.init();
            QCOMPARE(listTexts(w), expected);
        } else {
            auto w = startWindow();
            dropPaths(*w, {root() + spelling});
            QCOMPARE(listTexts(*w), expected);
        }
        QVERIFY(env.boxes.empty());
    }

    void dragEnterNeedsUrls()
    {
        auto w = startWindow();
        QMimeData withUrls;
        // Any local URL will do, as entering the window only asks whether there are URLs at all.
        withUrls.setUrls({QUrl::fromLocalFile(root())});
        QDragEnterEvent accepted(QPoint(5, 5), Qt::CopyAction, &withUrls, Qt::LeftButton, Qt::NoModifier);
        // Ignored beforehand, so that an accepted event afterwards can only be the work of the
        // window's handler. The event below is treated the same way, which leaves it refused
        // unless the handler accepts it.
        accepted.ignore();
        deliver(*w, accepted);
        QVERIFY(accepted.isAccepted());

        QMimeData text;
        text.setText("plain");
        QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        refused.ignore();
        deliver(*w, refused);
        QVERIFY(!refused.isAccepted());
        // A drop without URLs does nothing.
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        // Delivered directly although the drag was refused, to show that the drop handler checks
        // for URLs itself and neither loads anything nor reports an error.
        deliver(*w, drop);
        QCOMPARE(int(w->loadedSource().kind()), int(SourceKind::None));
        QVERIFY(env.boxes.empty());
    }
};

// The class with Q_OBJECT is defined in this .cpp file and not in a header, so the code moc
// generates for it has to be included after the class; without it the test does not link.
QTEST_MAIN(WorkflowLooseTest)
#include "test_workflow_loose.moc"

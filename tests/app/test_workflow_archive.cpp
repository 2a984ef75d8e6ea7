// Archives in the window: opening and the summary, Open Archive, Create
// Archive with each version, Extract All, and Cancel in their progress
// dialogs.
#include "savearchive.h"
#include "test_workflow_support.h"

#include <QScrollBar>

#include <sys/stat.h>
#if !defined(Q_OS_WIN)
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

using namespace wf;

namespace {

struct Summary {
    QString line1, line2, line3;
};

// Every name in a folder, hidden ones too: a save leaves nothing behind but
// its archive.
} // namespace

// Most tests follow one path: build an archive or loose files in the test's folder, drop them on a
// window, press a button through its slot, then check controls, message boxes and files. File and
// folder dialogs are answered by replaceable functions, so an answer has to be set before the slot
// that asks for it is called. Messages pile up in env.boxes, and tests clear it between steps when
// they count or index them. Archives come from Ba2Builder, which can also produce damaged ones, or
// from the window's own save.
class WorkflowArchiveTest : public QObject {
    Q_OBJECT
    AppTestEnv env;

    QString root() const { return env.dir->path(); }

    // Builds the loose files of a mod: general files, or textures.
    void makeMod(bool textures)
    {
        // Both branches write three files, which the counts in the callers rely on. The texture
        // sizes fit DXT1, which takes 8 bytes for a block of 4 by 4 pixels: 64 by 64 is 16 * 16 *
        // 8 = 2048 bytes, 32 by 64 is 1024 and 16 by 16 is 128. Names mix upper and lower case and
        // lie at different depths. A failed QVERIFY here leaves only this helper; the test is
        // marked as failed but its caller goes on.
        if (textures) {
            QVERIFY(writeWholeFile(root() + "/Mod/Textures/Rock.dds",
                                   DdsBuilder().size(64, 64).fourCC("DXT1").data(patternBytes(2048, 1)).build()));
            QVERIFY(writeWholeFile(root() + "/Mod/Textures/Sub/Grass.DDS",
                                   DdsBuilder().size(32, 64).fourCC("DXT1").data(patternBytes(1024, 2)).build()));
            QVERIFY(writeWholeFile(root() + "/Mod/sky.dds",
                                   DdsBuilder().size(16, 16).fourCC("DXT1").data(patternBytes(128, 3)).build()));
        } else {
            QVERIFY(writeWholeFile(root() + "/Mod/Meshes/Rock.nif", patternBytes(5000, 1)));
            QVERIFY(writeWholeFile(root() + "/Mod/readme.txt", patternBytes(300, 2)));
            QVERIFY(writeWholeFile(root() + "/Mod/Scripts/Sub/run.psc", patternBytes(70000, 3)));
        }
    }

    // Presses Create Archive with the given combo-box entries; the save
    // dialog answers path.
    void save(MainWindow &w, const QString &path, int format, int version, int zlib, int lz4)
    {
        answerSave(path);
        // As the user picks them: each choice is stored by its slot.
        w.ui->comboBox_Format->setCurrentIndex(format);
        // setCurrentIndex() does not emit activated(), so the slot has to be called by hand.
        // Without it the box would show the choice while the settings, which the save uses, kept
        // the old value.
        w.on_comboBox_Format_activated(format);
        w.ui->comboBox_Ver->setCurrentIndex(version);
        w.on_comboBox_Ver_activated(version);
        w.ui->comboBox_zlibComp->setCurrentIndex(zlib);
        w.on_comboBox_zlibComp_activated(zlib);
        w.ui->comboBox_LZ4Comp->setCurrentIndex(lz4);
        w.on_comboBox_LZ4Comp_activated(lz4);
        w.on_pushButton_Archive_clicked();
    }

private slots:
    void init() { env.setUp(); }
    void cleanup() { env.tearDown(); }

    void summaryLines_data()
    {
        QTest::addColumn<Ba2Builder>("archive");
        QTest::addColumn<QString>("line1");
        QTest::addColumn<QString>("line2");
        QTest::addColumn<QString>("line3");
        QTest::addColumn<QString>("lastItem");

        Ba2Builder one;
        one.addFile("meshes\\a.nif", "stored bytes");
        QTest::newRow("one stored file") << one << "BA2 Ver.1 (1 file)"
                                         << "Format: General"
                                         << "Compression: Non"
                                         << "1: meshes/a.nif";

        Ba2Builder many;
        many.version = 2;
        for (int i = 0; i < 1234; ++i)
            many.addFile(QByteArray("f/") + QByteArray::number(i) + ".txt", "x");
        // The ratio counts compressed entries alone: 4567 packed bytes of 10000 give 45.67%. If
        // the 1233 stored one-byte files were included, it would be 5800 of 11233, about 51.63%.
        // The packed bytes are filler and no real zlib stream, so this row also needs the summary
        // to work from sizes without unpacking.
        many.entries[0].data = QByteArray(10000, 'z');
        many.entries[0].codec = Codec::Zlib;
        many.entries[0].packedOverride = QByteArray(4567, 'p');
        QTest::newRow("1234 files, zlib") << many << "BA2 Ver.2 (1,234 files)"
                                          << "Format: General"
                                          << "Compression: zlib (45.67%)"
                                          << "1,234: f/1233.txt";

        Ba2Builder tex;
        tex.version = 3;
        tex.texture = true;
        tex.addTexture("textures/a.dds", {TestChunk(QByteArray(800, 'a'), Codec::Lz4)}).format(71);
        tex.addTexture("textures/b.dds", {TestChunk(QByteArray(8, 'b'))}).format(71);
        // The packed size depends on the LZ4 library, so the expected percentage is calculated
        // with the same helper instead of being written down. The second texture is stored, and
        // its 8 bytes are left out of the ratio as in the row above.
        const double ratio = 100.0 * packItem(QByteArray(800, 'a'), Codec::Lz4).size() / 800.0;
        QTest::newRow("version 3 texture, LZ4")
            << tex << "BA2 Ver.3 (2 files)"
            << "Format: DDS(Texture)" << QString::asprintf("Compression: LZ4 (%3.2f%%)", ratio) << "2: textures/b.dds";
    }
    void summaryLines()
    {
        QFETCH(Ba2Builder, archive);
        QFETCH(QString, line1);
        QFETCH(QString, line2);
        QFETCH(QString, line3);
        QFETCH(QString, lastItem);
        // A name in mixed case: the archive is opened by its real name.
        QVERIFY(archive.writeTo(root() + "/Mixed Case.BA2"));
        auto w = startWindow();
        // Dropping an archive is expected to turn the buttons round: Extract All becomes available
        // and Create Archive does not, since there are no loose files to pack.
        dropPaths(*w, {root() + "/Mixed Case.BA2"});
        QCOMPARE(w->ui->label_Ba2Info1->text(), line1);
        QCOMPARE(w->ui->label_Ba2Info2->text(), line2);
        QCOMPARE(w->ui->label_Ba2Info3->text(), line3);
        QCOMPARE(w->ui->listWidget_Files->count(), int(archive.entries.size()));
        QCOMPARE(listTexts(*w).last(), lastItem);
        QCOMPARE(w->ui->lineEdit_SrcFile->text(), root() + "/Mixed Case.BA2");
        QVERIFY(w->loadedSource().archive());
        QCOMPARE(int(w->loadedSource().kind()), int(SourceKind::Archive));
        QVERIFY(w->ui->pushButton_ExtractAll->isEnabled());
        QVERIFY(!w->ui->pushButton_Archive->isEnabled());
        QVERIFY(env.boxes.empty());
        // The status-bar progress bar is gone.
        QVERIFY(w->ui->statusbar->findChildren<QProgressBar *>().isEmpty());
    }

    void archiveListModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QStringList>("tail");
        QTest::newRow("Max 1000 Items, 1000") << 2 << 1000 << QStringList{"999: e998", "1,000: e999"};
        QTest::newRow("Max 1000 Items, 1001")
            << 2 << 1001 << QStringList{"1,000: e999", "<<< This is an abbreviated list view >>>"};
        QTest::newRow("Not shown")
            << 0 << 1001
            << QStringList{"<<< All data is loaded, although the list is not displayed to speed things up.>>>"};
    }
    void archiveListModes()
    {
        QFETCH(int, mode);
        QFETCH(int, entries);
        QFETCH(QStringList, tail);
        Ba2Builder b;
        for (int i = 0; i < entries; ++i)
            b.addFile("e" + QByteArray::number(i), "d");
        QVERIFY(b.writeTo(root() + "/list.ba2"));
        auto w = startWindow();
        // The mode is set after start-up and before the drop, because the list is filled when the
        // archive is loaded.
        w->settings().listView = mode;
        dropPaths(*w, {root() + "/list.ba2"});
        const QStringList texts = listTexts(*w);
        // For 1000 entries this gives 1000 lines, for 1001 it gives 1000 plus the notice, and mode
        // 0 gives the single notice whatever the count.
        QCOMPARE(texts.size(), mode == 0 ? 1 : qMin(entries, 1000) + (entries > 1000 ? 1 : 0));
        QCOMPARE(texts.mid(texts.size() - tail.size()), tail);
    }

    void unreadableSecondArchive()
    {
        Ba2Builder good;
        good.addFile("a.txt", "a");
        QVERIFY(good.writeTo(root() + "/good.ba2"));
        Ba2Builder bad = good;
        bad.fileCountOverride = 50;
        // The header claims 50 files and the data is cut to 30 bytes, so the reader runs out of
        // input before it can have read the entries.
        QVERIFY(writeWholeFile(root() + "/bad.ba2", bad.build().left(30)));
        auto w = startWindow();
        dropPaths(*w, {root() + "/good.ba2"});
        QVERIFY(w->loadedSource().archive());
        env.boxes.clear();
        dropPaths(*w, {root() + "/bad.ba2"});
        QVERIFY(!w->loadedSource().archive());
                // The box says why; the drop's Clear List then leaves nothing of
        // either archive in the summary.
        QCOMPARE(w->ui->label_Ba2Info1->text(), QString());
        QCOMPARE(w->ui->label_Ba2Info2->text(), QString());
        QVERIFY(!w->ui->pushButton_ExtractAll->isEnabled());
        // The report names the file and the reader's reason for refusing it.
        Ba2Archive reader;
        // A second reader opens the same file just to obtain its reason. The expected message is
        // built from that text, so the test does not depend on how the reader words it.
        QVERIFY(!reader.readArchive(root() + "/bad.ba2", ProgressHooks()));
        QVERIFY(!reader.readError.isEmpty());
        QCOMPARE(boxTexts(env).last(), "Read Files.|BA2 File Error\nbad.ba2: " + reader.readError);
        QVERIFY(w->loadedSource().files().empty());
    }

    // Whatever the list showed and however far it was scrolled, a new fill
    // starts at its first line.
    void newListStartsAtTheTop_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("archive after a loose-file list") << "/Mod"
                                                         << "/many.ba2";
        QTest::newRow("loose files after an archive") << "/many.ba2"
                                                      << "/Mod";
        QTest::newRow("archive after an archive") << "/many.ba2"
                                                  << "/other.ba2";
        QTest::newRow("more loose files") << "/Mod"
                                          << "/More";
    }
    void newListStartsAtTheTop()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        Ba2Builder many;
        // With 300 lines the list is taller than its view, so there is something to scroll. Both
        // folders and both archives get the same number of entries, which keeps the four rows
        // comparable.
        for (int i = 0; i < 300; ++i) {
            QVERIFY(writeWholeFile(root() + QString::asprintf("/Mod/f%03d.txt", i), "x"));
            QVERIFY(writeWholeFile(root() + QString::asprintf("/More/g%03d.txt", i), "y"));
            many.addFile(QByteArray("e") + QByteArray::number(i) + ".txt", "z");
        }
        QVERIFY(many.writeTo(root() + "/many.ba2"));
        QVERIFY(many.writeTo(root() + "/other.ba2"));
        auto w = startWindow();
        // The window has to be shown, because the range of the scroll bar comes from the layout of
        // a visible list. That layout may arrive later through the event loop, which is why the
        // range is waited for with QTRY_VERIFY.
        w->show();
        QListWidget *list = w->ui->listWidget_Files;
        QScrollBar *bar = list->verticalScrollBar();

        dropPaths(*w, {root() + first});
        QTRY_VERIFY(bar->maximum() > 0);
        list->scrollToBottom();
        // Being at the bottom first is what gives the later check its meaning. A list that had
        // never been scrolled would be at 0 anyway.
        QTRY_COMPARE(bar->value(), bar->maximum());

        dropPaths(*w, {root() + second});
        QTRY_VERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(list->visualItemRect(list->item(0)).top(), 0);
    }

    // Open Archive on an archive the reader refuses, while a loose-file
    // list is shown: one warning box names the reason (unless the reader
    // showed its own box), the list stays, and Clear List can empty it.
    void damagedArchiveOverLooseList_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("readerBox");
        Ba2Builder one;
        one.addFile("x.txt", "x");
        // In this row the window reports the reason itself. In the other one the reader puts up a
        // box with its own text, and the window must not add a second.
        QTest::newRow("truncated entry table") << one.build().left(30) << false;
        Ba2Builder v3 = one;
        v3.version = 3;
        v3.compressionMethod = 5;
        QTest::newRow("unsupported version 3 compression") << v3.build() << true;
    }
    void damagedArchiveOverLooseList()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, readerBox);
        const QString bad = root() + "/Bad.ba2";
        QVERIFY(writeWholeFile(bad, bytes));
        QVERIFY(writeWholeFile(root() + "/Mod/a.txt", "a"));
        auto w = startWindow();
        dropPaths(*w, {root() + "/Mod"});
        const QStringList loose = listTexts(*w);
        QCOMPARE(loose.size(), 1);
        env.boxes.clear();

        dialogSeam().getOpenFileName = [bad](QWidget *, const QString &, const QString &, const QString &) {
            return bad;
        };
        w->on_pushButton_File_clicked();
        Ba2Archive reader;
        QVERIFY(!reader.readArchive(bad, ProgressHooks()));
        // The count is taken after both the click and the direct read, so the two together may
        // leave one box and no more.
        QCOMPARE(env.boxes.size(), size_t(1));
        QCOMPARE(env.boxes[0].icon, BoxIcon::Warning);
        if (readerBox) {
            QVERIFY(env.boxes[0].text.startsWith("This is Ver3-BA2"));
        } else {
            QCOMPARE(env.boxes[0].text, QString("BA2 Error."));
            QCOMPARE(env.boxes[0].informativeText, "Bad.ba2: " + reader.readError);
        }
        QCOMPARE(w->ui->label_Ba2Info1->text(), QString("BA2 Error."));
        // The list no longer shows what was loaded before under the name
        // of the archive that failed.
        QCOMPARE(listTexts(*w), QStringList());
        QCOMPARE(w->ui->lineEdit_SrcFile->text(), bad);
        QCOMPARE(w->ui->statusbar->currentMessage(), QString());
        QVERIFY(!w->ui->pushButton_ExtractAll->isEnabled());
        QVERIFY(!w->ui->pushButton_Archive->isEnabled());
        // Clear List has to stay available although the list is already empty, because the path
        // field still names the refused file. Pressing it resets the window and then disables the
        // button.
        QVERIFY(w->ui->pushButton_ClearList->isEnabled());

        w->on_pushButton_ClearList_clicked();
        QCOMPARE(w->ui->listWidget_Files->count(), 0);
        QVERIFY(w->loadedSource().files().empty());
        QVERIFY(!w->ui->pushButton_ClearList->isEnabled());
    }

    void openArchiveCommand()
    {
        Ba2Builder b;
        b.addFile("x/y.txt", "y");
        // The three refused names each fail in a different way: notes.ba2 has the right ending and
        // the wrong content, real.dat holds a valid archive under the wrong ending, and
        // missing.ba2 does not exist.
        QVERIFY(writeWholeFile(root() + "/Arch/Good.ba2", b.build()));
        QVERIFY(writeWholeFile(root() + "/Arch/notes.ba2", "plain text, no archive"));
        QVERIFY(writeWholeFile(root() + "/Arch/real.dat", b.build()));
        auto w = startWindow();
        QString answer = root() + "/Arch/Good.ba2";
        QStringList asked;
        // The lambda captures by reference, so assigning a new value to answer later changes what
        // the next dialog returns, without installing it again.
        dialogSeam().getOpenFileName = [&](QWidget *, const QString &caption, const QString &dir,
                                           const QString &filter) {
            asked << caption + "|" + dir + "|" + filter;
            return answer;
        };
        w->settings().openArchiveDir = "start/";
        w->on_action_Open_Archive_triggered();
        QCOMPARE(asked, QStringList({"Open Archive|start/|BA2 Archive (*.ba2)"}));
        QCOMPARE(w->settings().openArchiveDir, root() + "/Arch/");
        QVERIFY(w->loadedSource().archive());
        QCOMPARE(listTexts(*w), QStringList({"1: x/y.txt"}));
        QVERIFY(env.boxes.empty());

        // Files that are not archives are refused with a word and added
        // nowhere.
        for (const QString &name : {QString("notes.ba2"), QString("real.dat"), QString("missing.ba2")}) {
            env.boxes.clear();
            answer = root() + "/Arch/" + name;
            w->on_pushButton_File_clicked();
            QCOMPARE(env.boxes.size(), size_t(1));
            QCOMPARE(env.boxes[0].text, QString("Open Archive"));
            QCOMPARE(env.boxes[0].icon, BoxIcon::Warning);
            QVERIFY(env.boxes[0].informativeText.endsWith(answer));
            QVERIFY(w->loadedSource().files().empty());
            // A refused file must leave the archive loaded earlier in place, with its list and its
            // kind. This differs from a .ba2 that is recognised as an archive and then fails to
            // read, where the list is emptied.
            QCOMPARE(int(w->loadedSource().kind()), int(SourceKind::Archive));
            QCOMPARE(listTexts(*w), QStringList({"1: x/y.txt"}));
        }
        // The boxes are cleared on each pass, so the one left belongs to the last name,
        // missing.ba2. Its message starts with the reading error instead of calling it no archive.
        QVERIFY(env.boxes[0].informativeText.startsWith("The file cannot be read"));

        // A cancelled dialog leaves the start folder.
        answer.clear();
        w->on_pushButton_File_clicked();
        QCOMPARE(w->settings().openArchiveDir, root() + "/Arch/");
    }

    void saveOpenExtract_data()
    {
        QTest::addColumn<bool>("textures");
        // The numbers are box positions and not the stored values. {0, 1, 8, 0} stands for
        // General, version 2, zlib level 9 and LZ4 level 1. Position 9 of the zlib box and
        // position 2 of the LZ4 box mean no compression.
        QTest::addColumn<QVector<int>>("combos"); // format, version, zlib, lz4 entries
        QTest::addColumn<QStringList>("summary");
        QTest::newRow("version 1 zlib") << false << QVector<int>{0, 0, 0, 0}
                                        << QStringList{"BA2 Ver.1 (3 files)", "Format: General", "Compression: zlib ("};
        QTest::newRow("version 2 zlib 9")
            << false << QVector<int>{0, 1, 8, 0}
            << QStringList{"BA2 Ver.2 (3 files)", "Format: General", "Compression: zlib ("};
        QTest::newRow("version 2 stored") << false << QVector<int>{0, 1, 9, 0}
                                          << QStringList{"BA2 Ver.2 (3 files)", "Format: General", "Compression: Non"};
        QTest::newRow("version 2 textures")
            << true << QVector<int>{1, 1, 0, 0}
            << QStringList{"BA2 Ver.2 (3 files)", "Format: DDS(Texture)", "Compression: zlib ("};
        // Version 3 textures are packed with LZ4, so the zlib entry has no effect on the summary
        // of these rows. With LZ4 switched off in the last row the summary reads "Non", although
        // zlib is still at its first level.
        QTest::newRow("version 3 LZ4") << true << QVector<int>{1, 2, 0, 0}
                                       << QStringList{"BA2 Ver.3 (3 files)", "Format: DDS(Texture)",
                                                      "Compression: LZ4 ("};
        QTest::newRow("version 3 high-memory LZ4")
            << true << QVector<int>{1, 2, 0, 1}
            << QStringList{"BA2 Ver.3 (3 files)", "Format: DDS(Texture)", "Compression: LZ4 ("};
        QTest::newRow("version 3 stored")
            << true << QVector<int>{1, 2, 0, 2}
            << QStringList{"BA2 Ver.3 (3 files)", "Format: DDS(Texture)", "Compression: Non"};
    }
    void saveOpenExtract()
    {
        QFETCH(bool, textures);
        QFETCH(QVector<int>, combos);
        QFETCH(QStringList, summary);
        makeMod(textures);
        auto w = startWindow();
        dropPaths(*w, {root() + "/Mod"});
        QCOMPARE(w->loadedSource().files().size(), size_t(3));
        // The list of the loose files is kept, because the saved archive has to show the same
        // lines in the same order when it is opened below.
        const QStringList looseList = listTexts(*w);

        const QString archive = root() + "/Out/Saved.ba2";
        QVERIFY(QDir().mkpath(root() + "/Out"));
        save(*w, archive, combos[0], combos[1], combos[2], combos[3]);
        QCOMPARE(boxTexts(env), QStringList({"Save Archive|Complete."}));
        QVERIFY(w->ui->pushButton_Archive->isEnabled());
        QVERIFY(w->ui->listWidget_Files->isEnabled());
        QVERIFY(w->findChildren<QProgressDialog *>().isEmpty());
        QCOMPARE(w->settings().createArchiveDir, root() + "/Out/");
        const QVector<int> stored{w->settings().format, w->settings().version, w->settings().zlibCompressionLevel,
                                  w->settings().lz4CompressionLevel};
        // Positions are turned into stored values: versions and levels count from 1, and the last
        // entry of each compression box becomes 0. For "version 2 stored" {0, 1, 9, 0} gives {0,
        // 2, 0, 1}.
        const QVector<int> expected{combos[0], combos[1] + 1, combos[2] == 9 ? 0 : combos[2] + 1,
                                    combos[3] == 2 ? 0 : combos[3] + 1};
        QCOMPARE(stored, expected);
        // Nothing but the archive is left in its folder.
        QCOMPARE(entriesIn(root() + "/Out"), QStringList({"Saved.ba2"}));

        // The same list saved again with the same settings gives the same bytes.
        save(*w, root() + "/Out/Again.ba2", combos[0], combos[1], combos[2], combos[3]);
        QCOMPARE(readWholeFile(root() + "/Out/Again.ba2"), readWholeFile(archive));

        // The settings and the folder are remembered for the next start.
        w.reset();
        w = startWindow();
        QCOMPARE(w->settings().createArchiveDir, root() + "/Out/");
        const QVector<int> reloaded{w->settings().format, w->settings().version, w->settings().zlibCompressionLevel,
                                    w->settings().lz4CompressionLevel};
        QCOMPARE(reloaded, expected);

        env.boxes.clear();
        dropPaths(*w, {archive});
        QCOMPARE(w->ui->label_Ba2Info1->text(), summary[0]);
        QCOMPARE(w->ui->label_Ba2Info2->text(), summary[1]);
        // Only the start is compared, because the percentage that follows depends on the
        // compression library.
        QVERIFY2(w->ui->label_Ba2Info3->text().startsWith(summary[2]), qPrintable(w->ui->label_Ba2Info3->text()));
        QCOMPARE(listTexts(*w), looseList);

        answerFolder(root() + "/Ext");
        QVERIFY(QDir().mkpath(root() + "/Ext"));
        w->on_pushButton_ExtractAll_clicked();
        QCOMPARE(boxTexts(env), QStringList({"Extract All|Complete."}));
        QCOMPARE(w->ui->statusbar->currentMessage(), QString(" Extract All Complete!"));
        QCOMPARE(w->settings().extractAllDir, root() + "/Ext/");
        // The archive is still loaded, and the path field says which.
        QCOMPARE(w->ui->lineEdit_SrcFile->text(), archive);
        QVERIFY(w->ui->pushButton_ExtractAll->isEnabled());
        QVERIFY(w->ui->listWidget_Files->isEnabled());
        QCOMPARE(w->ui->label_Ba2Info1->text(), summary[0]);
        QVERIFY(env.iniBytes().contains("Ext/"));

        int compared = 0;
        QDirIterator it(root() + "/Mod", QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            // The offset skips the folder and the four characters of "/Mod", so Textures/Rock.dds
            // below it becomes "mod/textures/rock.dds". Archive names are expected in lower case,
            // which matters when the extracted file is looked up on a file system that tells cases
            // apart.
            const QString name = "mod" + source.mid(root().size() + 4).toLower();
            const QByteArray original = readWholeFile(source);
            const QByteArray extracted = readWholeFile(root() + "/Ext/" + name);
            if (textures) {
                // The header is rebuilt; the pixel data is the same.
                QVERIFY2(extracted.startsWith("DDS "), qPrintable(name));
                // A DDS header of this kind takes 128 bytes, the 4-byte mark and 124 bytes of
                // fields. The pixels are taken from the end of the extracted file, so the
                // comparison does not depend on the length of the rebuilt header: for Rock.dds
                // these are the last 2048 bytes.
                QCOMPARE(extracted.right(original.size() - 128), original.mid(128));
            } else {
                QCOMPARE(extracted, original);
            }
            ++compared;
        }
        // Without this count the test would pass if the iterator found no files at all.
        QCOMPARE(compared, 3);
    }

    // A version box that shows no archive version (a settings file without
    // one, or the BSA entry) makes Create Archive ask for a version and
    // write nothing; once one is chosen the save goes ahead.
    void saveWithoutVersionAsksForOne_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("shownIndex");
        // The version box shows the version minus one: a missing version reads 0 and selects
        // nothing, and version 4 selects position 3.
        QTest::newRow("empty settings file") << QByteArray() << -1;
        QTest::newRow("BSA entry") << QByteArray("[General]\nVersion=4\n") << 3;
    }
    void saveWithoutVersionAsksForOne()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, shownIndex);
        env.writeIni(ini);
        makeMod(false);
        auto w = startWindow();
        QCOMPARE(w->ui->comboBox_Ver->currentIndex(), shownIndex);
        dropPaths(*w, {root() + "/Mod"});
        QVERIFY(w->ui->pushButton_Archive->isEnabled());
        env.boxes.clear();

        const QString archive = root() + "/NoVersion.ba2";
        int asked = 0;
        dialogSeam().getSaveFileName = [&](QWidget *, const QString &, const QString &, const QString &) {
            ++asked;
            return archive;
        };
        const QStringList before = entriesIn(QFileInfo(archive).path());
        w->on_pushButton_Archive_clicked();
        // The save function is called directly as well as through the button, so both ways in have
        // to refuse. This accounts for the two equal messages, and asked stays 0 because the
        // question comes before the save dialog opens.
        createArchive(w->parts(), archive);
        QCOMPARE(asked, 0);
        const QString ask = "Save Archive|Choose a Ba2 Version first.";
        QCOMPARE(boxTexts(env), QStringList({ask, ask}));
        QCOMPARE(env.boxes[0].icon, BoxIcon::Warning);
        QVERIFY(!QFile::exists(archive));
        QCOMPARE(entriesIn(QFileInfo(archive).path()), before);
        QVERIFY(w->ui->pushButton_Archive->isEnabled());
        QVERIFY(w->ui->listWidget_Files->isEnabled());

        w->ui->comboBox_Ver->setCurrentIndex(0);
        w->on_comboBox_Ver_activated(0);
        env.boxes.clear();
        w->on_pushButton_Archive_clicked();
        QCOMPARE(asked, 1);
        QCOMPARE(boxTexts(env), QStringList({"Save Archive|Complete."}));
        Ba2Archive saved;
        QVERIFY(saved.readArchive(archive, ProgressHooks()));
        QCOMPARE(saved.version, 1u);
    }

    void saveOverAPipeOrDeviceRefused_data()
    {
        QTest::addColumn<bool>("device");
        QTest::newRow("a pipe") << false;
        QTest::newRow("a device") << true;
    }
    // The save dialog answers a pipe or a device: the save is refused with
    // the reason before any work, and the node is never replaced by a file.
    void saveOverAPipeOrDeviceRefused()
    {
        QFETCH(bool, device);
#if defined(Q_OS_WIN)
        QSKIP("Windows has no pipes or device nodes in a folder");
#else
        // QSKIP ends just the current data row, so the pipe is still tested without root rights.
        if (device && geteuid() != 0)
            QSKIP("making a device node needs root");
        makeMod(false);
        auto w = startWindow();
        dropPaths(*w, {root() + "/Mod"});
        env.boxes.clear();
        const QString node = root() + "/node.ba2";
        const QByteArray native = QFile::encodeName(node);
        QVERIFY(device ? ::mknod(native.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0
                       : ::mkfifo(native.constData(), 0644) == 0);
        // The listing is taken after the node has been made, so the later comparison expects the
        // node and nothing else new.
        const QStringList before = entriesIn(root());
        save(*w, node, 0, 0, 0, 0);
        QCOMPARE(boxTexts(env), QStringList({"Save Archive|Save Archive Error.\n File Open Error.\nFile: " + node +
                                             "\nReason: the archive must be a regular file, not a pipe or a device "
                                             "[not-a-file]"}));
        QCOMPARE(env.boxes[0].icon, BoxIcon::Warning);
        struct stat st;
        // The type is read from the file system again after the save. A file that had been renamed
        // over the node would keep the name and pass a test of existence, but not this one.
        QCOMPARE(::stat(native.constData(), &st), 0);
        QVERIFY(device ? S_ISCHR(st.st_mode) : S_ISFIFO(st.st_mode));
        QCOMPARE(entriesIn(root()), before); // no temporary either
        QVERIFY(w->ui->pushButton_Archive->isEnabled());
#endif
    }

    void cancelSave()
    {
        makeMod(false);
        auto w = startWindow();
        dropPaths(*w, {root() + "/Mod"});
        const QString archive = root() + "/cancelled.ba2";
        // The canceller has to exist before the save starts and stay alive while it runs, as it
        // acts on the progress dialog when that reaches 1. The check of acts() below shows that
        // the cancel really took place and the save did not simply fail.
        CancelAtValue cancel("Create Archive", 1);
        const QStringList before = entriesIn(root());
        save(*w, archive, 0, 1, 0, 0);
        QCOMPARE(cancel.acts(), 1);
        QCOMPARE(boxTexts(env), QStringList({"Save Archive|Aborted."}));
        QCOMPARE(entriesIn(root()), before); // no archive, no temporary file
        QCOMPARE(w->loadedSource().files().size(), size_t(3));
        QVERIFY(w->ui->pushButton_Archive->isEnabled());
        // Chosen before the save started, so kept.
        QCOMPARE(w->settings().createArchiveDir, root() + "/");

        // A cancelled save dialog changes nothing.
        w->settings().createArchiveDir = "kept/";
        // An empty path is what the save dialog returns when it is cancelled.
        save(*w, QString(), 0, 1, 0, 0);
        QCOMPARE(w->settings().createArchiveDir, QString("kept/"));
    }

    // A cancel ends with "Aborted." and says so in the status line; a
    // failing entry with the error, how many files were written and not,
    // and the offer to extract the rest (declined here).
    void extractOutcomes_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("badFormat");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("status");
        QTest::newRow("cancelled") << true << false << "Extract All|Aborted." << QString()
                                   << " Extract All Cancelled.";
        // The middle one of three textures fails. The first is already written and the failed one
        // counts as not written; the third is not in the count, and is what "Extract the rest"
        // offers. This outcome comes as a question, so no plain box is expected.
        QTest::newRow("unsupported texture format")
            << false << true << QString()
            << "Extract All|Extract All Error.\n Unsupported DXGI Format 103\nt1.dds\n"
               "1 file written; 1 file not written."
            << " Extract All Error!";
    }
    void extractOutcomes()
    {
        QFETCH(bool, cancel);
        QFETCH(bool, badFormat);
        QFETCH(QString, box);
        QFETCH(QString, question);
        QFETCH(QString, status);
        Ba2Builder b;
        b.texture = true;
        for (int i = 0; i < 3; ++i)
            b.addTexture("t" + QByteArray::number(i) + ".dds", {TestChunk(QByteArray(8, char('a' + i)))})
                .format(badFormat && i == 1 ? 103 : 71);
        QVERIFY(b.writeTo(root() + "/t.ba2"));
        auto w = startWindow();
        dropPaths(*w, {root() + "/t.ba2"});
        QVERIFY(w->loadedSource().archive());
        answerFolder(root());
        // A pointer is used because the canceller may exist in one row only, yet has to outlive
        // the if statement and last through the extraction.
        std::unique_ptr<CancelAtValue> canceller;
        if (cancel)
            canceller = std::make_unique<CancelAtValue>("Extract All", 1);
        w->on_pushButton_ExtractAll_clicked();
        QCOMPARE(boxTexts(env), box.isEmpty() ? QStringList() : QStringList({box}));
        QCOMPARE(env.questions.size(), size_t(question.isEmpty() ? 0 : 1));
        if (!question.isEmpty()) {
            QCOMPARE(env.questions[0].box.text + "|" + env.questions[0].box.informativeText, question);
            QCOMPARE(env.questions[0].buttons, QStringList({"OK", "Extract the rest"}));
        }
        QCOMPARE(w->ui->statusbar->currentMessage(), status);
        QVERIFY(w->ui->pushButton_ExtractAll->isEnabled());
        QCOMPARE(w->ui->lineEdit_SrcFile->text(), root() + "/t.ba2");

        // A cancelled folder dialog changes nothing.
        const QByteArray ini = env.iniBytes();
        env.boxes.clear();
        answerFolder(QString());
        w->settings().extractAllDir = "kept/";
        w->on_pushButton_ExtractAll_clicked();
        QVERIFY(env.boxes.empty());
        QCOMPARE(w->settings().extractAllDir, QString("kept/"));
        QCOMPARE(env.iniBytes(), ini);
    }
};

QTEST_MAIN(WorkflowArchiveTest)
#include "test_workflow_archive.moc"

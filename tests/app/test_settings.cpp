// Korvo.ini: the defaults of a new file, the corrections made when it is
// read, when it is rewritten, and keys matched regardless of letter case.
#include "apptest.h"

#include <QComboBox>
#include <QSettings>

namespace {

// The integer settings of a window, in file order, as "Key=value".
QStringList integerSettings(const MainWindow &w)
{
    // QCOMPARE on string lists goes element by element, so this order has to match the expected
    // lists in the tests. The zlib label starts with a capital Z here, while the file key is
    // "zlibCompressionLevel"; these lines are compared with field values and never with the file's
    // own text. The four folder settings are not in the list, so tests check them on their own.
    return {QStringLiteral("Format=%1").arg(w.settings().format),
            QStringLiteral("Version=%1").arg(w.settings().version),
            QStringLiteral("ZlibCompressionLevel=%1").arg(w.settings().zlibCompressionLevel),
            QStringLiteral("LZ4CompressionLevel=%1").arg(w.settings().lz4CompressionLevel),
            QStringLiteral("CreateAssistance=%1").arg(w.settings().createAssistance),
            QStringLiteral("SaveStringTable=%1").arg(w.settings().saveStringTable),
            QStringLiteral("MaxChunkCount=%1").arg(w.settings().maxChunkCount),
            QStringLiteral("SingleMipChunkAreaWidth=%1").arg(w.settings().singleMipChunkAreaWidth),
            QStringLiteral("SingleMipChunkAreaHeight=%1").arg(w.settings().singleMipChunkAreaHeight),
            QStringLiteral("ListView=%1").arg(w.settings().listView),
            QStringLiteral("Theme=%1").arg(w.settings().theme)};
}

// A valid file in which nothing needs correcting, written with blanks around
// "=" so that a rewrite by QSettings shows in its bytes.
QStringList cleanFile()
{
    // Seven of the integer values differ from those a new file gets, for example Format 1 against
    // 0 and Theme 0 against 1, so a start that ignored the file would show up. SaveStringTable,
    // MaxChunkCount and the two area sizes equal the defaults, because other values there would
    // cause a rewrite.
    return {"Format=1",
            "Version=3",
            "zlibCompressionLevel=6",
            "LZ4CompressionLevel=2",
            "CreateAssistance=0",
            "ExtractAllDir=/data/out/",
            "OpenArchiveDir=/data/in/",
            "CreateArchiveDir=/data/new/",
            "DropFileDir=/data/mods",
            "SaveStringTable=1",
            "MaxChunkCount=4",
            "SingleMipChunkAreaWidth=512",
            "SingleMipChunkAreaHeight=512",
            "ListView=2",
            "Theme=0"};
}

QByteArray iniText(const QStringList &lines)
{
    QByteArray text = "[General]\n";
    for (const QString &line : lines) {
        // The split is at the first "=", so "ListView=2" becomes "ListView = 2" and a value may
        // itself contain "=". The position is not checked, so each line passed in has to have one.
        // Characters outside Latin-1 would be lost in the conversion.
        const int eq = line.indexOf(QLatin1Char('='));
        text += line.left(eq).toLatin1() + " = " + line.mid(eq + 1).toLatin1() + "\n";
    }
    return text;
}

// Replaces or adds "Key=value" entries, matching keys regardless of case.
QStringList withEntries(QStringList lines, const QStringList &changes)
{
    // The list was passed by value, so the caller's copy stays as it was and one clean list can
    // serve many rows.
    for (const QString &change : changes) {
        const QString key = change.section(QLatin1Char('='), 0, 0);
        bool replaced = false;
        for (QString &line : lines) {
            // The whole line is replaced, key included, so the spelling of the change ends up in
            // the result: "THEME=1" turns "Theme=0" into "THEME=1" at the same position. Tests use
            // this to put oddly cased keys into a file. The loop goes on after a match, so a key
            // that occurs twice is changed in both places.
            if (line.section(QLatin1Char('='), 0, 0).compare(key, Qt::CaseInsensitive) == 0) {
                line = change;
                replaced = true;
            }
        }
        if (!replaced)
            lines << change;
    }
    return lines;
}

} // namespace

// These tests treat the settings file as input and output: they write Korvo.ini, start a window
// that reads it, then compare the fields, the controls and the bytes on disk. Because the file is
// read during start-up, it has to be in place before startWindow(). A restart is imitated by
// destroying one window and starting another in the same environment. Qt Test runs init() and
// cleanup() around every test function and every data row, so no row sees the file of another.
class SettingsTest : public QObject {
    Q_OBJECT
    AppTestEnv env;

private slots:
    void init() { env.setUp(); }
    void cleanup() { env.tearDown(); }

    void newFileGetsTheDefaults()
    {
        // The defaults apply when there is no file at all. An empty file gives other values, as
        // the last row of readAndCorrected_data() shows, so this precondition matters.
        QVERIFY(!QFile::exists(env.iniPath()));
        auto w = startWindow();
        // Without a Korvo.ini in the working folder the settings go to the
        // user's configuration folder.
        QCOMPARE(w->iniPath(), env.configIniPath());
        QCOMPARE(integerSettings(*w),
                 (QStringList{"Format=0", "Version=1", "ZlibCompressionLevel=1", "LZ4CompressionLevel=1",
                              "CreateAssistance=1", "SaveStringTable=1", "MaxChunkCount=4",
                              "SingleMipChunkAreaWidth=512", "SingleMipChunkAreaHeight=512", "ListView=1", "Theme=1"}));
        QVERIFY(w->settings().extractAllDir.isEmpty() && w->settings().openArchiveDir.isEmpty() &&
                w->settings().createArchiveDir.isEmpty() && w->settings().dropFileDir.isEmpty());

        // A separate QSettings object reads the file back, so the check covers what reached the
        // disk and not just the window's fields.
        QSettings file(env.iniPath(), QSettings::IniFormat);
        QStringList keys = file.allKeys();
        keys.sort();
        QStringList expected{"CreateArchiveDir",
                             "CreateAssistance",
                             "DropFileDir",
                             "ExtractAllDir",
                             "Format",
                             "LZ4CompressionLevel",
                             "ListView",
                             "MaxChunkCount",
                             "OpenArchiveDir",
                             "SaveStringTable",
                             "SingleMipChunkAreaHeight",
                             "SingleMipChunkAreaWidth",
                             "Theme",
                             "Version",
                             "zlibCompressionLevel"};
        // Both lists are sorted with the same comparison, since the order in which allKeys()
        // returns keys is not what is tested. It also puts the lower-case "zlibCompressionLevel"
        // in the same place in both.
        expected.sort();
        QCOMPARE(keys, expected);
        QCOMPARE(file.value("zlibCompressionLevel").toInt(), 1);
        QCOMPARE(file.value("Theme").toInt(), 1);
        QCOMPARE(file.value("MaxChunkCount").toInt(), 4);
        // A missing key would read as an empty string too. That the key is present is shown by the
        // key list above; this line adds that its value is empty.
        QCOMPARE(file.value("ExtractAllDir").toString(), QString());
    }

    void readAndCorrected_data()
    {
        QTest::addColumn<QByteArray>("fileText");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("rewritten");

        const QStringList clean = cleanFile();
        // This is what integerSettings() returns for the clean file: the same numbers, without the
        // folders and with the field's spelling of the zlib label. It is the base that the rows
        // change for their expected result.
        const QStringList asRead{"Format=1",
                                 "Version=3",
                                 "ZlibCompressionLevel=6",
                                 "LZ4CompressionLevel=2",
                                 "CreateAssistance=0",
                                 "SaveStringTable=1",
                                 "MaxChunkCount=4",
                                 "SingleMipChunkAreaWidth=512",
                                 "SingleMipChunkAreaHeight=512",
                                 "ListView=2",
                                 "Theme=0"};
        // A row names just its differences from the clean file. "zlib 12" puts 12 into the file
        // text and 1 into the expected fields, and leaves the other entries alone, so a correction
        // that spilled over to another setting would fail the row.
        auto row = [&](const char *name, const QStringList &fileChanges, const QStringList &fieldChanges,
                       bool rewritten) {
            QTest::newRow(name) << iniText(withEntries(clean, fileChanges)) << withEntries(asRead, fieldChanges)
                                << rewritten;
        };
        row("clean file is left alone", {}, {}, false);
        // A level out of range goes back to 1 and is not clamped to the nearest valid value: 12
        // becomes 1, not 9. The next rows fix the limits, with 0 and 9 both kept.
        row("zlib 12", {"zlibCompressionLevel=12"}, {"ZlibCompressionLevel=1"}, true);
        row("zlib 9 is valid", {"zlibCompressionLevel=9"}, {"ZlibCompressionLevel=9"}, false);
        row("zlib 0 is valid", {"zlibCompressionLevel=0"}, {"ZlibCompressionLevel=0"}, false);
        row("zlib -1 counts as above", {"zlibCompressionLevel=-1"}, {"ZlibCompressionLevel=1"}, true);
        row("LZ4 3", {"LZ4CompressionLevel=3"}, {"LZ4CompressionLevel=1"}, true);
        // The fallback differs between settings. CreateAssistance falls to 0 here, while the zlib
        // level, the LZ4 level, ListView and Theme fall to 1.
        row("assistance 2", {"CreateAssistance=2"}, {"CreateAssistance=0"}, true);
        row("assistance 1", {"CreateAssistance=1"}, {"CreateAssistance=1"}, false);
        // The value stays 0 and the file is still rewritten, so a rewrite does not imply that a
        // field changed. This is why the rewritten flag is a column of its own.
        row("string table 0 rewritten every start", {"SaveStringTable=0"}, {"SaveStringTable=0"}, true);
        row("string table 5", {"SaveStringTable=5"}, {"SaveStringTable=0"}, true);
        row("MaxChunkCount 8", {"MaxChunkCount=8"}, {"MaxChunkCount=4"}, true);
        row("area width 256", {"SingleMipChunkAreaWidth=256"}, {"SingleMipChunkAreaWidth=512"}, true);
        row("area height 1024", {"SingleMipChunkAreaHeight=1024"}, {"SingleMipChunkAreaHeight=512"}, true);
        row("ListView -1", {"ListView=-1"}, {"ListView=1"}, true);
        row("ListView 3", {"ListView=3"}, {"ListView=1"}, true);
        // Text that is not a number converts to 0. As 0 is a valid list mode, nothing is corrected
        // and the file keeps the word "many".
        row("ListView not a number reads 0", {"ListView=many"}, {"ListView=0"}, false);
        row("Theme 2", {"Theme=2"}, {"Theme=1"}, true);
        row("Theme 1", {"Theme=1"}, {"Theme=1"}, false);
        row("format and version taken as read", {"Format=7", "Version=9"}, {"Format=7", "Version=9"}, false);
        row("keys in another letter case", {"FORMAT=0", "zlibcompressionlevel=3", "theme=1"},
            {"Format=0", "ZlibCompressionLevel=3", "Theme=1"}, false);

        // The file exists but has no keys, so most fields read 0 instead of taking the defaults of
        // a new file. MaxChunkCount and the two area sizes are still brought to 4 and 512, and the
        // file is written.
        QTest::newRow("empty file") << QByteArray()
                                    << QStringList{"Format=0",
                                                   "Version=0",
                                                   "ZlibCompressionLevel=0",
                                                   "LZ4CompressionLevel=0",
                                                   "CreateAssistance=0",
                                                   "SaveStringTable=0",
                                                   "MaxChunkCount=4",
                                                   "SingleMipChunkAreaWidth=512",
                                                   "SingleMipChunkAreaHeight=512",
                                                   "ListView=0",
                                                   "Theme=0"}
                                    << true;
    }
    void readAndCorrected()
    {
        QFETCH(QByteArray, fileText);
        QFETCH(QStringList, expected);
        QFETCH(bool, rewritten);
        env.writeIni(fileText);

        auto w = startWindow();
        QCOMPARE(integerSettings(*w), expected);
        // Any rewrite changes the bytes, because QSettings writes "Key=value" without the blanks
        // that iniText() put in. The comparison therefore notices a rewrite even when all values
        // are the same.
        QCOMPARE(env.iniBytes() != fileText, rewritten);
        if (!fileText.isEmpty()) {
            QCOMPARE(w->settings().extractAllDir, QStringLiteral("/data/out/"));
            QCOMPARE(w->settings().openArchiveDir, QStringLiteral("/data/in/"));
            QCOMPARE(w->settings().createArchiveDir, QStringLiteral("/data/new/"));
            QCOMPARE(w->settings().dropFileDir, QStringLiteral("/data/mods"));
        }
        if (rewritten) {
            // The rewrite stores the fields as they now stand, each key once.
            QSettings file(env.iniPath(), QSettings::IniFormat);
            // Eleven integer settings and four folders make 15. A second spelling of a key left
            // behind would raise the count.
            QCOMPARE(file.allKeys().size(), 15);
            QCOMPARE(file.value("zlibCompressionLevel").toInt(), w->settings().zlibCompressionLevel);
            QCOMPARE(file.value("MaxChunkCount").toInt(), w->settings().maxChunkCount);
            QCOMPARE(file.value("Theme").toInt(), w->settings().theme);
            QCOMPARE(file.value("SaveStringTable").toInt(), w->settings().saveStringTable);
        }
    }

    // Started from a desktop entry, in whatever folder the launcher chose,
    // Korvo keeps its settings in the user's configuration folder and
    // writes nothing where it started; a Korvo.ini in the working folder is
    // used when there is one (portable use), and the configuration folder's
    // file is left alone then.
    void settingsFileLocation()
    {
        {
            // The inner scope destroys this window before the next one starts, so the later value
            // can have come only through the file.
            auto w = startWindow();
            w->settings().dropFileDir = QStringLiteral("C:/Mods");
            w->saveSettings();
        }
        QVERIFY(QFileInfo::exists(env.configIniPath()));
        QVERIFY(!QFileInfo::exists(env.dir->filePath("Korvo.ini")));
        QCOMPARE(startWindow()->settings().dropFileDir, QStringLiteral("C:/Mods"));

        // The bytes are taken before the portable file exists, so that the last comparison can
        // show that saving there did not touch this one.
        const QByteArray configured = readWholeFile(env.configIniPath());
        env.writeIni("[General]\nTheme=0\nDropFileDir=D:/Portable\n");
        auto w = startWindow();
        QCOMPARE(w->iniPath(), QStringLiteral("Korvo.ini"));
        QCOMPARE(w->settings().dropFileDir, QStringLiteral("D:/Portable"));
        w->settings().listView = 2;
        w->saveSettings();
        QVERIFY(readWholeFile(env.dir->filePath("Korvo.ini")).contains("ListView=2"));
        QCOMPARE(readWholeFile(env.configIniPath()), configured);
    }

    void emptyFileLeavesVersionBoxWithoutEntry()
    {
        env.writeIni(QByteArray());
        auto w = startWindow();
        // The box index is the version minus one, so the 0 read from an empty file gives -1, which
        // is no selection in a combo box. Level 0 sits at the end of the two compression boxes,
        // hence 9 and 2 below.
        QCOMPARE(w->ui->comboBox_Ver->currentIndex(), -1);
        QCOMPARE(w->ui->comboBox_zlibComp->currentIndex(), 9);
        QCOMPARE(w->ui->comboBox_LZ4Comp->currentIndex(), 2);
        QVERIFY(w->ui->action_NotShown->isChecked());
        QVERIFY(w->ui->action_Theme_Windows_default->isChecked());
        QVERIFY(!w->ui->checkBox_assist->isChecked());
    }

    void zlibLevelSurvivesARestart()
    {
        {
            auto w = startWindow();
            w->on_comboBox_zlibComp_activated(4);
            // The entries start at level 1, so index 4 is level 5. The restarted window has to map
            // it back from 5 to 4.
            QCOMPARE(w->settings().zlibCompressionLevel, 5);
        }
        const QByteArray text = env.iniBytes();
        QVERIFY(text.contains("zlibCompressionLevel=5"));
        // This search is case-sensitive, so it fails if the key was also stored with a capital Z.
        QVERIFY(!text.contains("ZlibCompressionLevel"));

        auto again = startWindow();
        QCOMPARE(again->settings().zlibCompressionLevel, 5);
        QCOMPARE(again->ui->comboBox_zlibComp->currentIndex(), 4);
        QCOMPARE(env.iniBytes(), text); // nothing to correct, so not rewritten
    }

    void saveKeepsOneSpellingPerKey()
    {
        env.writeIni(iniText(withEntries(cleanFile(), {"ZlibCompressionLevel=7", "listview=0", "THEME=1"})));
        auto w = startWindow();
        QCOMPARE(w->settings().zlibCompressionLevel, 7);
        QCOMPARE(w->settings().listView, 0);
        QCOMPARE(w->settings().theme, 1);

        // The action also changes the list mode from the 0 read above to 1. The later check for 1
        // therefore shows that the save wrote the new value over the key that was spelled
        // "listview".
        w->on_action_Full_triggered(); // any save
        QSettings file(env.iniPath(), QSettings::IniFormat);
        QStringList keys = file.allKeys();
        QCOMPARE(keys.size(), 15);
        QVERIFY(keys.contains("zlibCompressionLevel"));
        QVERIFY(keys.contains("ListView"));
        QVERIFY(keys.contains("Theme"));
        QCOMPARE(file.value("zlibCompressionLevel").toInt(), 7);
        QCOMPARE(file.value("ListView").toInt(), 1);
        QCOMPARE(file.value("Theme").toInt(), 1);

        w.reset();
        auto again = startWindow();
        QCOMPARE(again->settings().zlibCompressionLevel, 7);
        QCOMPARE(again->settings().listView, 1);
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it. Without
// that its meta-object would be undefined at link time.
QTEST_MAIN(SettingsTest)
#include "test_settings.moc"

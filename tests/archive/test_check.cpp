// korvo-cli check, run as a program on fixtures built here: every rule's
// smallest failing case and its nearest passing one, for loose files, for
// archives and for the names the game loads; the statuses, the JSON and
// the text lines; and the figures that are settings (through the engine).
#include "ba2builder.h"
#include "checkcases.h"
#include "cli.h"
#include "files.h"

#include "check/pathcheck.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using FileMap = QMap<QString, QByteArray>;
// Needed for the files column of loading_data(). The alias is what makes it work: QMap<QString,
// QByteArray> holds a comma, which the preprocessor would take as the end of the macro's first
// argument.
Q_DECLARE_METATYPE(FileMap)

namespace {

// What one run of korvo-cli check gave. The rules are pulled out of the findings and sorted for
// comparing; the findings themselves keep the order in which the program wrote them, which
// loading() relies on when it reads the message of the first one.
struct Checked {
    int status = -1;
    QStringList rules; // sorted, with repeats
    QJsonArray findings;
    QString err;
};

// Runs check with --json before the given arguments and reads its standard output as one JSON
// object. Output that is no such object gives an empty list of findings and not an error, so the
// status is kept beside them.
Checked runCheck(const QStringList &args)
{
    const CliRun r = runKorvoCli(QStringList{"check", "--json"} + args);
    Checked c;
    c.status = r.exitCode;
    c.err = r.err;
    const QJsonObject doc = QJsonDocument::fromJson(r.out.toUtf8()).object();
    c.findings = doc.value("findings").toArray();
    for (const QJsonValue &f : c.findings)
        c.rules << f.toObject().value("rule").toString();
    // Sorted so that a row does not depend on the order of the findings; in return the rules a row
    // expects must be in alphabetical order, as in "junk", "sound-format". A rule found twice
    // stays in twice, as "stored-kind" does for two entries.
    c.rules.sort();
    return c;
}

bool writeFiles(const QString &folder, const FileMap &files)
{
    for (auto it = files.begin(); it != files.end(); ++it)
        if (!writeWholeFile(folder + '/' + it.key(), it.value()))
            return false;
    return true;
}

// A small archive for the naming and loading tests: one entry, a mesh or, with texture set, a DDS
// entry of one 8-byte chunk. Those tests are about names, so its contents have to raise no finding
// of their own.
QByteArray archive(uint32_t version, bool texture = false)
{
    Ba2Builder b;
    b.version = version;
    b.texture = texture;
    if (texture)
        b.addTexture("textures/a.dds", {TestChunk(QByteArray(8, '\x55'))});
    else
        b.addFile("meshes/a.nif", "mesh");
    return b.build();
}

} // namespace

class TestCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void looseRules_data();
    void looseRules();
    void archiveRules_data();
    void archiveRules();
    void loading_data();
    void loading();
    void textLines();
    void figuresAreSettings();
    void usage();
};

// Qt Test runs this before the other tests and skips them when it fails, so a missing program is
// reported once, by name, and not as a wrong status in row after row.
void TestCheck::initTestCase()
{
    QVERIFY2(QFileInfo(korvoCliPath()).isExecutable(), "korvo-cli was not built beside the tests");
}

void TestCheck::looseRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("rules");
    QTest::addColumn<int>("status");
    for (const LooseRuleCase &c : looseRuleCases())
        QTest::addRow("%s", c.row) << c.name << c.bytes << c.checkRules << c.checkStatus;
}

// The mod folder holds the one file; the finding names it below the
// folder as given.
void TestCheck::looseRules()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, rules);
    QFETCH(int, status);
    QTemporaryDir dir;
    QVERIFY(writeWholeFile(dir.path() + "/Mod/" + name, bytes));
    const Checked c = runCheck({dir.path() + "/Mod"});
    QCOMPARE(c.rules, rules);
    QCOMPARE(c.status, status);
    for (const QJsonValue &f : c.findings)
        QCOMPARE(f.toObject().value("file").toString(), dir.path() + "/Mod/" + name);
}

void TestCheck::archiveRules_data()
{
    QTest::addColumn<QString>("game");
    QTest::addColumn<Ba2Builder>("archive");
    QTest::addColumn<QStringList>("rules");
    // Version 3 packs its entry with LZ4 and the others with zlib, so the archive is sound in
    // itself and the version rows can fail on nothing but the pairing of game and version.
    const auto general = [](uint32_t version) {
        Ba2Builder b;
        b.version = version;
        b.addFile("meshes/a.nif", "mesh", version == 3 ? Codec::Lz4 : Codec::Zlib);
        return b;
    };
    // Gives 8 bytes of pixels for each face, so that only the figure under test is off: flags
    // 0x0801 with faces 1 is a cube map with 8 bytes where six faces need 48, and faces 6 supplies
    // those 48.
    const auto texture = [](uint16_t w, uint16_t h, uint16_t flags, int faces) {
        Ba2Builder b;
        b.texture = true;
        b.addTexture("textures/a.dds", {TestChunk(QByteArray(8 * faces, '\x55'))}).dimensions(w, h).flags(flags);
        return b;
    };
    QTest::addRow("fo4 v1 passes") << "fo4" << general(1) << QStringList();
    QTest::addRow("fo4 v2 refused") << "fo4" << general(2) << QStringList{"version-refused"};
    QTest::addRow("fo4 v3 refused") << "fo4" << general(3) << QStringList{"version-refused"};
    QTest::addRow("fo4 v7: old releases") << "fo4" << general(7) << QStringList{"version-mismatch"};
    QTest::addRow("fo4-v8 v8 passes") << "fo4-v8" << general(8) << QStringList();
    QTest::addRow("starfield v1") << "starfield" << general(1) << QStringList{"version-mismatch"};
    QTest::addRow("starfield v2 passes") << "starfield" << general(2) << QStringList();

    // Three entries but two findings: the sound and the .lip are compressed, which breaks
    // stored-kind once each, while the .strings entry is stored and passes.
    Ba2Builder sounds;
    sounds.addFile("sound/fx/hum.xwm", QByteArray(200, 'a'), Codec::Zlib);
    sounds.addFile("sound/voice/mod.esp/line.lip", QByteArray(200, 'b'), Codec::Zlib);
    sounds.addFile("strings/mod_en.strings", QByteArray(200, 'c'), Codec::Stored);
    QTest::addRow("compressed sound and lip") << "fo4" << sounds << QStringList{"stored-kind", "stored-kind"};
    // Both entries are named .wav, so the name cannot decide it. The first argument of waveBytes()
    // is what differs, 0x55 against 1, and one finding is expected, for the mp3 data.
    Ba2Builder waves;
    waves.addFile("sound/fx/shot.wav", waveBytes(0x55, 4000));
    waves.addFile("sound/fx/hit.wav", waveBytes(1, 4000));
    QTest::addRow("a wav entry of mp3 data") << "fo4" << waves << QStringList{"sound-format"};
    Ba2Builder junk;
    junk.addFile("meshes/thumbs.db", "x");
    junk.addFile("sound/fx/shot.mp3", "ID3");
    QTest::addRow("junk and mp3 entries") << "fo4" << junk << QStringList{"junk", "sound-format"};

    QTest::addRow("texture 4 x 4 passes") << "fo4" << texture(4, 4, 0x0800, 1) << QStringList();
    QTest::addRow("texture 2 x 2") << "fo4" << texture(2, 2, 0x0800, 1) << QStringList{"texture-block-size"};
    QTest::addRow("cube map of one face") << "fo4" << texture(4, 4, 0x0801, 1) << QStringList{"cube-faces"};
    QTest::addRow("cube map of six faces passes") << "fo4" << texture(4, 4, 0x0801, 6) << QStringList();

    // The two kinds of broken file differ in how far reading gets. Here the header and the table
    // are good and the packed bytes are no zlib stream, so one item is damaged; with the magic
    // changed, as below, the file is not taken for an archive at all.
    Ba2Builder damaged;
    damaged.addFile("meshes/a.nif", "mesh", Codec::Zlib).packedAs("not zlib at all");
    QTest::addRow("damaged item") << "fo4" << damaged << QStringList{"damaged"};
    Ba2Builder unreadable;
    unreadable.addFile("meshes/a.nif", "mesh");
    unreadable.magic = "XXXX";
    QTest::addRow("unreadable") << "fo4" << unreadable << QStringList{"unreadable"};
}

// The archive is checked by its own path, beside the plugin that loads it.
void TestCheck::archiveRules()
{
    QFETCH(QString, game);
    QFETCH(Ba2Builder, archive);
    QFETCH(QStringList, rules);
    QTemporaryDir dir;
    // The file name has to suit what the archive holds, and the plugin Mod.esp has to lie beside
    // it, or the run would add a not-loaded finding to the rules of the row.
    const QString path = dir.path() + (archive.texture ? "/Mod - Textures.ba2" : "/Mod - Main.ba2");
    QVERIFY(archive.writeTo(path));
    QVERIFY(writeWholeFile(dir.path() + "/Mod.esp", "TES4"));
    const Checked c = runCheck({"--game", game, path});
    QCOMPARE(c.rules, rules);
    for (const QJsonValue &f : c.findings) {
        QCOMPARE(f.toObject().value("file").toString(), path);
        QVERIFY(!f.toObject().value("message").toString().isEmpty());
    }
}

// The says column is a part of the first finding's message, and is empty where no finding is
// expected. Some rows are near misses of each other: Mod.ba2 is not loaded by having a plugin
// beside it, and passes in the next row, where an INI lists it as the second name after a comma.
void TestCheck::loading_data()
{
    QTest::addColumn<FileMap>("files");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("rules");
    QTest::addColumn<QString>("says");
    const QByteArray v1 = archive(1);
    const QByteArray plugin = "TES4";
    QTest::addRow("plugin beside") << FileMap{{"Mod.esp", plugin}, {"Mod - Main.ba2", v1}} << QStringList()
                                   << QStringList() << "";
    QTest::addRow("plugin of any case") << FileMap{{"MOD.ESM", plugin}, {"mod - textures.ba2", archive(1, true)}}
                                        << QStringList() << QStringList() << "";
    QTest::addRow("voices") << FileMap{{"Mod.esl", plugin}, {"Mod - Voices_de.ba2", v1}} << QStringList()
                            << QStringList() << "";
    QTest::addRow("no plugin") << FileMap{{"Mod - Main.ba2", v1}} << QStringList() << QStringList{"not-loaded"}
                               << "no plugin Mod.esp";
    QTest::addRow("another plugin") << FileMap{{"Other.esp", plugin}, {"Mod - Main.ba2", v1}} << QStringList()
                                    << QStringList{"not-loaded"} << "no plugin Mod.esp";
    QTest::addRow("a name no plugin loads") << FileMap{{"Mod.esp", plugin}, {"Mod.ba2", v1}} << QStringList()
                                            << QStringList{"not-loaded"} << "only when an INI lists it";
    QTest::addRow("listed in the INI beside")
        << FileMap{{"Mod.ba2", v1}, {"Fallout4Custom.ini", "[Archive]\r\nsResourceArchiveList2=Other.ba2, Mod.ba2\r\n"}}
        << QStringList() << QStringList() << "";
    QTest::addRow("the game's own") << FileMap{{"Fallout4 - Meshes.ba2", v1}} << QStringList() << QStringList() << "";
    QTest::addRow("a mod's ini is no loose file, desktop.ini is junk")
        << FileMap{{"Mod.ini", "[General]\n"}, {"desktop.ini", "[.ShellClassInfo]\n"}} << QStringList()
        << QStringList{"junk"} << "the desktop's own file";
    QTest::addRow("starfield numbered main") << FileMap{{"Mod.esm", plugin}, {"Mod - Main01.ba2", archive(2)}}
                                             << QStringList{"--game", "starfield"} << QStringList() << "";
    QTest::addRow("fo76: the INI line")
        << FileMap{{"Mod - Main.ba2", v1}, {"Mod - Textures.ba2", archive(1, true)}} << QStringList{"--game", "fo76"}
        << QStringList{"ini-line"}
        << "add to Fallout76Custom.ini under [Archive]: sResourceArchive2List=Mod - Main.ba2, Mod - Textures.ba2";
    QTest::addRow("fo76: listed already")
        << FileMap{{"Mod - Main.ba2", v1}, {"Fallout76Custom.ini", "[Archive]\nsResourceArchive2List=Mod - Main.ba2\n"}}
        << QStringList{"--game", "fo76"} << QStringList() << "";
    QTest::addRow("more general archives than the game loads")
        << FileMap{{"Mod.esp", plugin}, {"Mod - Main.ba2", v1}, {"Mod - Voices_en.ba2", v1}}
        << QStringList{"--max-general", "1"} << QStringList{"archive-count"} << "2 general archives";
    QTest::addRow("as many as the game loads")
        << FileMap{{"Mod.esp", plugin}, {"Mod - Main.ba2", v1}, {"Mod - Voices_en.ba2", v1}}
        << QStringList{"--max-general", "2"} << QStringList() << "";
}

// A folder (a mod folder or a Data folder) with its archives, plugins and
// INI files.
void TestCheck::loading()
{
    QFETCH(FileMap, files);
    QFETCH(QStringList, args);
    QFETCH(QStringList, rules);
    QFETCH(QString, says);
    QTemporaryDir dir;
    QVERIFY(writeFiles(dir.path() + "/Data", files));
    const Checked c = runCheck(args + QStringList{dir.path() + "/Data"});
    QCOMPARE(c.rules, rules);
    // The expected status follows from the rules: none gives 0, not-loaded alone is an error and
    // gives 1, and the other rules used in these rows (junk, ini-line, archive-count) give 4.
    QCOMPARE(c.status, rules.isEmpty() ? 0 : rules == QStringList{"not-loaded"} ? 1 : 4);
    if (!says.isEmpty())
        QVERIFY2(c.findings[0].toObject().value("message").toString().contains(says),
                 qPrintable(c.findings[0].toObject().value("message").toString()));
}

// The text form: errors first, a line each with its level, file, entry and
// rule, then the count; an INI given with --ini counts as the game's.
void TestCheck::textLines()
{
    QTemporaryDir dir;
    Ba2Builder b;
    b.addFile("meshes/a.nif.bak", "x");
    QVERIFY(b.writeTo(dir.path() + "/Mod.ba2"));
    // The name is not one that check looks for, so the first run still reports Mod.ba2 as not
    // loaded though this file lists it. The second run names it with --ini, and the error goes.
    const QString ini = dir.path() + "/elsewhere.ini";
    QVERIFY(writeWholeFile(ini, "sResourceArchiveList2=Mod.ba2\n"));
    QVERIFY(writeWholeFile(dir.path() + "/sound/a.flac", "fLaC"));
    CliRun r = runKorvoCli({"check", dir.path()});
    QCOMPARE(r.exitCode, 1);
    const QString d = dir.path();
    QCOMPARE(r.out.split('\n'),
             QStringList({"error: " + d +
                              "/Mod.ba2: Fallout 4 loads it only when an INI lists it: its name is not "
                              "\"P - Main.ba2\", \"P - Textures.ba2\" or \"P - Voices_xx.ba2\" of a plugin "
                              "P [not-loaded]",
                          "error: " + d +
                              "/sound/a.flac: the game plays no .flac sound: use .wav (PCM), .xwm or .fuz "
                              "[sound-format]",
                          "warning: " + d +
                              "/Mod.ba2: meshes/a.nif.bak: a backup or temporary file: it should not "
                              "ship [junk]",
                          "2 errors, 1 warning", ""}));
    QCOMPARE(r.err, QString());
    // -q drops the line with the counts. Given the archive alone, the run does not see a.flac, and
    // the INI settles the not-loaded error, so a single warning is left and the status is 4.
    r = runKorvoCli({"check", "-q", "--ini", ini, d + "/Mod.ba2"});
    QCOMPARE(r.exitCode, 4);
    QCOMPARE(r.out, "warning: " + d +
                        "/Mod.ba2: meshes/a.nif.bak: a backup or temporary file: it should not ship "
                        "[junk]\n");
    r = runKorvoCli({"check", d + "/missing.ba2"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.out.contains("[unreadable]"), qPrintable(r.out));
}

// The archive size and counts are GameLimits, which a caller may set.
void TestCheck::figuresAreSettings()
{
    QTemporaryDir dir;
    QVERIFY(writeWholeFile(dir.path() + "/Mod.esp", "TES4"));
    QVERIFY(writeWholeFile(dir.path() + "/Mod - Main.ba2", archive(1)));
    CheckOptions options;
    QCOMPARE(int(checkPaths({dir.path()}, options).findings.size()), 0);
    // 16 bytes is less than the header of an archive, so the same folder that passed with the
    // default limits now breaks archive-size, as a warning.
    options.limits.archiveBytes = 16;
    const CheckReport report = checkPaths({dir.path()}, options);
    QCOMPARE(int(report.findings.size()), 1);
    QCOMPARE(QLatin1String(report.findings[0].rule), QLatin1String("archive-size"));
    QCOMPARE(report.findings[0].level, FindingLevel::Warning);
}

void TestCheck::usage()
{
    CliRun r = runKorvoCli({"check"});
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains("no path given"));
    r = runKorvoCli({"check", "--game", "skyrim", "."});
    QCOMPARE(r.exitCode, 2);
    r = runKorvoCli({"check", "--help"});
    QCOMPARE(r.exitCode, 0);
    // Taken from checkRules(), so a rule added to the engine without a mention in the help text
    // fails here.
    for (const CheckRule &rule : checkRules())
        QVERIFY2(r.out.contains(QLatin1String(rule.id)), rule.id);
}

QTEST_GUILESS_MAIN(TestCheck)
#include "test_check.moc"

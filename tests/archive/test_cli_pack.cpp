// korvo-cli pack, run as a program: the archives and the summary on
// stdout, --dry-run's plan and nothing written, a folder that cannot be
// packed named file by file, and the command-line errors.
#include "checkcases.h"
#include "cli.h"
#include "files.h"
#include "modfolder.h"
#include "patterns.h"
#include "pluginfields.h"
#include "read/ba2archive.h"
#include "write/lightplugin.h"
#include "write/packplan.h"
#include "write/packreport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestCliPack : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void packs();
    void dryRunWritesNothing();
    void folderThatCannotBePacked();
    void outputFolderIsMade();
    void dryRunAndRunSayTheSame();
    void checksFirst_data();
    void checksFirst();
    void plugins_data();
    void plugins();
    void lightPluginFields();
    void usageErrors_data();
    void usageErrors();
    void outputNotAFileRefused();
    void workFilesNeverPacked();
};

void TestCliPack::initTestCase()
{
    // A failed check in initTestCase makes Qt Test skip the other functions, so a missing program
    // gives this one message.
    QVERIFY2(QFileInfo(korvoCliPath()).isExecutable(), "korvo-cli was not built beside the tests");
}

void TestCliPack::packs()
{
    QTemporaryDir dir;
    const ModFixture mod = writeModFixture(dir.path() + "/MyMod", false);
    const QString out = dir.path() + "/out";
    QVERIFY(QDir().mkpath(out));
    // No --name is given, so the archives take their names from the folder, MyMod.
    const CliRun r = runKorvoCli({"pack", "--game=starfield", "-o", out, mod.folder});
    QCOMPARE(r.exitCode, 0);
    // No progress: stderr is no terminal here.
    QCOMPARE(r.err, QString());
    const QStringList lines = r.out.trimmed().split('\n');
    // The headline, one line for each of the two archives, and the files left out; trimmed() has
    // removed the last newline, which would count as a fifth line.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QString("Pack for Game: Complete."));
    // The expected size comes from the file on disk, and the English locale groups it with commas
    // whatever the machine's own locale is.
    const qint64 mainSize = QFileInfo(out + "/MyMod - Main.ba2").size();
    QVERIFY2(lines[1].startsWith(QString::asprintf("MyMod - Main.ba2: 14 files, ")), qPrintable(lines[1]));
    QVERIFY(lines[1].contains(QLocale(QLocale::English).toString(mainSize) + " bytes"));
    QVERIFY2(lines[2].startsWith("MyMod - Textures.ba2: 3 files, "), qPrintable(lines[2]));
    QCOMPARE(lines[3], QString("Left out: 6 files (1 plugin, 1 archive, 1 script source, 3 desktop files)"));
    Ba2Archive main;
    QVERIFY(main.readArchive(out + "/MyMod - Main.ba2", ProgressHooks()));
    // One Starfield run writes two header versions: 2 for the general archive and 3 for the
    // texture archive.
    QCOMPARE(main.version, 2u);
    Ba2Archive textures;
    QVERIFY(textures.readArchive(out + "/MyMod - Textures.ba2", ProgressHooks()));
    QCOMPARE(textures.version, 3u);
    QVERIFY(textures.isTexture);
}

// The plan as the engine words it, every file named with -v; nothing in
// the folder changes.
void TestCliPack::dryRunWritesNothing()
{
    QTemporaryDir dir;
    const ModFixture mod = writeModFixture(dir.path() + "/MyMod", false);
    // The plugin the archives are named after, so that the game loads them.
    QVERIFY(writeWholeFile(mod.folder + "/Chairs.esp", "TES4"));
    const QStringList before = filesBelow(mod.folder);
    const CliRun r = runKorvoCli({"pack", "-n", "-v", "--name", "Chairs", mod.folder});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    PackRequest request;
    request.modFolder = mod.folder;
    request.name = "Chairs";
    const PackPlan plan = planPack(request, Crc32Table());
    QCOMPARE(r.out, describePackPlan(plan, true).join('\n') + '\n');
    QVERIFY(r.out.contains("  left out: MyMod.esp (plugin)\n"));
    QVERIFY(r.out.contains("    sound/fx/mymod/hit.wav\n"));
    QCOMPARE(filesBelow(mod.folder), before);
}

// Each file in the way on a line of its own, and nothing written; leaving
// the stray file out with --exclude lets the pack go ahead and counts it.
void TestCliPack::folderThatCannotBePacked()
{
    QTemporaryDir dir;
    const ModFixture mod = writeModFixture(dir.path() + "/MyMod", true);
    // The name ends in .dds but the content is no texture, which gives a second reason for refusal
    // beside that of mod.stray.
    QVERIFY(writeWholeFile(mod.folder + "/Textures/MyMod/Bad.dds", "not a texture"));
    const QStringList before = filesBelow(mod.folder);
    CliRun r = runKorvoCli({"pack", mod.folder});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QString());
    const QStringList err = r.err.trimmed().split('\n');
    // Two refused files and the closing line.
    QCOMPARE(err.size(), 3);
    QVERIFY2(err[0].startsWith("korvo-cli: " + mod.stray + ": not a DDS texture"), qPrintable(err[0]));
    QVERIFY2(err[1].startsWith("korvo-cli: Textures/MyMod/Bad.dds: cannot go into a texture archive: "),
             qPrintable(err[1]));
    QCOMPARE(err[2], QString("korvo-cli: nothing written"));
    QCOMPARE(filesBelow(mod.folder), before);

    r = runKorvoCli({"pack", "--exclude", "textures/*.txt", "--exclude=*/bad.dds", mod.folder});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.endsWith("Left out: 8 files (1 plugin, 1 archive, 1 script source, 3 desktop files, 2 excluded)\n"),
             qPrintable(r.out));
    QVERIFY(QFileInfo::exists(mod.folder + "/MyMod - Main.ba2"));
}

// -o makes a missing output folder with the folders above it, as extract
// does; a dry run makes nothing, and a file in the way is named.
void TestCliPack::outputFolderIsMade()
{
    QTemporaryDir dir;
    const ModFixture mod = writeModFixture(dir.path() + "/MyMod", false);
    const QString out = dir.path() + "/new/archives";
    CliRun r = runKorvoCli({"pack", "-n", "-o", out, mod.folder});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.startsWith(QStringLiteral("Pack \"MyMod\" for Fallout 4 into %1\n").arg(out)), qPrintable(r.out));
    QVERIFY(!QFileInfo::exists(dir.path() + "/new"));
    r = runKorvoCli({"pack", "-q", "-o", out, mod.folder});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    QCOMPARE(entriesIn(out), (QStringList{"MyMod - Main.ba2", "MyMod - Textures.ba2"}));

    QVERIFY(writeWholeFile(dir.path() + "/file", "x"));
    r = runKorvoCli({"pack", "-o", dir.path() + "/file", mod.folder});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(
        r.err.startsWith(QStringLiteral("korvo-cli: %1/file: the output folder is not a folder\n").arg(dir.path())),
        qPrintable(r.err));
    r = runKorvoCli({"pack", "-o", dir.path() + "/file/below", mod.folder});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith("korvo-cli: cannot make the output folder " + dir.path() + "/file/below: "),
             qPrintable(r.err));
}

// The plan and the run count the files stored by their kind alike (a copy
// of another is one of them as well), and say whose bytes they give: the
// files' in the plan, the archive's after it.
void TestCliPack::dryRunAndRunSayTheSame()
{
    QTemporaryDir dir;
    const QByteArray sound = waveBytes(1, 5000); // PCM, which the check lets through
    QVERIFY(writeWholeFile(dir.path() + "/Mod/sound/a.wav", sound));
    QVERIFY(writeWholeFile(dir.path() + "/Mod/sound/b.wav", sound));
    QVERIFY(writeWholeFile(dir.path() + "/Mod/sound/c.fuz", patternBytes(3000, 4, true)));
    QVERIFY(writeWholeFile(dir.path() + "/Mod/meshes/d.nif", patternBytes(7000, 5, true)));
    const CliRun plan = runKorvoCli({"pack", "-n", dir.path() + "/Mod"});
    QCOMPARE(plan.exitCode, 0);
    const QString planned = plan.out.split('\n').value(1);
    QCOMPARE(planned, QStringLiteral("  Mod - Main.ba2: general, version 1, zlib, 4 files, 20,000 bytes in the files; "
                                     "3 stored by their kind"));
    const CliRun run = runKorvoCli({"pack", dir.path() + "/Mod"});
    QCOMPARE(run.exitCode, 0);
    const QString written = run.out.split('\n').value(1);
    const qint64 size = QFileInfo(dir.path() + "/Mod/Mod - Main.ba2").size();
    QCOMPARE(written, QStringLiteral("Mod - Main.ba2: 4 files, %1 bytes in the archive; 1 file shares data with "
                                     "another; 3 stored by their kind")
                          .arg(QLocale(QLocale::English).toString(size)));
}

void TestCliPack::checksFirst_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("rules");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("planRefuses");
    for (const LooseRuleCase &c : looseRuleCases())
        QTest::addRow("%s", c.row) << c.name << c.bytes << c.packRules
                                   << (c.planRefuses || (!c.packRules.isEmpty() && c.checkStatus == 1))
                                   << c.planRefuses;
}

// The rules of check, run by pack before it writes: an error refuses with
// its finding and nothing is written, unless --force; a warning is printed
// and the pack goes on.
void TestCliPack::checksFirst()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, rules);
    QFETCH(bool, refused);
    QFETCH(bool, planRefuses);
    QTemporaryDir dir;
    const QString mod = dir.path() + "/Mod";
    QVERIFY(writeWholeFile(mod + "/Mod.esp", "TES4"));
    QVERIFY(writeWholeFile(mod + "/meshes/keep.nif", "nif"));
    QVERIFY(writeWholeFile(mod + "/" + name, bytes));
    const QString out = dir.path() + "/out";
    QVERIFY(QDir().mkpath(out));
    CliRun r = runKorvoCli({"pack", "-o", out, mod});
    QCOMPARE(r.exitCode, refused ? 1 : 0);
    for (const QString &rule : rules)
        QVERIFY2(r.err.contains("[" + rule + "]\n"), qPrintable(r.err));
    if (rules.isEmpty() && !refused)
        QCOMPARE(r.err, QString());
    QCOMPARE(entriesIn(out).isEmpty(), refused);
    if (!refused)
        return;
    QVERIFY2(r.err.endsWith("nothing written\n") || r.err.contains("nothing written: "), qPrintable(r.err));
    r = runKorvoCli({"pack", "--force", "-o", out, mod});
    QCOMPARE(r.exitCode, planRefuses ? 1 : 0);
    QCOMPARE(entriesIn(out).isEmpty(), planRefuses);
    if (!planRefuses)
        QVERIFY2(r.err.contains("packing anyway (--force)"), qPrintable(r.err));
}

void TestCliPack::plugins_data()
{
    QTest::addColumn<QStringList>("plugins");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("written"); // in the output folder
    QTest::addColumn<QString>("err"); // in stderr; "" for an empty one
    QTest::addColumn<QString>("out"); // in stdout
    QTest::addRow("one plugin") << QStringList{"Mod.esp"} << QStringList() << 0 << QStringList{"Mod - Main.ba2"}
                                << "" << "";
    QTest::addRow("no plugin: a warning")
        << QStringList() << QStringList() << 0 << QStringList{"Folder - Main.ba2"}
        << "korvo-cli: warning: no plugin Folder.esp, Folder.esm or Folder.esl in the folder: the game will not load "
           "these archives"
        << "";
    QTest::addRow("two plugins: refused") << QStringList{"A.esp", "B.esm"} << QStringList() << 1 << QStringList()
                                          << "2 plugins in the folder (A.esp, B.esm)" << "";
    QTest::addRow("two plugins, --plugin says which")
        << QStringList{"A.esp", "B.esm"} << QStringList{"--plugin", "B.esm"} << 0 << QStringList{"B - Main.ba2"}
        << "" << "";
    QTest::addRow("--plugin with no plugin there")
        << QStringList() << QStringList{"--plugin", "Named"} << 0 << QStringList{"Named - Main.ba2"}
        << "no plugin Named.esp" << "";
    QTest::addRow("--light-plugin") << QStringList() << QStringList{"--light-plugin"} << 0
                                    << QStringList{"Folder - Main.ba2", "Folder.esp"} << ""
                                    << "Folder.esp: light plugin written";
    QTest::addRow("--light-plugin for starfield")
        << QStringList() << QStringList{"--light-plugin", "--game", "starfield"} << 2 << QStringList()
        << "--light-plugin: a light plugin is written for Fallout 4 only" << "";
    QTest::addRow("--light-plugin for fo76")
        << QStringList() << QStringList{"--game", "fo76", "--light-plugin"} << 2 << QStringList()
        << "Fallout 76 loads no plugins" << "";
    QTest::addRow("fo76: the INI line")
        << QStringList() << QStringList{"--game", "fo76"} << 0 << QStringList{"Folder - Main.ba2"} << ""
        << "Fallout 76 loads these archives only when Fallout76Custom.ini lists them; add under [Archive]:\n"
           "sResourceArchive2List=Folder - Main.ba2\n";
}

// Which plugin names the archives, the warning when none does, the light
// plugin written beside them, and Fallout 76's INI line.
void TestCliPack::plugins()
{
    QFETCH(QStringList, plugins);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QStringList, written);
    QFETCH(QString, err);
    QFETCH(QString, out);
    QTemporaryDir dir;
    const QString mod = dir.path() + "/Folder";
    QVERIFY(writeWholeFile(mod + "/meshes/a.nif", "nif"));
    for (const QString &p : plugins)
        QVERIFY(writeWholeFile(mod + "/" + p, "TES4"));
    const QString outDir = dir.path() + "/out";
    QVERIFY(QDir().mkpath(outDir));
    const CliRun r = runKorvoCli(QStringList{"pack", "-o", outDir} + args + QStringList{mod});
    QCOMPARE(r.exitCode, status);
    QCOMPARE(entriesIn(outDir), written);
    if (err.isEmpty())
        QCOMPARE(r.err, QString());
    else
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
    QVERIFY2(r.out.contains(out), qPrintable(r.out));
}

// The light plugin's bytes, read back field by field from the file the
// pack wrote; one that is there already is never written over.
void TestCliPack::lightPluginFields()
{
    QTemporaryDir dir;
    const QString mod = dir.path() + "/Armour";
    QVERIFY(writeWholeFile(mod + "/meshes/a.nif", "nif"));
    CliRun r = runKorvoCli({"pack", "--light-plugin", mod});
    QCOMPARE(r.exitCode, 0);
    const PluginFields f = readPluginFields(readWholeFile(mod + "/Armour.esp"));
    QVERIFY(f.complete);
    QCOMPARE(f.type, QByteArray("TES4"));
    QCOMPARE(f.flags, 0x200u);
    QCOMPARE(f.formVersion, uint16_t(131));
    QCOMPARE(f.subrecords.size(), 5);
    QCOMPARE(f.subrecords[0].first + f.subrecords[1].first + f.subrecords[2].first + f.subrecords[3].first +
                 f.subrecords[4].first,
             QByteArray("HEDRCNAMMASTDATAINTV"));
    QCOMPARE(f.subrecords[2].second, QByteArray("Fallout4.esm", 13));

    // Now the folder holds Armour.esp: the archives load with it, and a
    // second light plugin is refused, the first left as it is.
    const QByteArray first = readWholeFile(mod + "/Armour.esp");
    r = runKorvoCli({"pack", "--light-plugin", mod});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("is in the folder already"), qPrintable(r.err));
    QCOMPARE(readWholeFile(mod + "/Armour.esp"), first);
    const QString outDir = dir.path() + "/out";
    QVERIFY(writeWholeFile(outDir + "/Other.esp", "mine"));
    r = runKorvoCli({"pack", "--light-plugin", "--plugin", "Other", "-o", outDir, mod});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("Other.esp: is in the output folder already"), qPrintable(r.err));
    QCOMPARE(entriesIn(outDir), QStringList{"Other.esp"});
    QCOMPARE(readWholeFile(outDir + "/Other.esp"), QByteArray("mine"));
}

void TestCliPack::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::addRow("unknown game") << QStringList{"--game", "fo5", "MOD"} << "invalid value 'fo5' for --game";
    QTest::addRow("no folder") << QStringList{} << "no mod folder given";
    QTest::addRow("two folders") << QStringList{"MOD", "MOD"} << "one mod folder at a time";
    QTest::addRow("a name with a folder") << QStringList{"--name", "a/b", "MOD"} << "cannot name archives";
    QTest::addRow("a bad pattern") << QStringList{"--include", "[z-a]", "MOD"} << "[z-a]";
    QTest::addRow("no threads") << QStringList{"-j", "0", "MOD"} << "invalid value '0' for -j";
    QTest::addRow("unknown option") << QStringList{"--share", "MOD"} << "unknown option --share";
}

void TestCliPack::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // MOD exists and holds a file, so a missing folder cannot be the cause of the error. The rows
    // name it relative to the working directory passed below.
    QVERIFY(writeWholeFile(dir.path() + "/MOD/meshes/a.nif", "nif"));
    const CliRun r = runKorvoCli(QStringList{"pack"} + args, dir.path());
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.startsWith("korvo-cli: ") && r.err.contains(message), qPrintable(r.err));
    QCOMPARE(r.out, QString());
    // An archive written by mistake would show up here next to meshes.
    QCOMPARE(entriesIn(dir.path() + "/MOD"), QStringList{"meshes"});
}

// An archive's name taken by a pipe in the output folder: the pack is
// refused with the reason before it writes anything, and the pipe stays.
void TestCliPack::outputNotAFileRefused()
{
#if defined(Q_OS_WIN)
    QSKIP("Windows has no named pipes in a folder");
#else
    QTemporaryDir dir;
    const ModFixture mod = writeModFixture(dir.path() + "/MyMod", false);
    const QString out = dir.path() + "/out";
    QVERIFY(QDir().mkpath(out));
    const QString pipe = out + "/MyMod - Textures.ba2";
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0644) == 0);
    const CliRun r = runKorvoCli({"pack", "-o", out, mod.folder});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("Reason: the archive must be a regular file, not a pipe or a device [not-a-file]\n"),
             qPrintable(r.err));
    QVERIFY2(r.err.contains("Nothing was written."), qPrintable(r.err));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(pipe).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
    QCOMPARE(entriesIn(out), QStringList{"MyMod - Textures.ba2"});
#endif
}

// What stopped packs, saves and extractions left in the mod folder is
// neither packed nor counted as left out, and the staging folder goes.
void TestCliPack::workFilesNeverPacked()
{
    QTemporaryDir dir;
    const ModFixture mod = writeModFixture(dir.path() + "/MyMod", false);
    QVERIFY(writeWholeFile(mod.folder + "/.korvo-pack-aB3xY9/MyMod - Main.ba2", "a stopped pack's archive"));
    QVERIFY(writeWholeFile(mod.folder + "/.korvo-pack-aB3xY9/.korvo-save-0123456789abcdef01234567.tmp", "part"));
    QVERIFY(writeWholeFile(mod.folder + "/Meshes/.korvo-save-0123456789abcdef01234567.tmp", "part"));
    QVERIFY(writeWholeFile(mod.folder + "/.korvo-extract-0123456789abcdef.tmp", "part"));
    const CliRun r = runKorvoCli({"pack", "-v", mod.folder});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(!r.out.contains(".korvo-"), qPrintable(r.out));
    QVERIFY2(r.out.endsWith("Left out: 6 files (1 plugin, 1 archive, 1 script source, 3 desktop files)\n"),
             qPrintable(r.out));
    Ba2Archive main;
    QVERIFY(main.readArchive(mod.folder + "/MyMod - Main.ba2", ProgressHooks()));
    QCOMPARE(int(main.fileCount), mod.main.size());
    QVERIFY(!QFileInfo::exists(mod.folder + "/.korvo-pack-aB3xY9"));
}

QTEST_GUILESS_MAIN(TestCliPack)
#include "test_cli_pack.moc"

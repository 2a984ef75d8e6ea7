// korvo-cli pack, run as a program: the archives and the summary on
// stdout, --dry-run's plan and nothing written, a folder that cannot be
// packed named file by file, and the command-line errors.
#include "cli.h"
#include "files.h"
#include "modfolder.h"
#include "read/ba2archive.h"
#include "write/packplan.h"
#include "write/packreport.h"

#include <QTemporaryDir>
#include <QtTest>

// Each test builds a fresh mod folder in its own temporary directory, runs the program on it as a
// child process, and then checks the exit status, both output streams and what is on disk. The
// tests share no state and can run in any order after initTestCase. A finished pack is read back
// with the engine's own reader, and the dry run is compared with a plan made in this process.
// Status 0 stands for success, 1 for a folder that is refused and 2 for a command line that is
// refused.
class TestCliPack : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void packs();
    void dryRunWritesNothing();
    void folderThatCannotBePacked();
    void usageErrors_data();
    void usageErrors();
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
    // Without -o the archives would land in the mod folder itself, so comparing its file list
    // before and after would show them.
    const QStringList before = filesBelow(mod.folder);
    const CliRun r = runKorvoCli({"pack", "-n", "-v", "--name", "Chairs", mod.folder});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    // This request has to say the same as the command line above. Fields not set here keep their
    // defaults, as options not given do in the program.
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

QTEST_GUILESS_MAIN(TestCliPack)
#include "test_cli_pack.moc"

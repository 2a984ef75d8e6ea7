// Planning a pack: where each file of a mod folder goes, what is left out
// and why, the archives' names, and the problems that stop a pack before
// anything is written.
#include "ddsbuilder.h"
#include "files.h"
#include "modfolder.h"
#include "patterns.h"
#include "write/packplan.h"
#include "write/packreport.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The names go in as keys with empty values, so the result can be set beside the fixture's own
// name-to-bytes maps. The map sorts its keys and folds equal ones together, so the records' order
// is lost here; fixture() checks the order separately.
QMap<QByteArray, QByteArray> namesOf(const PackedArchive &a)
{
    QMap<QByteArray, QByteArray> names;
    for (const PathRecord &rec : a.records)
        names.insert(rec.archiveName(), QByteArray());
    return names;
}

// QMap gives its keys in ascending order, so two lists from here compare equal exactly when the
// sets of names are equal, whatever the values hold.
QList<QByteArray> keysOf(const QMap<QByteArray, QByteArray> &m)
{
    return m.keys();
}

// The keys keep the spelling of the mod folder, such as "Strings/MyMod_en.strings", while the
// names from namesOf() are in lower case. The values are the words the report prints, so the tests
// pin that wording as well as the kind.
QMap<QString, QString> leftOutOf(const PackPlan &plan)
{
    QMap<QString, QString> out;
    for (const LeftOutFile &f : plan.leftOut)
        out.insert(f.name, leftOutKindName(f.kind));
    return out;
}

// No output folder is set, so the plan falls back to the mod folder itself. An empty name leaves
// planPack to derive one from a plugin or from the folder.
PackPlan planFor(const QString &folder, Game game = Game::Fallout4, const QString &name = QString())
{
    PackRequest request;
    request.modFolder = folder;
    request.game = game;
    request.name = name;
    return planPack(request, Crc32Table());
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name and "_data" at its end. The
// slots that need files build their own temporary folder, so none depends on another having run.
// They stop at the plan: writePack is not called here.
class TestPackPlan : public QObject {
    Q_OBJECT
private slots:
    void places_data();
    void places();
    void fixture();
    void strayTextureFileStopsThePack();
    void problems_data();
    void problems();
    void defaultName_data();
    void defaultName();
    void plugins_data();
    void plugins();
    void patterns();
    void hiddenFilesArePacked();
    void planInWords();
    void cancel();
};

// The names are given in lower case, as archive names are. An empty kind means the file is not
// left out, and places() then skips the check of the kind.
void TestPackPlan::places_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("kind");
    // The places are held as int, so the data table needs no registration of the enum with Qt's
    // meta types.
    const int tex = int(PackPlace::Textures), main = int(PackPlace::Main), out = int(PackPlace::LeftOut),
              stray = int(PackPlace::NotATexture);
    QTest::addRow("texture") << QByteArray("textures/a/b.dds") << tex << "";
    QTest::addRow("DDS outside textures/") << QByteArray("interface/b.dds") << main << "";
    // The folder must match up to its slash: a test for the bare prefix "textures" would send this
    // file and textures.dds to the texture archive.
    QTest::addRow("a folder named like textures") << QByteArray("texturesx/b.dds") << main << "";
    QTest::addRow("a file named like the folder") << QByteArray("textures.dds") << main << "";
    // A stray file is a place of its own, apart from LeftOut, because it stops the pack instead of
    // being dropped with a note.
    QTest::addRow("text under textures/") << QByteArray("textures/readme.txt") << stray << "";
    QTest::addRow("almost DDS") << QByteArray("textures/a.ddsx") << stray << "";
    QTest::addRow("mesh") << QByteArray("meshes/a.nif") << main << "";
    QTest::addRow("compiled script") << QByteArray("scripts/a.pex") << main << "";
    QTest::addRow("esp") << QByteArray("mymod.esp") << out << "plugin";
    QTest::addRow("esm") << QByteArray("master.esm") << out << "plugin";
    QTest::addRow("esl") << QByteArray("light.esl") << out << "plugin";
    // The extension counts only at the end of the whole name. Here ".esp" belongs to a folder and
    // the file itself is a .fuz, so it is packed.
    QTest::addRow("voice folder named like a plugin")
        << QByteArray("sound/voice/mymod.esp/a/line.fuz") << main << "";
    QTest::addRow("archive") << QByteArray("old - main.ba2") << out << "archive";
    QTest::addRow("script source") << QByteArray("scripts/source/user/a.psc") << out << "script source";
    // The desktop files have to be recognised before the check for strays; otherwise a thumbs.db
    // among the textures would stop the pack.
    QTest::addRow("Thumbs.db among textures") << QByteArray("textures/thumbs.db") << out << "desktop file";
    QTest::addRow("desktop.ini") << QByteArray("desktop.ini") << out << "desktop file";
    QTest::addRow(".DS_Store") << QByteArray("meshes/.ds_store") << out << "desktop file";
    // Desktop files are matched by their whole file name, not by how it ends.
    QTest::addRow("a name ending like Thumbs.db") << QByteArray("meshes/mythumbs.db") << main << "";
}

void TestPackPlan::places()
{
    QFETCH(QByteArray, name);
    QFETCH(int, place);
    QFETCH(QString, kind);
    // Starts as a kind that no row expects, so a call that forgets to set it fails in the rows
    // that name a kind.
    LeftOutKind k = LeftOutKind::Excluded;
    QCOMPARE(int(packPlaceFor(name, &k)), place);
    if (!kind.isEmpty())
        QCOMPARE(leftOutKindName(k), kind);
}

// The whole fixture: every file in its archive under its name relative to
// the folder, the left-out ones with their kinds, and the plugin's name.
void TestPackPlan::fixture()
{
    QTemporaryDir dir;
    // With false the fixture holds no stray file under its textures folder; with true it adds the
    // one that stops a plan.
    const ModFixture mod = writeModFixture(dir.path(), false);
    // The two games differ in archive versions and compression, but the sorting of files into
    // archives must come out the same.
    for (Game game : {Game::Fallout4, Game::Starfield}) {
        const PackPlan plan = planFor(mod.folder, game);
        QVERIFY2(plan.writable(), qPrintable(problemLines(plan).join('\n')));
        QCOMPARE(plan.name, QString("MyMod"));
        QCOMPARE(plan.outDir, QDir::cleanPath(mod.folder));
        QCOMPARE(int(plan.archives.size()), 2);
        // The general archive comes first and the texture archive second; the other tests rely on
        // this order when they index plan.archives.
        const PackedArchive &main = plan.archives[0];
        const PackedArchive &textures = plan.archives[1];
        QCOMPARE(main.fileName, QString("MyMod - Main.ba2"));
        QCOMPARE(main.path, plan.outDir + "/MyMod - Main.ba2");
        QCOMPARE(textures.fileName, QString("MyMod - Textures.ba2"));
        QVERIFY(!main.settings.texture);
        QVERIFY(textures.settings.texture);
        QCOMPARE(keysOf(namesOf(main)), mod.main.keys());
        QCOMPARE(keysOf(namesOf(textures)), mod.textures.keys());
        // The whole maps are compared, so a file left out without need fails as surely as one that
        // was packed by mistake.
        QCOMPARE(leftOutOf(plan), mod.leftOut);
        // The plan counts the sizes of the sources, before compression or sharing, so the two
        // equal meshes of the fixture both count in full.
        uint64_t bytes = 0;
        for (const QByteArray &b : mod.main)
            bytes += uint64_t(b.size());
        QCOMPARE(main.bytes, bytes);
        // In archive order: a folder's files before its sub-folders'.
        std::vector<PathRecord> sorted = textures.records;
        // Sorting a copy must change nothing: each name has to stand at the same index in the
        // plan's own records.
        sortPathRecords(sorted);
        for (size_t i = 0; i < sorted.size(); ++i)
            QCOMPARE(textures.records[i].archiveName(), sorted[i].archiveName());
    }
}

void TestPackPlan::strayTextureFileStopsThePack()
{
    QTemporaryDir dir;
    const ModFixture mod = writeModFixture(dir.path(), true);
    const PackPlan plan = planFor(mod.folder);
    QVERIFY(!plan.writable());
    // One stray file gives one problem, which names that file so the user can find it.
    QCOMPARE(int(plan.problems.size()), 1);
    QCOMPARE(plan.problems[0].file, mod.stray);
    QVERIFY2(plan.problems[0].reason.contains("not a DDS texture"), qPrintable(plan.problems[0].reason));
}

// Each row makes one fault. An empty problemFile means that the problem belongs to the pack as a
// whole, such as a bad name, and not to a single file.
void TestPackPlan::problems_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("problemFile");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("withMesh"); // a file that packs well beside it
    // Pattern bytes will do for a mesh, since planning accepts them for a general archive; only
    // the textures here need a real header.
    const QByteArray nif = patternBytes(100, 1);
    QTest::addRow("not a DDS file") << "textures/a.dds" << QByteArray("plain text") << ""
                                    << "textures/a.dds"
                                    << "cannot go into a texture archive" << true;
    // The header is well formed, but its pixel format is one that a texture archive has no place
    // for.
    QTest::addRow("a format the archive cannot hold")
        << "textures/a.dds" << DdsBuilder().fourCC("DXT2").data(patternBytes(16, 2)).build() << ""
        << "textures/a.dds"
        << "cannot go into a texture archive" << true;
    // A 64x64 image halves down to 1x1 in 7 levels. Even at half a byte a pixel its first level
    // takes 64 * 64 / 2 = 2048 bytes, so 100 bytes cannot hold what the header promises.
    QTest::addRow("a texture cut short") << "textures/a.dds"
                                         << DdsBuilder().size(64, 64).mips(7).data(patternBytes(100, 3)).build()
                                         << ""
                                         << "textures/a.dds"
                                         << "cannot go into a texture archive" << true;
    // The name becomes part of a file name, so a separator in it would point the archive into
    // another folder.
    QTest::addRow("a name with a folder in it") << "meshes/a.nif" << nif << "a/b"
                                                << ""
                                                << "folder separator" << true;
    // The colon is refused on every system the test runs on, not only on Windows, so that the
    // archives can be carried there.
    QTest::addRow("a name Windows cannot hold") << "meshes/a.nif" << nif << "a:b"
                                                << ""
                                                << "cannot hold" << true;
    // withMesh is false here, because a mesh beside the plugin would give the pack something to
    // hold and the problem would not arise.
    QTest::addRow("only left-out files") << "mymod.esp" << nif << ""
                                         << ""
                                         << "no file to pack" << false;
}

void TestPackPlan::problems()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, problemFile);
    QFETCH(QString, reason);
    QFETCH(bool, withMesh);
    QTemporaryDir dir;
    QVERIFY(writeWholeFile(dir.path() + "/mod/" + file, bytes));
    // The good mesh keeps the plan from also being empty, so the one problem counted below is the
    // one the row is about.
    if (withMesh)
        QVERIFY(writeWholeFile(dir.path() + "/mod/meshes/ok.nif", patternBytes(50, 9)));
    const PackPlan plan = planFor(dir.path() + "/mod", Game::Fallout4, name);
    QVERIFY(!plan.writable());
    // These folders mostly hold no plugin. What the plan says about that goes into plan.warnings,
    // so it does not raise this count.
    QCOMPARE(int(plan.problems.size()), 1);
    QCOMPARE(plan.problems[0].file, problemFile);
    QVERIFY2(plan.problems[0].reason.contains(reason), qPrintable(plan.problems[0].reason));
}

void TestPackPlan::defaultName_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("name");
    QTest::addRow("one plugin") << QStringList{"Armour Pack.esp", "meshes/a.nif"} << "Armour Pack";
    // The extension is matched without regard to case, while the name keeps the case it has on
    // disk.
    QTest::addRow("one master") << QStringList{"Base.ESM", "meshes/a.nif"} << "Base";
    QTest::addRow("no plugin: the folder") << QStringList{"meshes/a.nif"} << "Mod Folder";
    // Only plugins at the top of the mod folder give their name to the archives.
    QTest::addRow("a plugin below the top: the folder")
        << QStringList{"optional/Extra.esp", "meshes/a.nif"} << "Mod Folder";
}

void TestPackPlan::defaultName()
{
    QFETCH(QStringList, files);
    QFETCH(QString, name);
    QTemporaryDir dir;
    // The plugins get pattern bytes like the rest: the plan takes the name from the file name and
    // needs no valid plugin inside.
    for (const QString &f : files)
        QVERIFY(writeWholeFile(dir.path() + "/Mod Folder/" + f, patternBytes(64, 1)));
    const PackPlan plan = planFor(dir.path() + "/Mod Folder");
    QVERIFY2(plan.writable(), qPrintable(problemLines(plan).join('\n')));
    QCOMPARE(plan.name, name);
    QCOMPARE(plan.archives[0].fileName, name + " - Main.ba2");
    // A name given wins.
    QCOMPARE(planFor(dir.path() + "/Mod Folder", Game::Fallout4, "Given").archives[0].fileName,
             QString("Given - Main.ba2"));
}

void TestPackPlan::plugins_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("game");
    QTest::addColumn<QString>("plugin");
    QTest::addColumn<bool>("light");
    QTest::addColumn<QString>("name"); // "" when the plan cannot be written
    QTest::addColumn<QString>("says"); // in the problem, or in the one warning; "" for neither
    QTest::addColumn<bool>("writesLight");
    // Every row has this mesh, so that no plan fails merely for having nothing to pack.
    const QStringList mesh{"meshes/a.nif"};
    QTest::addRow("one plugin") << mesh + QStringList{"A.esp"} << "fo4" << "" << false << "A" << "" << false;
    // A warning leaves the plan writable, and the archives take the folder's name.
    QTest::addRow("no plugin: a warning") << mesh << "fo4" << "" << false << "Mod Folder"
                                          << "the game will not load these archives" << false;
    // With two plugins there is no telling which one should name the archives, so the plan is
    // refused until the request names one.
    QTest::addRow("two plugins: refused") << mesh + QStringList{"A.esp", "B.esl"} << "fo4" << "" << false << ""
                                          << "2 plugins in the folder (A.esp, B.esl)" << false;
    QTest::addRow("two plugins, --plugin says which")
        << mesh + QStringList{"A.esp", "B.esl"} << "fo4" << "B.esl" << false << "B" << "" << false;
    // The plugin may be given without an extension. The archives still take its name, and the
    // warning speaks of Named.esp.
    QTest::addRow("--plugin of none in the folder")
        << mesh << "fo4" << "Named" << false << "Named" << "no plugin Named.esp" << false;
    // The pack writes a plugin of its own here, so the warning about a missing one must not
    // appear.
    QTest::addRow("--light-plugin") << mesh << "fo4-v8" << "" << true << "Mod Folder" << "" << true;
    QTest::addRow("--light-plugin named by --plugin")
        << mesh + QStringList{"A.esp"} << "fo4" << "Extra" << true << "Extra" << "" << true;
    // The light plugin would take the name A.esp, which is already in the folder, so the plan is
    // refused rather than replacing it. In the row above, the name Extra avoids the clash.
    QTest::addRow("--light-plugin beside its plugin")
        << mesh + QStringList{"A.esp"} << "fo4" << "" << true << "" << "is in the folder already" << false;
    QTest::addRow("--light-plugin for starfield")
        << mesh << "starfield" << "" << true << "" << "Fallout 4 only" << false;
    QTest::addRow("fo76: no plugin, no warning") << mesh << "fo76" << "" << false << "Mod Folder" << "" << false;
}

// Which plugin names the archives, what the plan says when none does, and
// the light plugin it writes instead.
void TestPackPlan::plugins()
{
    QFETCH(QStringList, files);
    QFETCH(QString, game);
    QFETCH(QString, plugin);
    QFETCH(bool, light);
    QFETCH(QString, name);
    QFETCH(QString, says);
    QFETCH(bool, writesLight);
    QTemporaryDir dir;
    for (const QString &f : files)
        QVERIFY(writeWholeFile(dir.path() + "/Mod Folder/" + f, patternBytes(64, 1)));
    PackRequest request;
    request.modFolder = dir.path() + "/Mod Folder";
    QVERIFY(gameFromOption(game, request.game));
    request.plugin = plugin;
    request.lightPlugin = light;
    const PackPlan plan = planPack(request, Crc32Table());
    // Problems and warnings go into one list, so the count below also proves that a refused plan
    // brings no warning beside its problem.
    QStringList said = problemLines(plan);
    for (const PackProblem &w : plan.warnings)
        said << w.reason;
    QCOMPARE(plan.writable(), !name.isEmpty());
    QCOMPARE(int(said.size()), says.isEmpty() ? 0 : 1);
    if (!says.isEmpty())
        QVERIFY2(said[0].contains(says), qPrintable(said[0]));
    // For a refused plan the tests promise nothing about the fields below.
    if (name.isEmpty())
        return;
    QCOMPARE(plan.name, name);
    // The path is expected in the cleaned mod folder with the archives' name: the row with Extra
    // gives "Mod Folder/Extra.esp". Without a light plugin it stays empty.
    QCOMPARE(plan.lightPluginPath,
             writesLight ? QDir::cleanPath(request.modFolder) + "/" + name + ".esp" : QString());
    // Only the Fallout 76 plan carries a line for the ini file; for the other games it must be
    // empty.
    QCOMPARE(plan.iniLine.isEmpty(), game != "fo76");
}

void TestPackPlan::patterns()
{
    QTemporaryDir dir;
    const ModFixture mod = writeModFixture(dir.path(), true);
    PackRequest request;
    request.modFolder = mod.folder;
    // Exclusion comes before the check for strays: the same file that stops the plan in
    // strayTextureFileStopsThePack() is now simply left out.
    request.exclude = QStringList{"textures/*.txt"};
    PackPlan plan = planPack(request, Crc32Table());
    QVERIFY2(plan.writable(), qPrintable(problemLines(plan).join('\n')));
    QCOMPARE(leftOutOf(plan).value(mod.stray), QString("excluded"));

    // The exclusion is dropped so that the stray file can be left out only for want of a matching
    // include pattern.
    request.exclude.clear();
    request.include = QStringList{"meshes/*", "TEXTURES/MYMOD/CHAIR_D.DDS"};
    plan = planPack(request, Crc32Table());
    QVERIFY2(plan.writable(), qPrintable(problemLines(plan).join('\n')));
    QCOMPARE(keysOf(namesOf(plan.archives[0])),
             (QList<QByteArray>{"meshes/mymod/chair.nif", "meshes/mymod/chaircopy.nif"}));
    QCOMPARE(keysOf(namesOf(plan.archives[1])), QList<QByteArray>{"textures/mymod/chair_d.dds"});
    const QMap<QString, QString> leftOut = leftOutOf(plan);
    QCOMPARE(leftOut.value("Strings/MyMod_en.strings"), QString("not included"));
    QCOMPARE(leftOut.value(mod.stray), QString("not included"));
    // The kinds a game never loads stay what they are.
    QCOMPARE(leftOut.value("MyMod.esp"), QString("plugin"));

    // A range that runs backwards is not a valid pattern. It has to surface as a problem, not pass
    // as a pattern that matches no file.
    request.include = QStringList{"[z-a]"};
    plan = planPack(request, Crc32Table());
    QVERIFY(!plan.writable());
    QCOMPARE(int(plan.problems.size()), 1);
}

// Hidden files are packed like any other: only the listed kinds are left
// out, so nothing leaves silently.
void TestPackPlan::hiddenFilesArePacked()
{
    QTemporaryDir dir;
    const QString mod = dir.path() + "/mod";
    QVERIFY(writeWholeFile(mod + "/meshes/a.nif", "nif"));
    QVERIFY(writeWholeFile(mod + "/meshes/.a.nif.swp", "swap"));
    QVERIFY(writeWholeFile(mod + "/.git/config", "git"));
    // This is the only file below textures/, so once it is left out no texture archive is planned
    // and a single archive remains.
    QVERIFY(writeWholeFile(mod + "/textures/sub/.DS_Store", "ds"));
    const PackPlan plan = planFor(mod);
    QVERIFY2(plan.writable(), qPrintable(problemLines(plan).join('\n')));
    QCOMPARE(leftOutOf(plan), (QMap<QString, QString>{{"textures/sub/.DS_Store", "desktop file"}}));
    QCOMPARE(int(plan.archives.size()), 1);
    // The keys come in byte order: the full stop sorts before the letters, which puts .a.nif.swp
    // ahead of a.nif.
    QCOMPARE(keysOf(namesOf(plan.archives[0])),
             (QList<QByteArray>{".git/config", "meshes/.a.nif.swp", "meshes/a.nif"}));
}

void TestPackPlan::planInWords()
{
    QTemporaryDir dir;
    const ModFixture mod = writeModFixture(dir.path(), false);
    const PackPlan plan = planFor(mod.folder, Game::Starfield);
    const QStringList lines = describePackPlan(plan, false);
    // One line for the pack, one for each of the two archives and one that sums up what is left
    // out.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QString("Pack \"MyMod\" for Starfield into %1").arg(plan.outDir));
    QCOMPARE(lines[1], QString("  MyMod - Main.ba2: general, version 2, zlib, 14 files, 119,156 bytes in the files; 9 "
                               "stored by their kind"));
    QCOMPARE(lines[2],
             QString("  MyMod - Textures.ba2: texture, version 3, LZ4, 3 files, 1,464,108 bytes in the files"));
    // The counts by kind add up to the total, 1 + 1 + 1 + 3 = 6, and kinds without a file are not
    // mentioned.
    QCOMPARE(lines[3], QString("Left out: 6 files (1 plugin, 1 archive, 1 script source, 3 desktop files)"));
    const QStringList verbose = describePackPlan(plan, true);
    QVERIFY(verbose.contains("    strings/mymod_en.strings"));
    QVERIFY(verbose.contains("  left out: Textures/MyMod/Thumbs.db (desktop file)"));
    // The verbose form adds a line for each file: 4 lines as before, 14 general files, 3 textures
    // and 6 left out, 27 in all.
    QCOMPARE(verbose.size(), 4 + 14 + 3 + 6);
}

void TestPackPlan::cancel()
{
    QTemporaryDir dir;
    writeModFixture(dir.path(), false);
    PackRequest request;
    request.modFolder = dir.path();
    int asked = 0;
    // The callback answers true to go on. It does so for the first four calls and returns false at
    // the fifth.
    const PackPlan plan = planPack(request, Crc32Table(), [&asked] { return ++asked < 5; });
    QVERIFY(plan.cancelled);
    QVERIFY(!plan.writable());
    // Exactly five calls show that the planner stopped at the first refusal and did not ask again.
    QCOMPARE(asked, 5);
}

// Supplies main() with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestPackPlan)
#include "test_packplan.moc"

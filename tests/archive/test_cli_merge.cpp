// korvo-cli merge, run as a process: the merged archive is the one create
// packs from the merged loose files, byte for byte.
#include "ba2builder.h"
#include "cli.h"
#include "files.h"

#include "write/lightplugin.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Runs korvo-cli as a child process on small archives built in memory, and judges it by exit code,
// output text and the files it leaves on disk. A _data function supplies the rows, and Qt Test
// calls the function of the same name once per row. The first test reaches the merged archive by a
// second route, extracting both inputs into one tree and creating from that; the other two cover
// the plugin written beside the archive and the refusals. m_dir lives as long as the test object
// and is shared between rows, so the tests that use it work in subfolders.
class CliMergeTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Qt Test runs this before the other slots and runs none of them if it fails, so a missing
    // program gives one clear message instead of a failure in each row.
    void initTestCase()
    {
        QVERIFY2(QFileInfo(korvoCliPath()).isExecutable(), "korvo-cli was not built beside the tests");
    }

    void mergeEqualsPackingTheMergedTree_data()
    {
        QTest::addColumn<Ba2Builder>("a");
        QTest::addColumn<Ba2Builder>("b");
        QTest::addColumn<QStringList>("settings"); // given to merge and create alike
        QTest::addColumn<QStringList>("createSettings"); // what merge's defaults stand for

        Ba2Builder a;
        // This name and "meshes/shared.nif" in b differ in case and separator yet must count as
        // one entry. Their contents differ in length too, 6 bytes against 2000, so it shows which
        // one was kept.
        a.addFile("Meshes\\Shared.nif", "from a");
        a.addFile("meshes/a.nif", QByteArray(3000, 'a'), Codec::Zlib);
        Ba2Builder b;
        b.addFile("meshes/shared.nif", QByteArray(2000, 'b'), Codec::Zlib);
        b.addFile("textures/notes.txt", "b");
        QTest::newRow("general, zlib 9, version 8")
            << a << b << QStringList{"--version", "8", "--zlib", "9"} << QStringList{"--format", "general"};
        // With no settings, merge has to take version and compression from the first archive.
        // create has no archive to take them from, so its own column spells them out.
        QTest::newRow("general, the first archive's settings")
            << a << b << QStringList{} << QStringList{"--format", "general", "--version", "1", "--zlib", "1"};
        // Works on copies, because the rows above stream a and b with their Zlib entries. Every
        // entry is stored here, so merge has nothing compressed to go by and must match create
        // with --zlib 0.
        Ba2Builder v2 = a;
        v2.version = 2;
        for (TestEntry &e : v2.entries)
            e.codec = Codec::Stored;
        Ba2Builder b2 = b;
        for (TestEntry &e : b2.entries)
            e.codec = Codec::Stored;
        QTest::newRow("general, stored version 2 stays so")
            << v2 << b2 << QStringList{} << QStringList{"--format", "general", "--version", "2", "--zlib", "0"};

        Ba2Builder ta;
        ta.texture = true;
        ta.addTexture("textures/shared.dds", {TestChunk(QByteArray(8, 'a'))});
        ta.addTexture("textures/a.dds", {TestChunk(QByteArray(8, 'x'))});
        Ba2Builder tb;
        // The inputs differ in version and codec: ta keeps the builder's default version and chunk
        // codec, tb is version 3 with LZ4. The settings bring both to one form, so ta's chunks
        // cannot simply keep the form they came in.
        tb.version = 3;
        tb.texture = true;
        tb.addTexture("textures/shared.dds", {TestChunk(QByteArray(32, 'b'), Codec::Lz4)}).dimensions(8, 8);
        QTest::newRow("texture, LZ4 version 3")
            << ta << tb << QStringList{"--version", "3", "--lz4", "1"} << QStringList{"--format", "texture"};
    }

    void mergeEqualsPackingTheMergedTree()
    {
        QFETCH(Ba2Builder, a);
        QFETCH(Ba2Builder, b);
        QFETCH(QStringList, settings);
        QFETCH(QStringList, createSettings);
#if defined(Q_OS_WIN)
        if (!a.texture)
            QSKIP("Windows' folders ignore case: the tree holds one folder for Meshes and meshes");
#endif
        // The rows share m_dir, so each works in a folder named by a number taken from its tag.
        // The listing below must show three names and would fail on another row's files.
        const QString tag = QString::number(qHash(QTest::currentDataTag()));
        const QString pa = writeFixture(m_dir, tag + "/A - Main.ba2", a.build());
        const QString pb = writeFixture(m_dir, tag + "/B - Main.ba2", b.build());
        const QString merged = m_dir.filePath(tag + "/merged.ba2");
        // The order matters: pb comes last, so its entry replaces the one of the same name from
        // pa.
        CliRun r = runKorvoCli(QStringList{"merge", "-o", merged} + settings + QStringList{pa, pb});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.startsWith(QStringLiteral("overwritten: ")), qPrintable(r.out));
        // Nothing is left beside it.
        QCOMPARE(entriesIn(m_dir.filePath(tag)), (QStringList{"A - Main.ba2", "B - Main.ba2", "merged.ba2"}));

        // The merged loose tree: every file of A, then B's over them, each
        // archive extracted on its own.
        const QString tree = m_dir.filePath(tag + "/tree");
        // A goes first and B second into the same tree, in the order merge was given them.
        // textures/shared.dds is spelled alike in both, so there B's extraction has to write over
        // A's file.
        QCOMPARE(runKorvoCli({"extract", "-q", pa, tree}).exitCode, 0);
        if (!a.texture) // A's mixed-case name is B's entry too: one file for both
            QVERIFY(QFile::remove(tree + "/Meshes/Shared.nif"));
        QCOMPARE(runKorvoCli({"extract", "-q", pb, tree}).exitCode, 0);
        const QString packed = m_dir.filePath(tag + "/packed.ba2");
        // -C with "." makes the names relative to the tree, so they match the names in the
        // archives and not paths in the temporary folder.
        r = runKorvoCli(QStringList{"create", "-q", "-o", packed, "-C", tree, "."} + settings + createSettings);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        // Equality of the whole files covers entry order, headers and compression as well as
        // contents. A change to how create orders or packs entries therefore has to reach merge
        // too.
        QCOMPARE(readWholeFile(merged).toHex(), readWholeFile(packed).toHex());
        // And B's content won.
        const QString back = m_dir.filePath(tag + "/back");
        // A mistake that merge and create share would pass the comparison above. Extracting the
        // merged archive checks it against the loose files themselves.
        QCOMPARE(runKorvoCli({"extract", "-q", merged, back}).exitCode, 0);
        QCOMPARE(fileContentsBelow(back), fileContentsBelow(tree));
    }

    // --light-plugin: NAME.esp beside "NAME - Main.ba2", never over a
    // plugin that is there, and only for a name and a version Fallout 4
    // loads.
    void mergeWritesALightPlugin_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QByteArray>("pluginBefore"); // "" for none
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("plugin"); // the plugin file expected, "" for none
        QTest::addColumn<QString>("said");
        QTest::newRow("main archive") << "Mods - Main.ba2" << QStringList{} << QByteArray() << 0 << "Mods.esp"
                                      << "wrote ";
        // The inputs are general archives even here: the name of the output decides whether a
        // plugin can go with it, and "Mods" is what remains for the plugin's name.
        QTest::newRow("texture name, version 8")
            << "Mods - Textures.ba2" << QStringList{"--version", "8"} << QByteArray() << 0 << "Mods.esp" << "wrote ";
        // A plugin that is there is no error: the merge still succeeds with exit code 0, says so,
        // and leaves the plugin's bytes as they were.
        QTest::newRow("a plugin there already")
            << "Mods - Main.ba2" << QStringList{} << QByteArray("mine") << 0 << "Mods.esp" << "is there already";
        QTest::newRow("no name the game loads")
            << "merged.ba2" << QStringList{} << QByteArray() << 2 << "" << "--light-plugin needs an archive named";
        QTest::newRow("a Starfield version")
            << "Mods - Main.ba2" << QStringList{"--version", "2"} << QByteArray() << 2 << "" << "Starfield";
    }

    void mergeWritesALightPlugin()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, settings);
        QFETCH(QByteArray, pluginBefore);
        QFETCH(int, exitCode);
        QFETCH(QString, plugin);
        QFETCH(QString, said);
        QTemporaryDir dir;
        Ba2Builder a;
        a.addFile("a.txt", "a");
        Ba2Builder b;
        b.addFile("b.txt", "b");
        // The inputs lie in a folder of their own, so the listing of "out" shows just what the
        // merge wrote and a plugin put there beforehand.
        const QString pa = writeFixture(dir, "in/a.ba2", a.build());
        const QString pb = writeFixture(dir, "in/b.ba2", b.build());
        if (!pluginBefore.isEmpty())
            writeFixture(dir, "out/Mods.esp", pluginBefore);
        // The rows without an earlier plugin have no "out" folder yet. mkpath also succeeds on a
        // folder that exists, so the other row passes as well.
        QVERIFY(QDir().mkpath(dir.filePath("out")));
        const CliRun r =
            runKorvoCli(QStringList{"merge", "--light-plugin", "-o", dir.filePath("out/" + output)} + settings +
                        QStringList{pa, pb});
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2((r.out + r.err).contains(said), qPrintable(r.out + r.err));
        QStringList expected;
        if (exitCode == 0)
            expected << plugin << output;
        // Puts the names in the order of the listing: "Mods - Main.ba2" comes before "Mods.esp",
        // since a space sorts before a dot, though the plugin was added first.
        expected.sort();
        if (!pluginBefore.isEmpty() && exitCode != 0)
            expected << "Mods.esp";
        QCOMPARE(entriesIn(dir.filePath("out")), expected);
        if (!plugin.isEmpty())
            QCOMPARE(readWholeFile(dir.filePath("out/" + plugin)),
                     pluginBefore.isEmpty() ? lightPluginBytes() : pluginBefore);
    }

    void mergeRefuses_data()
    {
        // Despite its name, this archive is the second input on the command line, after
        // refuse/g.ba2. That is why the message for two kinds names g.ba2 first.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        // m_dir exists before any row is made, so the full paths can be written into the expected
        // text here, although mergeRefuses creates the files later.
        QTest::newRow("two kinds") << "refuse/t.ba2" << "refuse/m.ba2" << 1
                                   << "korvo-cli: cannot merge archives of two kinds: " + m_dir.filePath("refuse/g.ba2") +
                                          " is a general archive, " + m_dir.filePath("refuse/t.ba2") +
                                          " is a texture archive; nothing written\n";
        // The second input is also the output. This counts as a command-line error with exit code
        // 2, while archives that do not go together give 1.
        QTest::newRow("into one of its archives")
            << "refuse/g2.ba2" << "refuse/g2.ba2" << 2
            << "korvo-cli: " + m_dir.filePath("refuse/g2.ba2") + " is the archive to write; merge into a new name\n";
    }

    void mergeRefuses()
    {
        QFETCH(QString, first);
        QFETCH(QString, output);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        Ba2Builder g;
        g.addFile("a.txt", "a");
        Ba2Builder t;
        t.texture = true;
        t.addTexture("a.dds", {TestChunk(QByteArray(8, 't'))});
        writeFixture(m_dir, "refuse/g.ba2", g.build());
        writeFixture(m_dir, "refuse/g2.ba2", g.build());
        writeFixture(m_dir, "refuse/t.ba2", t.build());
        // Taken after the fixtures are written and before the run, so a new archive or a leftover
        // work file shows as a difference. It compares names, not contents.
        const QStringList before = entriesIn(m_dir.filePath("refuse"));
        const CliRun r = runKorvoCli(
            {"merge", "-o", m_dir.filePath(output), m_dir.filePath("refuse/g.ba2"), m_dir.filePath(first)});
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.err, err);
        QCOMPARE(entriesIn(m_dir.filePath("refuse")), before);
    }
};

// The tests need no window system, so a QCoreApplication is enough. The moc file is included below
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(CliMergeTest)
#include "test_cli_merge.moc"

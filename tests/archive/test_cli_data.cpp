// korvo-cli data, find and diff on a small Data folder, and list, verify
// and extract over several archives of it, run as a process.
#include "ba2builder.h"
#include "cli.h"
#include "files.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A plugin holding only its TES4 record header, with these flags.
QByteArray pluginBytes(uint32_t flags)
{
    // A header is 24 bytes: the four letters, a zero data size, the flags and 12 zero bytes. A
    // data size of zero means that nothing follows the header, so the plugin needs no records.
    QByteArray b("TES4");
    b.append(4, '\0'); // data size
    // The flags go in lowest byte first, whatever the byte order of the machine: 0x200 becomes 00
    // 02 00 00.
    for (int i = 0; i < 4; ++i)
        b.append(char((flags >> (8 * i)) & 0xFF));
    b.append(12, '\0');
    return b;
}

// Adds the pairs in the order given, with one codec for the whole archive. It returns the builder
// rather than the bytes, so the caller decides when, and how often, to call build().
Ba2Builder general(std::initializer_list<std::pair<QByteArray, QByteArray>> files, Codec codec = Codec::Stored)
{
    Ba2Builder b;
    for (const auto &f : files)
        b.addFile(f.first, f.second, codec);
    return b;
}

// Flattens a report's array to names so that it can be compared with a plain list. An element that
// is an object gives its "file" member, and any other element its own text. A missing or non-array
// value gives an empty list, which then fails against the names expected.
QStringList strings(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &x : v.toArray())
        out << (x.isObject() ? x.toObject().value("file").toString() : x.toString());
    return out;
}

// The conflict of that name in data's JSON report.
QJsonObject conflictNamed(const QJsonObject &report, const QString &name)
{
    for (const QJsonValue &c : report.value("conflicts").toArray()) {
        // The comparison is exact, so callers pass the name as the report spells it:
        // meshes/shared.nif, although ModA's archive holds it as meshes\Shared.nif.
        if (c.toObject().value("name").toString() == name)
            return c.toObject();
    }
    // An empty object gives empty strings for its members, so a conflict that was not reported
    // fails at the caller's first comparison.
    return QJsonObject();
}

} // namespace

// The folder that initTestCase() writes is shared by the tests and they only read it; what they
// write themselves goes elsewhere in m_dir, such as games, diff, verify and out. Adding a file to
// Data changes the expected lists and counts in several tests at once.
class CliDataTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_data; // the Data folder
    QString m_pluginsTxt;

    // For runs whose output repeats the path they were given in full. Tests that start korvo-cli
    // inside m_dir pass relative names such as Data/Stray.ba2 instead.
    QString inData(const QString &name) const { return m_data + "/" + name; }

private slots:
    // Qt Test runs this once before the tests, and a failure here keeps them from running, so a
    // missing program is reported once instead of in each test.
    void initTestCase()
    {
        QVERIFY2(QFileInfo(korvoCliPath()).isExecutable(), "korvo-cli was not built beside the tests");
        m_data = m_dir.filePath("Data");
        // The game's master and archive; ModB.esp is a master by its
        // header's flag, ModC.esp light, ModD.esp inactive in plugins.txt.
        writeFixture(m_dir, "Data/Fallout4.esm", pluginBytes(0x1));
        writeFixture(m_dir, "Data/ModA.esp", pluginBytes(0));
        // plugins.txt names ModA.esp before ModB.esp, but this flag must put ModB.esp ahead of it.
        // That turns around who wins meshes/shared.nif between the two.
        writeFixture(m_dir, "Data/ModB.esp", pluginBytes(0x1));
        // Light but not a master: the report has to show the flag without moving the plugin, which
        // stays behind ModA.esp.
        writeFixture(m_dir, "Data/ModC.esp", pluginBytes(0x200));
        writeFixture(m_dir, "Data/ModD.esp", pluginBytes(0));
        // meshes/shared.nif is also in the archives of ModA, ModB and ModD, with other content in
        // each. meshes/game.nif is in this one alone and so must not be reported as a conflict.
        writeFixture(m_dir, "Data/Fallout4 - Meshes.ba2",
                     general({{"meshes/shared.nif", "game"}, {"meshes/game.nif", "g"}}).build());
        // The backslash and the capital S make this the same entry as meshes/shared.nif only if
        // names are compared without regard to separator and letter case.
        writeFixture(m_dir, "Data/ModA - Main.ba2",
                     general({{"meshes\\Shared.nif", "A"}, {"meshes/loose.nif", "in archive"}}, Codec::Zlib).build());
        writeFixture(m_dir, "Data/ModB - Main.ba2",
                     general({{"meshes/shared.nif", "B"}, {"meshes/same.nif", QByteArray(500, 's')}}, Codec::Zlib)
                         .build());
        // The same 500 bytes as in ModB's archive, but stored instead of compressed. Comparing the
        // packed bytes would call the two different.
        writeFixture(m_dir, "Data/ModC - Main.ba2", general({{"meshes/same.nif", QByteArray(500, 's')}}).build());
        writeFixture(m_dir, "Data/ModD - Main.ba2", general({{"meshes/shared.nif", "D"}}).build());
        // No plugin is called Stray, so this archive stays among those not loaded, with a
        // plugins.txt or without.
        writeFixture(m_dir, "Data/Stray.ba2", general({{"meshes/stray.nif", "stray"}}).build());
        // The one texture archive, counted against a limit of its own. It also gives ModA.esp a
        // second archive, so one plugin has to bring in both.
        Ba2Builder textures;
        textures.texture = true;
        textures.addTexture("textures/a.dds", {TestChunk(QByteArray(8, 't'))});
        writeFixture(m_dir, "Data/ModA - Textures.ba2", textures.build());
        // A loose file with the name of an entry in ModA's archive and other content. The report
        // must name the loose file as the winner.
        writeFixture(m_dir, "Data/meshes/loose.nif", "loose");
        // An asterisk marks an active plugin, so ModD.esp is listed but inactive. The comment line
        // and the CRLF line ends must not end up in plugin names, and Fallout4.esm must load
        // although it is not listed.
        m_pluginsTxt = writeFixture(m_dir, "plugins.txt",
                                    "# This file is used by the game\r\n*ModA.esp\r\n*ModB.esp\r\n*ModC.esp\r\nModD.esp\r\n");
    }

    // The load order, what loads, the counts and who wins, with and
    // without plugins.txt.
    void dataReportsTheLoadOrder_data()
    {
        QTest::addColumn<bool>("withList");
        QTest::addColumn<QStringList>("plugins");
        QTest::addColumn<QStringList>("archives");
        QTest::addColumn<QStringList>("notLoaded");
        QTest::addColumn<QString>("sharedWinner");
        // ModA loads after ModB, and ModC's archive has no meshes/shared.nif, so the last archive
        // that holds the file is ModA's.
        QTest::newRow("plugins.txt: masters first, ModD inactive")
            << true << QStringList{"Fallout4.esm", "ModB.esp", "ModA.esp", "ModC.esp"}
            << QStringList{"Fallout4 - Meshes.ba2", "ModB - Main.ba2", "ModA - Main.ba2", "ModA - Textures.ba2",
                           "ModC - Main.ba2"}
            << QStringList{"ModD - Main.ba2", "Stray.ba2"} << "ModA - Main.ba2";
        // Without a list ModD.esp counts as active. Its archive then loads last and takes
        // meshes/shared.nif from ModA's.
        QTest::newRow("no list: every plugin by name, masters first")
            << false << QStringList{"Fallout4.esm", "ModB.esp", "ModA.esp", "ModC.esp", "ModD.esp"}
            << QStringList{"Fallout4 - Meshes.ba2", "ModB - Main.ba2", "ModA - Main.ba2", "ModA - Textures.ba2",
                           "ModC - Main.ba2", "ModD - Main.ba2"}
            << QStringList{"Stray.ba2"} << "ModD - Main.ba2";
    }

    void dataReportsTheLoadOrder()
    {
        QFETCH(bool, withList);
        QFETCH(QStringList, plugins);
        QFETCH(QStringList, archives);
        QFETCH(QStringList, notLoaded);
        QFETCH(QString, sharedWinner);
        // The limit of 6 is close enough to the real count for the remainder to tell the rows
        // apart: 4 general archives leave 2 with plugins.txt, and 5 leave 1 without it.
        QStringList args{"data", "--json", "--general-limit", "6", m_data};
        if (withList)
            args << "--plugins" << m_pluginsTxt;
        const CliRun r = runKorvoCli(args);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(strings(o.value("plugins")), plugins);
        QCOMPARE(strings(o.value("archives")), archives);
        QCOMPARE(strings(o.value("notLoaded")), notLoaded);
        const QJsonObject limits = o.value("limits").toObject();
        // One of the archives expected in either row is ModA - Textures.ba2, which counts as a
        // texture archive; the rest are general ones.
        QCOMPARE(limits.value("general").toInt(), archives.size() - 1);
        QCOMPARE(limits.value("texture").toInt(), 1);
        QCOMPARE(limits.value("generalRemaining").toInt(), 6 - (archives.size() - 1));
        // No --texture-limit is given, so this also pins the default: 254 left with one loaded
        // makes 255.
        QCOMPARE(limits.value("textureRemaining").toInt(), 254);

        const QJsonObject shared = conflictNamed(o, "meshes/shared.nif");
        // This check has to come before first() below. If the conflict is missing its winner is
        // empty, the comparison fails and the test returns before it asks an empty list for its
        // first element.
        QCOMPARE(shared.value("winner").toString(), sharedWinner);
        QCOMPARE(strings(shared.value("holders")).first(), QStringLiteral("Fallout4 - Meshes.ba2"));
        QCOMPARE(shared.value("contents").toString(), QStringLiteral("differ"));
        // Stored in one, compressed in the other: the same content.
        const QJsonObject same = conflictNamed(o, "meshes/same.nif");
        // Holders are named in load order, the winner last.
        QCOMPARE(strings(same.value("holders")), (QStringList{"ModB - Main.ba2", "ModC - Main.ba2"}));
        QCOMPARE(same.value("contents").toString(), QStringLiteral("same"));
        const QJsonObject loose = conflictNamed(o, "meshes/loose.nif");
        QCOMPARE(loose.value("winner").toString(), QStringLiteral("(loose file)"));
        QCOMPARE(loose.value("contents").toString(), QStringLiteral("differ"));
        // The three are shared.nif, same.nif and loose.nif. The other names, game.nif, stray.nif
        // and a.dds, are in one archive each and are no conflict.
        QCOMPARE(o.value("conflicts").toArray().size(), 3);
        // The plugins' facts as their headers give them.
        for (const QJsonValue &p : o.value("plugins").toArray()) {
            const QString name = p.toObject().value("file").toString();
            QCOMPARE(p.toObject().value("master").toBool(), name == "Fallout4.esm" || name == "ModB.esp");
            QCOMPARE(p.toObject().value("light").toBool(), name == "ModC.esp");
        }
    }

    // What loads by name is the game's: Starfield's numbered main archives,
    // Fallout 76's INI alone.
    void dataFollowsTheGame_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<QByteArray>("ini"); // an INI file given with --ini, or none
        QTest::addColumn<QStringList>("archives");
        QTest::addColumn<QStringList>("notLoaded");
        // The archives named after Mod.esm load with and without a number, and Starfield's own
        // archive loads by its name. The one named for the other game does not.
        QTest::newRow("starfield") << "starfield" << QByteArray()
                                   << QStringList{"Starfield - Textures.ba2", "Mod - Main.ba2", "Mod - Main01.ba2"}
                                   << QStringList{"SeventySix - Meshes.ba2"};
        // Mod.esm is in the folder here too, but for this game a plugin does not bring in its
        // archives, so both of Mod's stay out.
        QTest::newRow("fo76") << "fo76" << QByteArray() << QStringList{"SeventySix - Meshes.ba2"}
                              << QStringList{"Mod - Main.ba2", "Mod - Main01.ba2", "Starfield - Textures.ba2"};
        // The INI names Main01 before Main, the reverse of their order by name, so the row fails
        // if the list is sorted instead of kept as written.
        QTest::newRow("fo76 and its custom INI")
            << "fo76" << QByteArray("[Archive]\r\nsResourceArchive2List=Mod - Main01.ba2, Mod - Main.ba2\r\n")
            << QStringList{"SeventySix - Meshes.ba2", "Mod - Main01.ba2", "Mod - Main.ba2"}
            << QStringList{"Starfield - Textures.ba2"};
        // The same plugin name matches only the archive without a number; Mod - Main01.ba2 is left
        // out, unlike in the Starfield row.
        QTest::newRow("fo4") << "fo4" << QByteArray() << QStringList{"Mod - Main.ba2"}
                             << QStringList{"Mod - Main01.ba2", "SeventySix - Meshes.ba2", "Starfield - Textures.ba2"};
    }

    void dataFollowsTheGame()
    {
        QFETCH(QString, game);
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, archives);
        QFETCH(QStringList, notLoaded);
        // One archive serves for the four names because these rows turn on the file names and not
        // on the content.
        const Ba2Builder one = general({{"a.txt", "a"}});
        for (const char *name : {"Mod - Main.ba2", "Mod - Main01.ba2", "SeventySix - Meshes.ba2",
                                 "Starfield - Textures.ba2"})
            writeFixture(m_dir, QStringLiteral("games/") + name, one.build());
        writeFixture(m_dir, "games/Mod.esm", pluginBytes(0));
        QStringList args{"data", "--json", "--game", game, m_dir.filePath("games")};
        // An empty array in the row means no --ini at all, which is not the same as passing an
        // empty INI file.
        if (!ini.isEmpty())
            args << "--ini" << writeFixture(m_dir, "Fallout76Custom.ini", ini);
        const CliRun r = runKorvoCli(args);
        QCOMPARE(r.exitCode, 0);
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(strings(o.value("archives")), archives);
        QCOMPARE(strings(o.value("notLoaded")), notLoaded);
        // The general limit belongs in the report for fo4 only; for the other games the key must
        // be absent, not zero.
        QCOMPARE(o.value("limits").toObject().contains("generalLimit"), game == "fo4");
    }

    void dataTextNamesTheLimitsAndTheWinners()
    {
        const CliRun r = runKorvoCli({"data", "--plugins", m_pluginsTxt, "--texture-limit", "1", m_data});
        QCOMPARE(r.exitCode, 0);
        // No --general-limit is given, so the default of 256 applies: 256 less the 4 loaded leaves
        // 252.
        QVERIFY2(r.out.contains("  general archives: 4 of about 256, 252 remain\n"), qPrintable(r.out));
        // With the limit set to 1, the single texture archive uses it up. Reaching the limit
        // exactly is still a success with exit code 0.
        QVERIFY2(r.out.contains("  texture archives: 1 of about 1, 0 remain\n"), qPrintable(r.out));
        QVERIFY2(r.out.contains("  meshes/shared.nif: Fallout4 - Meshes.ba2, ModB - Main.ba2, ModA - Main.ba2; "
                                "ModA - Main.ba2 wins; contents differ\n"),
                 qPrintable(r.out));
        // An archive that is not loaded comes with its reason, here that its plugin is in the
        // folder but inactive in plugins.txt.
        QVERIFY2(r.out.contains("  ModD - Main.ba2: ModD.esp is not active\n"), qPrintable(r.out));
        QVERIFY2(r.out.contains("  - ModC.esp (light)\n"), qPrintable(r.out));
    }

    // Two kinds of failure with their own exit codes: 1 for a folder or file that cannot be read,
    // 2 for an option value that is not accepted.
    void dataRefusesWhatItCannotRead_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        QTest::newRow("no such folder") << QStringList{"data", "nowhere"} << 1 << "cannot read the Data folder nowhere";
        // The Data folder given is ".", which exists, so the error can only be about the missing
        // list.
        QTest::newRow("no plugins.txt") << QStringList{"data", "--plugins", "missing.txt", "."} << 1
                                        << "cannot read missing.txt";
        QTest::newRow("unknown game") << QStringList{"data", "--game", "fo3", "."} << 2 << "invalid value 'fo3'";
    }

    void dataRefusesWhatItCannotRead()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        // Run inside m_dir, where neither nowhere nor missing.txt exists. The message must repeat
        // the relative name as it was typed.
        const CliRun r = runKorvoCli(args, m_dir.path());
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
    }

    void findNamesTheArchives_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        const QString d = "Data/";
        // The pattern is in capitals to show that letter case does not matter, while the output
        // keeps each archive's own spelling. The archives come in order of name, not load order,
        // and ModD's is searched although its plugin is inactive.
        QTest::newRow("entries of a folder's archives")
            << QStringList{"find", "*/SHARED.nif", "Data"} << 0
            << d + "Fallout4 - Meshes.ba2\tmeshes/shared.nif\n" + d + "ModA - Main.ba2\tmeshes/Shared.nif\n" + d +
                   "ModB - Main.ba2\tmeshes/shared.nif\n" + d + "ModD - Main.ba2\tmeshes/shared.nif\n";
        // One entry in each archive matches, same.nif and stray.nif. With -l only the archive's
        // path is printed, without a tab or an entry name.
        QTest::newRow("archives only, of those given")
            << QStringList{"find", "-l", "meshes/s*", d + "ModC - Main.ba2", d + "Stray.ba2"} << 0
            << d + "ModC - Main.ba2\n" + d + "Stray.ba2\n";
        QTest::newRow("counts") << QStringList{"find", "-c", "*.nif", d + "ModB - Main.ba2", d + "Stray.ba2"} << 0
                                << d + "ModB - Main.ba2\t2\n" + d + "Stray.ba2\t1\n";
        // Finding nothing has its own exit code, 3, and prints nothing on either stream, so a
        // script can tell it from an error.
        QTest::newRow("no match") << QStringList{"find", "*.pex", "Data"} << 3 << "";
    }

    void findNamesTheArchives()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        const CliRun r = runKorvoCli(args, m_dir.path());
        QCOMPARE(r.err, QString());
        QCOMPARE(r.out, out);
        QCOMPARE(r.exitCode, exitCode);
    }

    void diffComparesDecodedContent()
    {
        // x is the same bytes stored once and compressed once; y differs.
        Ba2Builder a;
        a.addFile("x.txt", QByteArray(300, 'x'), Codec::Zlib);
        // Y.txt here and y.txt in the other archive must be paired as one entry. The report then
        // uses the spelling of the first archive.
        a.addFile("Y.txt", "one");
        a.addFile("onlya.txt", "a");
        Ba2Builder b;
        b.addFile("x.txt", QByteArray(300, 'x'));
        b.addFile("y.txt", "two");
        b.addFile("onlyb.txt", "b");
        const QString pa = writeFixture(m_dir, "diff/a.ba2", a.build());
        const QString pb = writeFixture(m_dir, "diff/b.ba2", b.build());
        CliRun r = runKorvoCli({"diff", "--json", pa, pb});
        // Differences give exit code 1, as diff does for text files; identical archives give 0
        // further down.
        QCOMPARE(r.exitCode, 1);
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(strings(o.value("onlyInA")), QStringList{"onlya.txt"});
        QCOMPARE(strings(o.value("onlyInB")), QStringList{"onlyb.txt"});
        QCOMPARE(strings(o.value("same")), QStringList{"x.txt"});
        QCOMPARE(strings(o.value("differ")), QStringList{"Y.txt"});

        r = runKorvoCli({"diff", pa, pb});
        QCOMPARE(r.out, "only in " + pa + ": onlya.txt\nonly in " + pb + ": onlyb.txt\ndiffers: Y.txt\nsame: x.txt\n1 only in " +
                            pa + ", 1 only in " + pb + ", 1 differ, 1 the same\n");
        // The same content under other settings is no difference.
        r = runKorvoCli({"diff", "-q", inData("ModB - Main.ba2"), inData("ModB - Main.ba2")});
        QCOMPARE(r.exitCode, 0);
        // With -q the closing line of totals is left out. The entries come sorted by name: the
        // archive was built with shared.nif first.
        QCOMPARE(r.out, QStringLiteral("same: meshes/same.nif\nsame: meshes/shared.nif\n"));
    }

    // One archive lists as before; several say where each entry is from.
    void listAndVerifySeveralArchives()
    {
        const QString a = inData("ModA - Main.ba2");
        const QString c = inData("ModC - Main.ba2");
        CliRun r = runKorvoCli({"list", "--names", a, c});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, a + "\tmeshes/Shared.nif\n" + a + "\tmeshes/loose.nif\n" + c + "\tmeshes/same.nif\n");
        // With a single archive there is no path and no tab before the names, so output that
        // scripts already read does not change.
        QCOMPARE(runKorvoCli({"list", "--names", a}).out, QStringLiteral("meshes/Shared.nif\nmeshes/loose.nif\n"));

        r = runKorvoCli({"list", "--json", "Data"}, m_dir.path());
        QCOMPARE(r.exitCode, 0);
        const QJsonArray docs = QJsonDocument::fromJson(r.out.toUtf8()).object().value("archives").toArray();
        // Data holds seven archives: one of the game, two of ModA, one each of ModB, ModC and
        // ModD, and Stray. The size is checked before docs[6] is read.
        QCOMPARE(docs.size(), 7);
        QCOMPARE(docs[0].toObject().value("archive").toString(), QStringLiteral("Data/Fallout4 - Meshes.ba2"));
        QCOMPARE(docs[6].toObject().value("archive").toString(), QStringLiteral("Data/Stray.ba2"));
        QCOMPARE(docs[6].toObject().value("entries").toArray()[0].toObject().value("name").toString(),
                 QStringLiteral("meshes/stray.nif"));

        r = runKorvoCli({"list", a, c});
        QVERIFY2(r.out.startsWith(a + ":\nBA2 Ver.1 (2 files)\n"), qPrintable(r.out));
        // A blank line parts one archive's listing from the next, and a count of one is written "1
        // file".
        QVERIFY2(r.out.contains("\n\n" + c + ":\nBA2 Ver.1 (1 file)\n"), qPrintable(r.out));

        // A damaged archive among sound ones: each verdict after its path.
        Ba2Builder damaged;
        // The entry declares 101 bytes but its data decodes to 100. Its compressed stream is
        // intact, so the damage shows only when the decoded size is compared with the declared
        // one.
        damaged.addFile("bad.nif", QByteArray(100, 'z'), Codec::Zlib).declaredSize(101);
        const QString bad = writeFixture(m_dir, "verify/bad.ba2", damaged.build());
        r = runKorvoCli({"verify", a, bad});
        QCOMPARE(r.exitCode, 1);
        const QStringList lines = r.out.split('\n');
        QCOMPARE(lines[0], a + ": undamaged: 2 entries, 2 items decoded");
        // Only the start is compared, because the rest of the line is the wording of the decoder's
        // error.
        QVERIFY2(lines[1].startsWith(bad + ": damaged: 1: bad.nif: "), qPrintable(lines[1]));
        QCOMPARE(lines[2], bad + ": damaged: 1 of 1 entries");
        QCOMPARE(lines[3], QStringLiteral("damaged: 1 of 2 archives"));
    }

    // Several archives into one folder: each entry from the last archive
    // that holds it, or with --skip-existing the first; named either way.
    void extractSeveralInLoadOrder_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("shared");
        QTest::addColumn<QString>("named");
        // ModA's archive is named last on the command line, so its "A" replaces the "B" that
        // ModB's wrote. The message spells the entry as the winner does, with a capital S.
        QTest::newRow("the last wins")
            << QStringList{"extract", "Data/ModB - Main.ba2", "Data/ModA - Main.ba2", "out"} << QByteArray("A")
            << "overwritten: meshes/Shared.nif of ModB - Main.ba2 by ModA - Main.ba2\n";
        // The same two archives with the rule turned round: the first one's "B" stays, and the
        // message says "kept" and uses its spelling.
        QTest::newRow("--skip-existing keeps the first")
            << QStringList{"extract", "-k", "Data/ModB - Main.ba2", "Data/ModA - Main.ba2", "out"} << QByteArray("B")
            << "kept: meshes/shared.nif from ModB - Main.ba2, not from ModA - Main.ba2\n";
        // With -C naming the target, the last argument is free to be a pattern instead of the
        // output folder.
        QTest::newRow("-C and a pattern")
            << QStringList{"extract", "-C", "out", "Data/ModA - Main.ba2", "Data/ModD - Main.ba2", "*shared*"}
            << QByteArray("D") << "overwritten: meshes/shared.nif of ModA - Main.ba2 by ModD - Main.ba2\n";
        // No plugins.txt is given, so ModD.esp counts as active and its archive comes last, as in
        // the report of data without a list. The earlier holders are all named, in load order.
        QTest::newRow("a folder, in the order the game loads it")
            << QStringList{"extract", "Data", "out"} << QByteArray("D")
            << "overwritten: meshes/shared.nif of Fallout4 - Meshes.ba2, ModB - Main.ba2, ModA - Main.ba2 by "
               "ModD - Main.ba2\n";
    }

    void extractSeveralInLoadOrder()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, shared);
        QFETCH(QString, named);
        // The rows share this folder. A file left by the row before would count as existing, and
        // --skip-existing would then keep the old "A" where "B" is expected.
        QDir(m_dir.filePath("out")).removeRecursively();
        const CliRun r = runKorvoCli(args, m_dir.path());
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.startsWith("Complete.\n"), qPrintable(r.out));
        QVERIFY2(r.out.contains(named), qPrintable(r.out));
        const QMap<QString, QByteArray> files = fileContentsBelow(m_dir.filePath("out"));
        // One file for the name, whatever the letter case each archive gave it.
        QStringList sharedFiles;
        for (const QString &f : files.keys()) {
            if (f.compare("meshes/shared.nif", Qt::CaseInsensitive) == 0)
                sharedFiles << f;
        }
        // On a file system that tells letter case apart, Shared.nif and shared.nif could end up as
        // two files. The check also guards sharedFiles[0] below.
        QCOMPARE(sharedFiles.size(), 1);
        QCOMPARE(files.value(sharedFiles[0]), shared);
    }
};

// Starts the tests with a QCoreApplication, so they need no display. The .moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(CliDataTest)
#include "test_cli_data.moc"

// Wildcard patterns over entry names, and the choice of entries they make.
#include "read/ba2archive.h"
#include "report/extractbox.h"
#include "ba2builder.h"
#include "format/extractresult.h"
#include "files.h"
#include "namepatterncases.h"
#include "read/namepatterns.h"
#include "progressrecorder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Tests wildcard patterns at three levels: one pattern against one name, pattern lists against the
// entries of a small archive built in a temporary folder, and extraction of the entries so chosen.
// Qt Test runs a slot once for each row that its _data partner adds. Compiled pattern lists go to
// matchesNamePattern or to selectEntries, whose entry indices are then handed to extractEntries.
class NamePatternsTest : public QObject {
    Q_OBJECT

private slots:
    void matchesWholeNames_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        // The tag goes through "%s" because addRow takes a printf format; a percent sign in a tag
        // would otherwise be read as a conversion.
        for (const NamePatternCase &c : namePatternCases())
            QTest::addRow("%s", c.tag) << c.pattern << c.name << c.matches;
    }
    void matchesWholeNames()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        NamePatternList list;
        QString error;
        QVERIFY2(compileNamePatterns({pattern}, list, &error), qPrintable(error));
        QCOMPARE(matchesNamePattern(name, list), matches);
    }

    void anyPatternOfTheListMatches()
    {
        NamePatternList list;
        QVERIFY(compileNamePatterns({"*.nif", "*.dds"}, list));
        QVERIFY(matchesNamePattern("a.dds", list));
        QVERIFY(matchesNamePattern("m/a.nif", list));
        QVERIFY(!matchesNamePattern("a.txt", list));
        // Compiling an empty list into the same object drops the two earlier patterns, so a.dds no
        // longer matches. That an empty include list means every entry is a rule of selectEntries,
        // not of the matcher.
        QVERIFY(compileNamePatterns({}, list));
        QVERIFY(!matchesNamePattern("a.dds", list));
    }

    void rangesOutOfOrderAreRefused()
    {
        NamePatternList list;
        // Filled first, so that the empty check at the end proves the failed call clears the list
        // instead of leaving it alone.
        QVERIFY(compileNamePatterns({"*"}, list));
        QString error;
        // The first pattern is valid, yet one bad range refuses the whole list and *.dds is not
        // kept either.
        QVERIFY(!compileNamePatterns({"*.dds", "f[z-a].txt"}, list, &error));
        QCOMPARE(error, QStringLiteral("invalid pattern 'f[z-a].txt': the range z-a is out of order"));
        QVERIFY(list.empty());
    }

    // Include patterns (all entries without one) minus exclude patterns, in
    // archive order.
    void selectEntries_data()
    {
        QTest::addColumn<QStringList>("include");
        QTest::addColumn<QStringList>("exclude");
        // Indices follow the addFile calls of the test: 0 a.nif, 1 iron.DDS, 2 notes.txt, 3
        // sky.dds, 4 readme.txt.
        QTest::addColumn<QVector<uint32_t>>("chosen");
        QTest::addRow("no pattern: every entry") << QStringList() << QStringList() << QVector<uint32_t>{0, 1, 2, 3, 4};
        // Entry 1 is stored as Textures\Armor\iron.DDS, so this row also needs matching to ignore
        // case and * to cross folder separators.
        QTest::addRow("one pattern") << QStringList{"*.dds"} << QStringList() << QVector<uint32_t>{1, 3};
        QTest::addRow("patterns in any order, archive order out")
            << QStringList{"readme.txt", "textures/armor/*"} << QStringList() << QVector<uint32_t>{1, 2, 4};
        QTest::addRow("an entry matched twice counts once")
            << QStringList{"*.dds", "textures/*"} << QStringList() << QVector<uint32_t>{1, 2, 3};
        QTest::addRow("exclude only") << QStringList() << QStringList{"*.dds"} << QVector<uint32_t>{0, 2, 4};
        // The include pattern gives 1, 2 and 3; the exclude pattern then takes away 1 and 2.
        QTest::addRow("exclude wins") << QStringList{"textures/*"} << QStringList{"*/armor/*"} << QVector<uint32_t>{3};
        QTest::addRow("nothing matches") << QStringList{"*.esp"} << QStringList() << QVector<uint32_t>();
    }
    void selectEntries()
    {
        QFETCH(QStringList, include);
        QFETCH(QStringList, exclude);
        QFETCH(QVector<uint32_t>, chosen);
        QTemporaryDir dir;
        Ba2Builder b;
        b.addFile("meshes\\a.nif", "a");
        b.addFile("Textures\\Armor\\iron.DDS", "b");
        b.addFile("textures/armor/notes.txt", "c");
        b.addFile("textures/sky.dds", "d");
        b.addFile("readme.txt", "e");
        Ba2Archive archive;
        QVERIFY2(openBuilt(archive, b, dir), qPrintable(archive.readError));
        NamePatternList in;
        NamePatternList out;
        QVERIFY(compileNamePatterns(include, in));
        QVERIFY(compileNamePatterns(exclude, out));
        // The leading :: is needed, since the slot of the same name hides the free function inside
        // this class.
        const std::vector<uint32_t> got = ::selectEntries(archive, in, out);
        QCOMPARE(QVector<uint32_t>(got.begin(), got.end()), chosen);
    }

    // An entry chosen by a pattern meets every name rule, safety check and
    // result code of a whole run: with the refused entry first, the chosen
    // run and the whole run end alike, and nothing is written outside the
    // output folder. An entry that is not chosen stops nothing.
    void chosenEntriesMeetTheRulesOfAWholeRun_data()
    {
        QTest::addColumn<QByteArray>("refused"); // the first entry, the one chosen
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addRow("leaves the folder")
            << QByteArray("..\\up.txt") << "*up.txt" << -7 << "Unsafe Entry Name: ../up.txt";
        QTest::addRow("absolute") << QByteArray("/abs.txt") << "*abs*" << -7 << "Unsafe Entry Name: /abs.txt";
        QTest::addRow("drive") << QByteArray("c:\\drive.txt") << "c:*" << -7 << "Unsafe Entry Name: c:/drive.txt";
        // Nothing in this name is wrong by itself; it is refused because the test puts a symbolic
        // link called "link" in the output folder.
        QTest::addRow("through a link out of the folder")
            << QByteArray("link/in.txt") << "link/*" << -7 << "Unsafe Entry Name: link/in.txt";
        // The second entry is a file called ok.txt, which cannot also be a folder. The clash must
        // be found even when ok.txt is not among the chosen entries.
        QTest::addRow("the folder side of a file's name")
            << QByteArray("ok.txt/inner") << "*/inner" << -11 << "Invalid Entry Name: ok.txt/inner";
        QTest::addRow("a dot part at the end") << QByteArray("a/.") << "a/?" << -11 << "Invalid Entry Name: a/.";
        QTest::addRow("white space first")
            << QByteArray(" lead.txt") << "*lead*" << -11 << "Invalid Entry Name:  lead.txt";
        // An empty pattern matches just the empty name, so entry 0 is still the single choice.
        QTest::addRow("empty") << QByteArray() << "" << -11 << "Invalid Entry Name: ";
        QTest::addRow("damaged data") << QByteArray("bad.bin") << "*.BIN" << -6 << "Decompress(zlib) Error.";
    }
    void chosenEntriesMeetTheRulesOfAWholeRun()
    {
        SKIP_WITHOUT_SYMBOLIC_LINKS();
        QFETCH(QByteArray, refused);
        QFETCH(QString, pattern);
        QFETCH(int, code);
        QFETCH(QString, message);
        QTemporaryDir dir;
        Ba2Builder b;
        // For bad.bin the declared size is 39 while the data has 40 bytes, so the name passes and
        // the failure comes from unpacking.
        b.addFile(refused, QByteArray(40, 'r'), Codec::Zlib).declaredSize(refused == "bad.bin" ? 39 : 40);
        b.addFile("ok.txt", "ok");
        b.addFile("free.txt", "free");
        Ba2Archive archive;
        QVERIFY2(openBuilt(archive, b, dir), qPrintable(archive.readError));
        const QString out = dir.filePath("x/y/out/");
        QVERIFY(QDir().mkpath(out));
        QVERIFY(QDir().mkpath(dir.filePath("elsewhere")));
        QVERIFY(QFile::link(dir.filePath("elsewhere"), out + "link"));

        NamePatternList in;
        QVERIFY(compileNamePatterns({pattern}, in));
        const std::vector<uint32_t> chosen = ::selectEntries(archive, in, {});
        // Makes sure that the result code below can come from the refused entry alone.
        QCOMPARE(chosen, std::vector<uint32_t>{0});
        ProgressRecorder part;
        QCOMPARE(extractCodeNumber(archive.extractEntries(out, chosen, part.hooks())), code);
        QCOMPARE(extractResultText(archive.extractResult), message);
        // Copied now because the whole run reports through the same extractResult.
        const QString detail = archive.extractResult.detail;
        QVERIFY(!detail.isEmpty());
        const ResultBox partBox = extractResultBox(archive.extractResult);
        // Nothing of the refused entry, nor beside the folder.
        QCOMPARE(entriesIn(dir.filePath("x")), QStringList{"y"});
        QCOMPARE(entriesIn(dir.filePath("x/y")), QStringList{"out"});
        // The link made above is in this folder but is not counted, and damaged data must leave no
        // partial file.
        QCOMPARE(filesBelow(out), QStringList());
        QVERIFY(filesBelow(dir.filePath("elsewhere")).isEmpty());

        ProgressRecorder whole;
        QCOMPARE(extractCodeNumber(archive.extractAll(out, whole.hooks())), code);
        QCOMPARE(extractResultText(archive.extractResult), message);
        QCOMPARE(archive.extractResult.detail, detail);
        const ResultBox wholeBox = extractResultBox(archive.extractResult);
        QCOMPARE(partBox.icon, wholeBox.icon);
        QCOMPARE(partBox.informativeText, wholeBox.informativeText);
        QVERIFY(filesBelow(dir.filePath("elsewhere")).isEmpty());

        // Not chosen, the entry stops nothing.
        NamePatternList rest;
        // Picks index 2 alone; the refused entry is still in the archive at index 0.
        QVERIFY(compileNamePatterns({"free.*"}, rest));
        ProgressRecorder other;
        QCOMPARE(archive.extractEntries(out, ::selectEntries(archive, rest, {}), other.hooks()), ExtractCode::Complete);
        QCOMPARE(readWholeFile(out + "free.txt"), QByteArray("free"));
    }
};

// This main creates no GUI application, so the result boxes are compared as plain values, without
// showing a window.
QTEST_GUILESS_MAIN(NamePatternsTest)
#include "test_namepatterns.moc"

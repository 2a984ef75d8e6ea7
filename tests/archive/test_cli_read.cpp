// korvo-cli list / extract / verify, run as a process.
#include "ba2builder.h"
#include "cli.h"
#include "files.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// An archive of five general entries in three folders, names in mixed case;
// each file holds its base name in lower case.
Ba2Builder fiveEntries()
{
    // Order and spelling are relied on: listNames() compares the whole list in this order, and the
    // pattern tests expect "Textures" and "textures" as two spellings. Both kinds of slash are
    // used on purpose and come out as "/".
    Ba2Builder b;
    b.addFile("meshes\\a.nif", "a");
    b.addFile("Textures\\Armor\\iron.DDS", "iron", Codec::Zlib);
    b.addFile("textures/armor/notes.txt", "notes");
    b.addFile("textures/sky.dds", "sky");
    b.addFile("readme.txt", "readme");
    return b;
}

} // namespace

// The tests build archives with Ba2Builder, write them through write(), run korvo-cli on them and
// compare its exit status, both output streams and the files it leaves. m_dir lives as long as the
// test object and holds the archives of all tests, so a name used for two different archives would
// mix them up; "five.ba2" is written again and again, but with the same entries.
class CliReadTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Builds the archive as the builder stands at this moment and returns the path to hand to
    // korvo-cli. A builder can therefore be changed and written again under another name.
    QString write(const Ba2Builder &b, const QString &name) { return writeFixture(m_dir, name, b.build()); }

private slots:
    // QtTest calls this before the other tests and runs none of them if it fails, so a missing
    // program gives one clear message instead of a failure in each test.
    void initTestCase()
    {
        QVERIFY2(QFileInfo(korvoCliPath()).isExecutable(), "korvo-cli was not built beside the tests");
    }

    void listPrintsSummaryAndNumberedNames()
    {
        Ba2Builder b;
        // More than 1000 entries, so that both the count in the first line and the numbers before
        // the names need a thousands separator.
        for (int i = 0; i < 1002; ++i)
            b.addFile(QByteArray("dir\\f") + QByteArray::number(i) + ".txt", "x");
        // One compressed entry is enough to make the archive's compression line say zlib. The
        // builder's entries can still be changed here, as nothing is built before write().
        b.entries[3].codec = Codec::Zlib;
        b.entries[3].data = QByteArray(1000, 'z');
        const CliRun o = runKorvoCli({"list", write(b, "list.ba2")});
        QCOMPARE(o.exitCode, 0);
        const QStringList lines = o.out.split('\n');
        QCOMPARE(lines[0], QStringLiteral("BA2 Ver.1 (1,002 files)"));
        QCOMPARE(lines[1], QStringLiteral("Format: General"));
        QVERIFY2(lines[2].startsWith("Compression: zlib ("), qPrintable(lines[2]));
        // Three summary lines come first, so entry n stands at lines[n + 2]: entry 1 at index 3,
        // entry 1,000 at index 1002.
        QCOMPARE(lines[3], QStringLiteral("1: dir/f0.txt"));
        QCOMPARE(lines[1002], QStringLiteral("1,000: dir/f999.txt"));
        QCOMPARE(lines[1004], QStringLiteral("1,002: dir/f1001.txt"));
        // 3 summary lines, 1002 names and the empty string that split() leaves after the last
        // newline make 1006.
        QCOMPARE(lines.size(), 1006); // and the final newline
    }

    void extractReportsTheResult()
    {
        Ba2Builder b;
        b.addFile("a/one.txt", "one");
        // One stored and one compressed entry, so both ways of unpacking are run and their
        // contents compared below.
        b.addFile("two.txt", QByteArray(300, 't'), Codec::Zlib);
        const QString archive = write(b, "x.ba2");
        const QString out = m_dir.filePath("out");
        QVERIFY(QDir().mkpath(out));
        // Outside a terminal: the result, and no progress.
        CliRun o = runKorvoCli({"extract", archive, out});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(o.out, QStringLiteral("Complete.\n"));
        QCOMPARE(o.err, QString());
        QCOMPARE(readWholeFile(out + "/a/one.txt"), QByteArray("one"));
        QCOMPARE(readWholeFile(out + "/two.txt"), QByteArray(300, 't'));

        // Failures, their headline too, go to stderr.
        const QString notAFolder = m_dir.filePath("a file");
        // An ordinary file stands where the output folder is expected.
        QVERIFY(writeWholeFile(notAFolder, "x"));
        o = runKorvoCli({"extract", archive, notAFolder});
        QCOMPARE(o.exitCode, 1);
        QCOMPARE(o.out, QString());
        // The headline and the detail are separate lines, each with the program's name in front,
        // and stdout stays empty so that a script reading it sees no half result.
        QCOMPARE(o.err,
                 QStringLiteral("korvo-cli: Output Folder Not Found.\nkorvo-cli: %1: not a folder\n").arg(notAFolder));

        // The failure's detail ends stderr: the entry, and why.
        b.entries[1].unpackedOverride = 299;
        // The entry now declares 299 bytes while its data still inflates to 300, and the mismatch
        // has to be noticed. The output folder already holds the good files of the first run, so
        // it is not checked again here.
        o = runKorvoCli({"extract", write(b, "bad.ba2"), out});
        QCOMPARE(o.exitCode, 1);
        QCOMPARE(o.out, QString());
        // The start and the end of stderr are compared apart, which leaves room for other lines
        // between the headline and the detail.
        QVERIFY2(o.err.startsWith("korvo-cli: Decompress(zlib) Error.\n"), qPrintable(o.err));
        QVERIFY2(o.err.endsWith("\nkorvo-cli: two.txt: does not inflate (zlib) to its size of 299 bytes\n"),
                 qPrintable(o.err));
    }

    // Patterns choose entries by their whole name, ignoring case, with "*"
    // crossing folders, and a folder everything below it; --exclude takes
    // entries out again.
    void extractChoosesEntriesByPattern_data()
    {
        QTest::addColumn<QStringList>("patterns"); // and --exclude options
        // The files are given in the order filesBelow() lists them, not in that of the patterns or
        // the archive: "two patterns" asks for readme.txt first and still expects meshes/a.nif
        // first.
        QTest::addColumn<QStringList>("files"); // what the output folder holds afterwards
        QTest::addRow("every texture") << QStringList{"*.dds"}
                                       << QStringList{"Textures/Armor/iron.DDS", "textures/sky.dds"};
        QTest::addRow("a folder's tree") << QStringList{"TEXTURES/ARMOR/*"}
                                         << QStringList{"Textures/Armor/iron.DDS", "textures/armor/notes.txt"};
        QTest::addRow("two patterns") << QStringList{"readme.txt", "meshes/*"}
                                      << QStringList{"meshes/a.nif", "readme.txt"};
        // "?" stands for one character and "[fg]" for one of the two, so "a" and "f" fill them to
        // match meshes/a.nif.
        QTest::addRow("question mark and class") << QStringList{"meshes/?.ni[fg]"} << QStringList{"meshes/a.nif"};
        QTest::addRow("exclude from a pattern") << QStringList{"textures/*", "--exclude", "*.txt"}
                                                << QStringList{"Textures/Armor/iron.DDS", "textures/sky.dds"};
        QTest::addRow("exclude alone, joined with =") << QStringList{"--exclude=*.dds", "--exclude", "meshes/*"}
                                                      << QStringList{"readme.txt", "textures/armor/notes.txt"};
        QTest::addRow("a pattern after --") << QStringList{"--", "readme.txt"} << QStringList{"readme.txt"};
        // A folder as a pattern is all below it, as in tar.
        QTest::addRow("a bare folder") << QStringList{"meshes"} << QStringList{"meshes/a.nif"};
        QTest::addRow("a folder with a slash, in another case")
            << QStringList{"Textures/Armor/"} << QStringList{"Textures/Armor/iron.DDS", "textures/armor/notes.txt"};
        QTest::addRow("a folder typed the Windows way")
            << QStringList{"textures\\armor"} << QStringList{"Textures/Armor/iron.DDS", "textures/armor/notes.txt"};
        // "textures" takes three entries and the excluded folder removes the two below
        // Textures/Armor, so an exclusion ignores case and covers a whole folder just as a pattern
        // does.
        QTest::addRow("a bare folder excluded")
            << QStringList{"textures", "--exclude", "textures/armor"} << QStringList{"textures/sky.dds"};
    }
    void extractChoosesEntriesByPattern()
    {
        QFETCH(QStringList, patterns);
        QFETCH(QStringList, files);
        const QString archive = write(fiveEntries(), "five.ba2");
        // Each row gets a new folder, so what filesBelow() finds was written by this run alone.
        QTemporaryDir out;
        const CliRun o = runKorvoCli(QStringList{"extract", archive, out.path()} + patterns);
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(o.out, QStringLiteral("Complete.\n"));
        QCOMPARE(o.err, QString());
#if defined(Q_OS_WIN)
        // One folder for "Textures" and "textures": the first entry names it.
        QStringList written = filesBelow(out.path());
        // Both lists are put in lower case, since there the spelling of the shared folder depends
        // on which entry made it.
        QStringList wanted = files;
        for (QString &w : written)
            w = w.toLower();
        for (QString &w : wanted)
            w = w.toLower();
        QCOMPARE(written, wanted);
#else
        QCOMPARE(filesBelow(out.path()), files);
#endif
        // Comparing contents shows that each path got its own entry's data:
        // Textures/Armor/iron.DDS has to hold "iron". The names differ in case from the data,
        // hence toLower().
        for (const QString &file : files)
            QCOMPARE(readWholeFile(out.filePath(file)), QFileInfo(file).baseName().toLower().toUtf8());
    }

    // Patterns that choose nothing write nothing and say so, with a status
    // of their own that a script can tell from a failed run.
    void extractWithPatternsThatChooseNothing()
    {
        const QString archive = write(fiveEntries(), "five.ba2");
        // Both runs share this folder, which works because each must leave it empty.
        QTemporaryDir out;
        // Each pattern that matches nothing is named first ("*.nif" matches,
        // only to be excluded).
        const QList<QPair<QStringList, QString>> runs{
            {{"*.esp", "textures/x"},
             "korvo-cli: no entry matches '*.esp'\nkorvo-cli: no entry matches 'textures/x'\n"},
            {{"*.nif", "--exclude", "meshes"}, ""}};
        // The second run expects no line about a single pattern: "*.nif" did match meshes/a.nif
        // before the exclusion removed it. Only the closing line, with the archive's path, is
        // common to both.
        for (const auto &run : runs) {
            const CliRun o = runKorvoCli(QStringList{"extract", archive, out.path()} + run.first);
            // Status 3 is kept apart from 1, a run that failed, and 2, a command line that could
            // not be used.
            QCOMPARE(o.exitCode, 3);
            QVERIFY(o.out.isEmpty());
            QCOMPARE(
                o.err,
                run.second +
                    QStringLiteral("korvo-cli: no entry of %1 matches the patterns; nothing extracted\n").arg(archive));
            QVERIFY(filesBelow(out.path()).isEmpty());
        }
    }

    // A chosen entry meets the name rules and the link checks of a whole
    // extraction, with the same result texts; entries not chosen do not
    // stop the run.
    void chosenEntriesKeepTheNameRules_data()
    {
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("files"); // what the output folder holds afterwards
        // The stored name is "..\evil.txt"; it is matched and reported with "/" like other names.
        QTest::addRow("leaves the folder")
            << QStringList{"*evil*"} << 1 << "Unsafe Entry Name: ../evil.txt" << QStringList();
        // a.txt is written, evil.txt is excluded, and x is refused because x/y needs a folder of
        // that name. The files written before the refusal stay.
        QTest::addRow("safe entries beside it")
            << QStringList{"*", "--exclude", "../*"} << 1 << "Invalid Entry Name: x" << QStringList{"a.txt"};
        QTest::addRow("a file beside its own folder, the folder not chosen")
            << QStringList{"x"} << 1 << "Invalid Entry Name: x" << QStringList();
        // "link" is a symbolic link that the test puts in the output folder before the run, so
        // writing link/in.txt would follow it into another folder.
        QTest::addRow("through a link out of the folder")
            << QStringList{"link/*"} << 1 << "Unsafe Entry Name: link/in.txt" << QStringList();
        QTest::addRow("a folder beside a file of its name, the file not chosen")
            << QStringList{"x/*"} << 1 << "Invalid Entry Name: x/y" << QStringList();
        // The capital letter checks once more that patterns ignore case. The bad names are all in
        // the archive, but none is chosen and the run succeeds.
        QTest::addRow("only safe names") << QStringList{"A.*"} << 0 << "Complete." << QStringList{"a.txt"};
    }
    void chosenEntriesKeepTheNameRules()
    {
        SKIP_WITHOUT_SYMBOLIC_LINKS();
        QFETCH(QStringList, patterns);
        QFETCH(int, status);
        QFETCH(QString, result);
        QFETCH(QStringList, files);
        Ba2Builder b;
        // One archive serves all rows: an ordinary name, one that climbs out of the folder, a file
        // and a folder both called x, and one that passes through the link made below.
        b.addFile("a.txt", "a");
        b.addFile("..\\evil.txt", "evil");
        b.addFile("x", "x");
        b.addFile("x/y", "y");
        b.addFile("link/in.txt", "in");
        const QString archive = write(b, "names.ba2");
        // Deep enough that "../evil.txt" would still land inside dir.
        QTemporaryDir dir;
        const QString out = dir.filePath("above/out");
        QVERIFY(QDir().mkpath(out));
        QVERIFY(QDir().mkpath(dir.filePath("elsewhere")));
        // QFile::link() takes the target first and the new link's name second: out/link points to
        // the folder "elsewhere" beside "above".
        QVERIFY(QFile::link(dir.filePath("elsewhere"), out + "/link"));
        const CliRun o = runKorvoCli(QStringList{"extract", archive, out} + patterns);
        QCOMPARE(o.exitCode, status);
        // Success is the whole of stdout. On failure only the first line of stderr is fixed, as
        // details may follow it.
        if (status == 0)
            QCOMPARE(o.out, result + "\n");
        else
            QVERIFY2(o.out.isEmpty() && o.err.startsWith("korvo-cli: " + result + "\n"), qPrintable(o.err));
        QCOMPARE(filesBelow(out), files);
        // Looks behind the link itself, where a file written through it would land.
        QVERIFY(filesBelow(dir.filePath("elsewhere")).isEmpty());
        // "above" may hold nothing but the expected files, each now with "out/" in front, so an
        // evil.txt beside "out" would show up here. replaceInStrings() changes the list in place,
        // so this has to stay the last use of it.
        QCOMPARE(filesBelow(dir.filePath("above")), files.replaceInStrings(QRegularExpression("^"), "out/"));
    }

    // --long: the sizes of each entry (packed: the bytes it takes in the
    // archive), and for a texture its format, dimensions, mips and chunks.
    void listLongAddsSizesAndTextureFields()
    {
        Ba2Builder g;
        g.addFile("stored.txt", QByteArray(1500, 's'));
        g.addFile("packed.bin", QByteArray(4000, 'p'), Codec::Zlib);
        g.addFile("empty", "");
        CliRun o = runKorvoCli({"list", "--long", write(g, "long.ba2")});
        QCOMPARE(o.exitCode, 0);
        // The packed size is computed with packItem() and not written as a number, because it
        // depends on the zlib library in use.
        const int packed = packItem(QByteArray(4000, 'p'), Codec::Zlib).size();
        // mid(3) skips the three summary lines; the last empty string is what follows the final
        // newline.
        QCOMPARE(o.out.split('\n').mid(3), (QStringList{
                                               "1: stored.txt  unpacked 1,500  packed 1,500",
                                               QStringLiteral("2: packed.bin  unpacked 4,000  packed %1").arg(packed),
                                               "3: empty  unpacked 0  packed 0",
                                               "",
                                           }));

        Ba2Builder t;
        t.texture = true;
        // Two chunks of 2048 and 600 bytes make an unpacked size of 2,648. The first is stored and
        // the second compressed, so the packed size is 2048 plus the packed size of the second.
        t.addTexture("t/a.dds", {TestChunk(QByteArray(2048, 'a')), TestChunk(QByteArray(600, 'b'), Codec::Zlib)})
            .format(98)
            .dimensions(64, 32)
            .mips(7);
        // A format number without a known name is printed as "format 200" instead of failing the
        // list.
        t.addTexture("t/odd.dds", {TestChunk("odd")}).format(200).dimensions(1, 1);
        // A texture without chunks has sizes of 0. Its 4x4 and single mip are the builder's
        // defaults, as neither is set here.
        t.addTexture("t/none.dds").format(28);
        // Here the option follows the archive, while the run above had it in front; both orders
        // have to work.
        o = runKorvoCli({"list", write(t, "longtex.ba2"), "--long"});
        QCOMPARE(o.exitCode, 0);
        const int chunk2 = packItem(QByteArray(600, 'b'), Codec::Zlib).size();
        // The expected number is grouped with the English locale, so the test does not depend on
        // the system's language. The sum is at least 2048 and so always needs a separator.
        QCOMPARE(o.out.split('\n').mid(3),
                 (QStringList{
                     QStringLiteral("1: t/a.dds  unpacked 2,648  packed %1  BC7_UNORM 64x32  mips 7  chunks 2")
                         .arg(QLocale(QLocale::English).toString(2048 + chunk2)),
                     "2: t/odd.dds  unpacked 3  packed 3  format 200 1x1  mips 1  chunks 1",
                     "3: t/none.dds  unpacked 0  packed 0  R8G8B8A8_UNORM 4x4  mips 1  chunks 0",
                     "",
                 }));
    }

    // --json: one document with the summary lines, the header's facts and
    // totals, and every entry with its number, name, sizes and texture fields.
    void listJsonIsOneDocument()
    {
        Ba2Builder t;
        t.version = 3;
        t.texture = true;
        // The name is stored with a backslash and expected with "/" below. One LZ4 chunk and one
        // stored chunk make sure that the sizes add up over both kinds.
        t.addTexture("Tex\\A.dds", {TestChunk(QByteArray(300, 'a'), Codec::Lz4), TestChunk("bb")})
            .format(71)
            .dimensions(16, 8)
            .mips(2);
        t.addTexture("b.dds", {TestChunk("cc")}).format(201);
        const QString path = write(t, "json.ba2");
        const CliRun o = runKorvoCli({"list", "--json", path});
        QCOMPARE(o.exitCode, 0);
        QVERIFY(o.err.isEmpty());
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(o.out.toUtf8(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        const QJsonObject root = doc.object();
        const int packed = packItem(QByteArray(300, 'a'), Codec::Lz4).size();
        // The plain list of the same archive supplies the expected summary, so the two forms of
        // output cannot drift apart in their wording.
        const CliRun lines = runKorvoCli({"list", path});
        QCOMPARE(root["summary"].toArray().toVariantList(),
                 QVariantList(
                     {lines.out.section('\n', 0, 0), lines.out.section('\n', 1, 1), lines.out.section('\n', 2, 2)}));
        QCOMPARE(root["archive"].toString(), path);
        QCOMPARE(root["version"].toInt(), 3);
        QCOMPARE(root["type"].toString(), QStringLiteral("DX10"));
        QCOMPARE(root["fileCount"].toInt(), 2);
        QCOMPARE(root["compression"].toString(), QStringLiteral("LZ4"));
        QCOMPARE(root["compressionMethod"].toInt(), 3);
        // The sums of every entry's sizes, stored items too.
        QCOMPARE(root["packedTotal"].toInt(), packed + 2 + 2);
        // 300 and 2 bytes from the first texture's chunks and 2 from the second's: 304. The packed
        // total differs only in the chunk that is compressed.
        QCOMPARE(root["unpackedTotal"].toInt(), 300 + 2 + 2);
        const QJsonArray entries = root["entries"].toArray();
        QCOMPARE(entries.size(), 2);
        QJsonObject a = entries[0].toObject();
        // The size of the file extract writes: its DDS header and the data.
        QTemporaryDir out;
        // The pattern is in lower case, but the file is written under the archive's own spelling,
        // Tex/A.dds.
        QCOMPARE(runKorvoCli({"extract", path, out.path(), "tex/a.dds"}).exitCode, 0);
        // take() also removes the value from the object. That is needed for the next comparison,
        // which checks all the other keys at once and would fail on one it does not list.
        QCOMPARE(a.take("extractedSize").toInt(), int(QFileInfo(out.filePath("Tex/A.dds")).size()));
        QCOMPARE(a, (QJsonObject{{"index", 1},
                                 {"name", "Tex/A.dds"},
                                 {"unpackedSize", 302},
                                 {"packedSize", packed + 2},
                                 {"dxgiFormat", 71},
                                 {"format", "BC1_UNORM"},
                                 {"width", 16},
                                 {"height", 8},
                                 {"mips", 2},
                                 {"chunks", 2}}));
        QCOMPARE(entries[1].toObject()["index"].toInt(), 2);
        // Format 201 has no name to give, so a reader has to be ready for null here.
        QVERIFY(entries[1].toObject()["format"].isNull());
        QVERIFY(entries[1].toObject()["extractedSize"].isNull()); // extraction refuses its format

        Ba2Builder g;
        g.addFile("x.txt", "x");
        const QJsonObject general =
            QJsonDocument::fromJson(runKorvoCli({"list", "--json", write(g, "g.ba2")}).out.toUtf8()).object();
        QCOMPARE(general["type"].toString(), QStringLiteral("GNRL"));
        QCOMPARE(general["compression"].toString(), QStringLiteral("none"));
        QVERIFY(!general.contains("compressionMethod"));
        // The whole object is compared, so a general entry must carry none of the texture keys,
        // nor an extractedSize.
        QCOMPARE(general["entries"].toArray()[0].toObject(),
                 (QJsonObject{{"index", 1}, {"name", "x.txt"}, {"unpackedSize", 1}, {"packedSize", 1}}));
    }

    // The totals are the sums of every entry's sizes, for a stored archive
    // too (where no item is compressed).
    void listJsonTotalsOfAStoredArchive()
    {
        Ba2Builder g;
        g.addFile("a.txt", QByteArray(1000, 'a'));
        g.addFile("b/c.bin", QByteArray(2345, 'c'));
        const CliRun r = runKorvoCli({"list", "--json", write(g, "stored.ba2")});
        QCOMPARE(r.exitCode, 0);
        const QJsonObject root = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(root["compression"].toString(), QStringLiteral("none"));
        // 1000 + 2345 bytes; with nothing compressed the packed total is the same number.
        QCOMPARE(root["unpackedTotal"].toInt(), 3345);
        QCOMPARE(root["packedTotal"].toInt(), 3345);
    }

    // --json is written entry by entry, in the very bytes that QJsonDocument
    // gives the same document built whole (which it was before): the
    // document read back and written again by Qt is unchanged, escapes,
    // key order, indents and numbers alike.
    void listJsonIsQtsOwnLayout_data()
    {
        // The builder itself is the column, so the test can both write the archive and count its
        // entries afterwards.
        QTest::addColumn<Ba2Builder>("archive");
        QTest::addColumn<QString>("fileName");
        Ba2Builder t;
        t.version = 3;
        t.texture = true;
        // Format 200 in the next texture has no name, so this row also covers null values in the
        // layout.
        t.addTexture("t/a.dds", {TestChunk(QByteArray(300, 'a'), Codec::Lz4), TestChunk("bb")}).format(71);
        t.addTexture("t/odd.dds", {TestChunk("odd")}).format(200).dimensions(1, 1);
        QTest::addRow("texture, version 3") << t << "t.ba2";
        Ba2Builder v1;
        v1.texture = true;
        // 1000000 is a number that a short floating-point form would give as 1e+06; it has to come
        // out with all its digits.
        v1.addTexture("t/big.dds", {TestChunk(QByteArray(1000000, 'x'))}).format(98).dimensions(1024, 1024).mips(11);
        QTest::addRow("texture, version 1, a size of a million") << v1 << "t1.ba2";
        Ba2Builder names;
        // The names mix control characters, a quote, a character outside the basic plane, and
        // bytes that are not UTF-8. The literal before "bom" is split because "b" is a hexadecimal
        // digit and would become part of the \xBF escape.
        for (const QByteArray &name :
             {QByteArray("esc\x1b[31mred"), QByteArray("line\nbreak\ttab\rcr\x08\x0c\x01\x1f"), QByteArray("del\x7f"),
              QByteArray("c1 \xC2\x9B and \xC2\x85"), QByteArray("latin1 caf\xE9\x01"),
              QByteArray("mid \xEF\xBB\xBF"
                         "bom"),
              QByteArray("quote\" and \xF0\x9F\x98\x80"), QByteArray("\xE6\x97\xA5\xE6\x9C\xAC")})
            names.addFile(name, "x", Codec::Zlib);
        // The archive's own path is part of the document as well, so the file name also has
        // characters that need escaping.
        QTest::addRow("names to escape") << names << QString::fromUtf8("we\"ird \\ \xC3\xA9\x01.ba2");
        Ba2Builder many;
        // The sizes run from 0 to 49 and start again, so empty entries are among them.
        for (int i = 0; i < 3000; ++i)
            many.addFile("folder/entry number " + QByteArray::number(i) + ".txt", QByteArray(i % 50, 'm'));
        QTest::addRow("more than one output buffer") << many << "many.ba2";
    }
    void listJsonIsQtsOwnLayout()
    {
        QFETCH(Ba2Builder, archive);
        QFETCH(QString, fileName);
#if defined(Q_OS_WIN)
        if (fileName.contains(QLatin1Char('"')))
            QSKIP("Windows holds no \" nor \\ in a file name");
#endif
        const CliRun r = runKorvoCli({"list", "--json", write(archive, fileName)});
        QCOMPARE(r.exitCode, 0);
        const QByteArray out = r.out.toUtf8();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(out, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        // The comparison after this one would also pass for a document that had lost entries,
        // since what is left would read and write back unchanged. The count rules that out.
        QCOMPARE(doc["entries"].toArray().size(), archive.entries.size());
        // Compared as bytes: a difference in one space, one escape or the order of two keys fails
        // the test.
        QCOMPARE(out, doc.toJson(QJsonDocument::Indented));
    }

    // --names: the names alone, one a line, as extract and patterns take them.
    void listNames()
    {
        const CliRun r = runKorvoCli({"list", "--names", write(fiveEntries(), "five.ba2")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QString());
        // The names come in archive order and without the summary lines. Backslashes are shown as
        // "/", while upper and lower case stay as stored.
        QCOMPARE(r.out, QStringLiteral("meshes/a.nif\nTextures/Armor/iron.DDS\ntextures/armor/notes.txt\n"
                                       "textures/sky.dds\nreadme.txt\n"));
    }

    // Names that are not valid UTF-8 (Latin-1, as Windows tools write them)
    // read as Windows-1252 wherever a name becomes text or a path: listed, in
    // JSON, extracted and matched, so two of them stay two.
    void namesThatAreNotUtf8()
    {
        Ba2Builder b;
        // A lone \xE9 or \xE8 is not valid UTF-8. If both were read as a replacement character,
        // the two names would become one and the second file would overwrite the first.
        b.addFile("caf\xE9.txt", "e acute"); // Latin-1
        b.addFile("caf\xE8.txt", "e grave");
        // This name is valid UTF-8 and has to stay so: read as Windows-1252, each accented letter
        // would turn into two characters.
        b.addFile("\xC3\xA9t\xC3\xA9.txt", "utf-8");
        b.addFile("\x80uro.txt", "euro"); // Windows-1252's euro sign
        b.addFile("\xEF\xBB\xBF"
                  "bom.txt",
                  "bom"); // UTF-8 behind a byte-order mark
        const QString archive = write(b, "latin1.ba2");
        // Holds the first four names only. The fifth, with the byte-order mark, is left out of the
        // line and JSON comparisons and is covered by the comparison of all names further down.
        const QStringList names{QString::fromUtf8("caf\xC3\xA9.txt"), QString::fromUtf8("caf\xC3\xA8.txt"),
                                QString::fromUtf8("\xC3\xA9t\xC3\xA9.txt"), QString::fromUtf8("\xE2\x82\xACuro.txt")};
        CliRun r = runKorvoCli({"list", archive});
        QCOMPARE(r.exitCode, 0);
        const QStringList lines = r.out.split('\n').mid(3, 4);
        QCOMPARE(lines, (QStringList{"1: " + names[0], "2: " + names[1], "3: " + names[2], "4: " + names[3]}));

        const QJsonArray entries = QJsonDocument::fromJson(runKorvoCli({"list", "--json", archive}).out.toUtf8())
                                       .object()["entries"]
                                       .toArray();
        QCOMPARE(entries.size(), 5);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(entries[i].toObject()["name"].toString(), names[i]);

        // Extracted under the names list gives, each with its own data.
        QTemporaryDir out;
        r = runKorvoCli({"extract", archive, out.path()});
        QCOMPARE(r.exitCode, 0);
        QMap<QString, QByteArray> files = fileContentsBelow(out.path());
#ifdef Q_OS_WIN
        // Qt's folder listing on Windows turns each name into a QString
        // through fromWCharArray, which takes a leading U+FEFF for a
        // byte-order mark and drops it: that file, which korvo-cli made
        // under its whole name, is read by it, and removed before the
        // folder is listed again.
        const QString withMark = out.path() + QLatin1Char('/') + QChar(0xFEFF) + QStringLiteral("bom.txt");
        // Reading the file by its full name proves that it exists with the mark in front, which
        // the listing cannot show.
        QCOMPARE(readWholeFile(withMark), QByteArray("bom"));
        QVERIFY(QFile::remove(withMark));
        files = fileContentsBelow(out.path());
        // Puts the file back under its real name, so that the comparison with the printed names is
        // the same on each platform.
        files.insert(QChar(0xFEFF) + QStringLiteral("bom.txt"), "bom");
#endif
        // The two names that differ in a single byte each have their own data, so neither replaced
        // the other.
        QCOMPARE(files.value(names[0]), QByteArray("e acute"));
        QCOMPARE(files.value(names[1]), QByteArray("e grave"));
        QCOMPARE(files.value(names[3]), QByteArray("euro"));
        QStringList listed = runKorvoCli({"list", "--names", archive}).out.split('\n', Qt::SkipEmptyParts);
        // The names come in archive order, but QMap keeps its keys sorted, so the list is sorted
        // before the two are compared.
        listed.sort();
        // All five names that list prints are the names of files that extract wrote, no more and
        // no fewer.
        QCOMPARE(listed, files.keys());

        // Patterns match the names as they read.
        QTemporaryDir some;
        // The accented name is passed as ordinary text, though the archive stores it as a single
        // byte; "*uro.txt" needs no euro sign to be typed.
        r = runKorvoCli({"extract", archive, some.path(), names[0], QStringLiteral("*uro.txt")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(filesBelow(some.path()), (QStringList{names[0], names[3]}));
        QTemporaryDir both;
        // "?" takes one character of the name as read, so it matches either accented letter. In
        // the result \xC3\xA8 sorts before \xC3\xA9, which puts names[1] first.
        r = runKorvoCli({"extract", archive, both.path(), "caf?.txt"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(filesBelow(both.path()), (QStringList{names[1], names[0]}));
    }

    // A failed write to standard output is an error, named with the
    // system's reason, however much was written.
    void writeErrorsOnStandardOutput_data()
    {
        QTest::addColumn<QStringList>("args");
        // ARCHIVE, LARGE and OUT are placeholders that the test replaces with real paths, since
        // the files do not exist yet when the rows are made.
        QTest::addRow("list") << QStringList{"list", "ARCHIVE"};
        QTest::addRow("list of more than one buffer") << QStringList{"list", "LARGE"};
        QTest::addRow("list --json") << QStringList{"list", "--json", "ARCHIVE"};
        QTest::addRow("list --names") << QStringList{"list", "--names", "LARGE"};
        QTest::addRow("list --long") << QStringList{"list", "-l", "ARCHIVE"};
        QTest::addRow("verify") << QStringList{"verify", "ARCHIVE"};
        QTest::addRow("extract") << QStringList{"extract", "ARCHIVE", "OUT"};
        QTest::addRow("--help") << QStringList{"--help"};
    }
    void writeErrorsOnStandardOutput()
    {
        QFETCH(QStringList, args);
        // Each write to /dev/full fails with ENOSPC, which imitates a full disk without filling
        // one.
        if (!QFileInfo::exists("/dev/full"))
            QSKIP("this system has no /dev/full");
        Ba2Builder large;
        // 5000 names of about 30 bytes make some 150,000 bytes of output, so writes already fail
        // during the run and not just when the last buffer is flushed at the end.
        for (int i = 0; i < 5000; ++i)
            large.addFile("folder/a name of some length " + QByteArray::number(i), "x");
        QTemporaryDir out;
        args.replaceInStrings("LARGE", write(large, "large.ba2"));
        args.replaceInStrings("ARCHIVE", write(fiveEntries(), "five.ba2"));
        args.replaceInStrings("OUT", out.path());
        CliRunSetup setup;
        setup.outputFile = "/dev/full";
        const CliRun r = runKorvoCli(args, setup);
        // The command's own work succeeds here; the lost output alone has to turn the status into
        // 1.
        QCOMPARE(r.exitCode, 1);
        // The reason is taken from strerror() and not spelled out, as its wording depends on the C
        // library.
        QCOMPARE(r.err,
                 QStringLiteral("korvo-cli: write error: %1\n").arg(QString::fromLocal8Bit(std::strerror(ENOSPC))));
    }

    // An archive is read by seeking, so a pipe or standard input is refused
    // in one plain line, and no warning of Qt's own comes along. A folder
    // stands for its archives: one without any is named.
    void archivesMustBeRegularFiles_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
#ifdef Q_OS_WIN
        // A named pipe the test serves (PIPE), and the null device.
        QTest::addRow("a pipe") << QStringList{"list", "PIPE"}
                                << "cannot read PIPE: the archive must be a regular file, not a pipe or a device "
                                   "[not-a-file]";
        QTest::addRow("a device") << QStringList{"list", "NUL"}
                                  << "cannot read NUL: the archive must be a regular file, not a pipe or a device "
                                     "[not-a-file]";
#else
        // The standard input that the test supplies is opened here by its path, and not as "-" as
        // in a later row.
        QTest::addRow("a pipe") << QStringList{"list", "/dev/stdin"}
                                << "cannot read /dev/stdin: the archive must be a regular file, not a pipe or a "
                                   "device [not-a-file]";
#endif
        QTest::addRow("standard input")
            << QStringList{"verify", "-"}
            << "cannot read -: the archive must be a regular file, not standard input [not-a-file]";
        // "." is the temporary working directory, which is empty. The output folder "out" must not
        // be created either; the last check of the test sees to that.
        QTest::addRow("a folder without archives") << QStringList{"extract", ".", "out"}
                                                   << "no archive (*.ba2) in the folder .";
    }
    void archivesMustBeRegularFiles()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
#ifdef Q_OS_WIN
        // The server end stays open and never writes: a read of the pipe
        // would wait for as long.
        const QString pipeName = QStringLiteral("\\\\.\\pipe\\korvo-test-%1").arg(QCoreApplication::applicationPid());
        // The process number in the pipe's name keeps test programs that run at the same time
        // apart.
        const HANDLE pipe =
            CreateNamedPipeW(reinterpret_cast<const wchar_t *>(pipeName.utf16()), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE,
                             PIPE_UNLIMITED_INSTANCES, 0, 65536, 0, nullptr);
        QVERIFY(pipe != INVALID_HANDLE_VALUE);
        // Closes the pipe on each way out, including the early return of a failed QCOMPARE. The
        // check for INVALID_HANDLE_VALUE has to come first, because unique_ptr takes only null for
        // "no handle".
        const std::unique_ptr<void, decltype(&CloseHandle)> server(pipe, &CloseHandle);
        // The name goes into both the arguments and the expected message, which quotes it.
        args.replaceInStrings("PIPE", pipeName);
        error.replace("PIPE", pipeName);
#endif
        QTemporaryDir dir;
        CliRunSetup setup;
        setup.workingDir = dir.path();
        // The input is a complete, valid archive, so the refusal can only come from the kind of
        // file and not from its contents.
        setup.input = fiveEntries().build();
        const CliRun r = runKorvoCli(args, setup);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, "korvo-cli: " + error + "\n");
        // The refused command has left nothing behind in its working directory.
        QVERIFY(entriesIn(dir.path()).isEmpty());
    }

    void verifyNamesDamagedEntries()
    {
        Ba2Builder b;
        b.addFile("fine.txt", "fine");
        const CliRun good = runKorvoCli({"verify", write(b, "good.ba2")});
        QCOMPARE(good.exitCode, 0);
        QCOMPARE(good.out, QStringLiteral("undamaged: 1 entry, 1 items decoded\n"));

        // The good entry stays in the builder, so the damaged ones are numbers 2 and 3 and the
        // total says "2 of 3". This one holds 50 bytes and declares 49.
        b.addFile("broken.bin", QByteArray(50, 'b'), Codec::Zlib).unpackedOverride = 49;
        // 1 << 31 is 2147483648, far past the end of this small file. The "u" matters, as the
        // shift would overflow a signed int.
        b.addFile("far.bin", "far").offsetOverride = 1u << 31;
        const CliRun bad = runKorvoCli({"verify", write(b, "bad.ba2")});
        // The status is 1, but the report is still the command's result and so goes to stdout.
        QCOMPARE(bad.exitCode, 1);
        const QStringList lines = bad.out.split('\n');
        // Two damaged entries, the total and the empty string after the last newline. Checking
        // goes on past the first damaged entry, unlike an extraction.
        QCOMPARE(lines.size(), 4); // and the final newline
        QCOMPARE(lines[0], QStringLiteral("damaged: 2: broken.bin: does not inflate (zlib) to its size of 49 bytes"));
        QVERIFY2(lines[1].startsWith("damaged: 3: far.bin: data outside the file (offset 2147483648, "),
                 qPrintable(lines[1]));
        QCOMPARE(lines[2], QStringLiteral("damaged: 2 of 3 entries"));
    }

    // --jobs sets the threads that decode: any number gives the same output,
    // the same files and the same report as one thread, a failure included.
    void jobsChangeNothingButTheThreads_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addRow("undamaged") << false;
        QTest::addRow("a damaged entry in the middle") << true;
    }
    void jobsChangeNothingButTheThreads()
    {
        QFETCH(bool, damaged);
        Ba2Builder b;
        // The sizes grow from 1000 to 146000 bytes, so with several threads later small jobs and
        // earlier large ones can finish out of order. Every fourth entry is stored and the others
        // compressed.
        for (int i = 0; i < 30; ++i) {
            TestEntry &e =
                b.addFile("d" + QByteArray::number(i % 3) + "/f" + QByteArray::number(i),
                          QByteArray(1000 + 5000 * i, char('a' + i % 26)), i % 4 ? Codec::Zlib : Codec::Stored);
            // Entry 14 is compressed, as 14 % 4 is 2, and holds 1000 + 5000 * 14 = 71000 bytes,
            // which is more than the 70000 declared here.
            if (damaged && i == 14)
                e.declaredSize(70000); // less than it inflates to
        }
        const QString archive = write(b, "jobs.ba2");
        QList<CliRun> runs;
        QList<QMap<QString, QByteArray>> trees;
        // The first set is the reference with one thread, and the last gives no count and so tests
        // the default.
        const QList<QStringList> options{{"--jobs", "1"}, {"--jobs=4"}, {}};
        for (const QStringList &jobs : options) {
            QTemporaryDir out;
            runs << runKorvoCli(QStringList{"extract"} + jobs + QStringList{archive, out.path()});
            // The files are read here because the temporary folder is deleted at the end of each
            // pass.
            trees << fileContentsBelow(out.path());
            runs << runKorvoCli(QStringList{"verify", archive} + jobs);
        }
        QCOMPARE(runs[0].exitCode, damaged ? 1 : 0);
        QCOMPARE(runs[1].exitCode, damaged ? 1 : 0);
        // Entries 0 to 13; nothing of the damaged one.
        QCOMPARE(trees[0].size(), damaged ? 14 : 30);
        // Each pass added an extract run and then a verify run, so even places are extractions and
        // odd ones checks. k % 2 picks the run of the same kind with one thread: run 4 is compared
        // with run 0, and run 5 with run 1.
        for (int k = 2; k < runs.size(); ++k) {
            QCOMPARE(runs[k].exitCode, runs[k % 2].exitCode);
            QCOMPARE(runs[k].out, runs[k % 2].out);
            QCOMPARE(runs[k].err, runs[k % 2].err);
        }
        QCOMPARE(trees[1], trees[0]);
        QCOMPARE(trees[2], trees[0]);
    }

    // --help goes to stdout and succeeds; without a command the same text
    // goes to stderr as a usage error. Both explain the exit statuses.
    void helpAndUsage()
    {
        const CliRun help = runKorvoCli({"--help"});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.err.isEmpty());
        QVERIFY(help.out.startsWith("Usage: korvo-cli COMMAND"));
        // section() with a start of 1 returns everything after "Exit status:", so numbers
        // elsewhere in the help cannot satisfy the check.
        for (const char *status : {"\n  0  ", "\n  1  ", "\n  2  ", "\n  3  "})
            QVERIFY2(help.out.section("Exit status:", 1).contains(status), status);
        const CliRun bare = runKorvoCli({});
        QCOMPARE(bare.exitCode, 2);
        QVERIFY(bare.out.isEmpty());
        QCOMPARE(bare.err, help.out);
    }

    void unreadableArchivesAndBadUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error"); // what the one line on stderr ends with
        // One builder is changed step by step and written under a new name each time. Each archive
        // is to fail for one reason only, so a field that spoiled the last one is set right before
        // the next is written.
        Ba2Builder b;
        b.addFile("a", "a");
        b.magic = "NOPE";
        const QString notBa2 = write(b, "notba2.ba2");
        // The right magic is restored first, or the next archive would be refused for that and its
        // compression never looked at.
        b.magic = "BTDX";
        b.version = 3;
        b.compressionMethod = 2;
        const QString v3 = write(b, "v3.ba2");
        Ba2Builder t;
        t.texture = true;
        // 17 chunks are past the limit that korvo-cli accepts for one texture.
        t.addTexture("t.dds", QVector<TestChunk>(17, TestChunk("abcd"))).format(71);
        const QString chunks = write(t, "chunks.ba2");
        b.version = 1;
        b.compressionMethod = 3;
        const QByteArray whole = b.build();
        // The last two bytes are cut off, which ends the file inside its name table.
        QVERIFY(writeWholeFile(m_dir.filePath("cut.ba2"), whole.left(whole.size() - 2)));

        // Status 1 is for an archive or folder that fails, 2 for a command line that cannot be
        // used.
        QTest::addRow("list: not a BA2 file") << QStringList{"list", notBa2} << 1 << "[bad-magic]";
        QTest::addRow("verify: version-3 compression") << QStringList{"verify", v3} << 1 << "[unsupported-compression]";
        QTest::addRow("extract: chunks") << QStringList{"extract", chunks, m_dir.path()} << 1 << "[too-many-chunks]";
        QTest::addRow("list: truncated") << QStringList{"list", m_dir.filePath("cut.ba2")} << 1
                                         << "[name-table-truncated]";
#ifdef Q_OS_WIN
        // In the system's words, which Wine and Windows word differently.
        QTest::addRow("list: missing file") << QStringList{"list", m_dir.filePath("none.ba2")} << 1
                                            << ": " + qt_error_string(ERROR_FILE_NOT_FOUND) + " [cannot-open]";
#else
        // The system's reason is part of the line, in front of the fixed code in brackets.
        QTest::addRow("list: missing file")
            << QStringList{"list", m_dir.filePath("none.ba2")} << 1 << ": No such file or directory [cannot-open]";
#endif
        QTest::addRow("list: no archive")
            << QStringList{"list"} << 2 << "no archive given; usage: korvo-cli list [OPTION...] ARCHIVE...";
        // A single operand is taken as the archive, so it is the folder that is missing. notBa2
        // cannot be read and would give status 1, so the status 2 in this and the later rows shows
        // that the command line is judged before the archive is opened.
        QTest::addRow("extract: no folder")
            << QStringList{"extract", notBa2} << 2
            << "no output folder given; usage: korvo-cli extract [OPTION...] ARCHIVE... OUTDIR [PATTERN...]";
        // A broken range is refused in an --exclude pattern too, and the message names the pattern
        // with the fault.
        QTest::addRow("extract: a range out of order")
            << QStringList{"extract", notBa2, m_dir.path(), "*.dds", "--exclude", "[z-a]*"} << 2
            << "invalid pattern '[z-a]*': the range z-a is out of order";
        QTest::addRow("extract: --exclude without a pattern")
            << QStringList{"extract", notBa2, m_dir.path(), "--exclude"} << 2 << "option --exclude needs a pattern";
        QTest::addRow("extract: unknown option")
            << QStringList{"extract", notBa2, m_dir.path(), "-x"} << 2 << "unknown option -x (try --help)";
        QTest::addRow("list: --long and --json")
            << QStringList{"list", "--long", "--json", notBa2} << 2
            << "choose one of --long, --json and --names; usage: korvo-cli list [OPTION...] ARCHIVE...";
        QTest::addRow("list: --null and --json")
            << QStringList{"list", "--null", "--json", notBa2} << 2
            << "--null prints the bare names; it goes with neither --long nor --json; usage: korvo-cli list "
               "[OPTION...] ARCHIVE...";
        QTest::addRow("list: unknown option")
            << QStringList{"list", "--wide", notBa2} << 2 << "unknown option --wide (try --help)";
        QTest::addRow("extract: no job count")
            << QStringList{"extract", notBa2, m_dir.path(), "--jobs"} << 2 << "option --jobs needs a value";
        // 0 is a number but not a usable count of threads, and gets the same message as "all",
        // which is not a number.
        QTest::addRow("extract: no jobs")
            << QStringList{"extract", "--jobs", "0", notBa2, m_dir.path()} << 2 << "invalid value '0' for --jobs";
        QTest::addRow("verify: a job count that is not a number")
            << QStringList{"verify", "--jobs=all", notBa2} << 2 << "invalid value 'all' for --jobs";
        QTest::addRow("diff: one archive")
            << QStringList{"diff", notBa2} << 2
            << "two archives are needed; usage: korvo-cli diff [OPTION...] ARCHIVE-A ARCHIVE-B";
    }
    void unreadableArchivesAndBadUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, error);
        const CliRun o = runKorvoCli(args);
        QCOMPARE(o.exitCode, status);
        QVERIFY(o.out.isEmpty());
        // trimmed() removes the final newline, so a single message splits into exactly one line; a
        // second warning of any kind would fail the count.
        const QStringList lines = o.err.trimmed().split('\n');
        QCOMPARE(lines.size(), 1);
        // Only the two ends are compared, because the text between them can hold the path of a
        // temporary folder.
        QVERIFY2(lines[0].startsWith("korvo-cli: ") && lines[0].endsWith(error), qPrintable(lines[0]));
    }
};

QTEST_GUILESS_MAIN(CliReadTest)
#include "test_cli_read.moc"

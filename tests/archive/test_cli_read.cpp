// korvo-cli list / extract / verify, run as a process.
#include "ba2builder.h"
#include "cli.h"
#include "files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class CliReadTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString write(const Ba2Builder &b, const QString &name) { return writeFixture(m_dir, name, b.build()); }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(korvoCliPath()).isExecutable(), "korvo-cli was not built beside the tests");
    }

    void listPrintsSummaryAndNumberedNames()
    {
        Ba2Builder b;
        for (int i = 0; i < 1002; ++i)
            b.addFile(QByteArray("dir\\f") + QByteArray::number(i) + ".txt", "x");
        b.entries[3].codec = Codec::Zlib;
        b.entries[3].data = QByteArray(1000, 'z');
        const CliRun o = runKorvoCli({"list", write(b, "list.ba2")});
        QCOMPARE(o.exitCode, 0);
        const QStringList lines = o.out.split('\n');
        QCOMPARE(lines[0], QStringLiteral("BA2 Ver.1 (1,002 files)"));
        QCOMPARE(lines[1], QStringLiteral("Format: General"));
        QVERIFY2(lines[2].startsWith("Compression: zlib ("), qPrintable(lines[2]));
        QCOMPARE(lines[3], QStringLiteral("1: dir/f0.txt"));
        QCOMPARE(lines[1002], QStringLiteral("1,000: dir/f999.txt"));
        QCOMPARE(lines[1004], QStringLiteral("1,002: dir/f1001.txt"));
        QCOMPARE(lines.size(), 1006); // and the final newline
    }

    void extractReportsTheResult()
    {
        Ba2Builder b;
        b.addFile("a/one.txt", "one");
        b.addFile("two.txt", QByteArray(300, 't'), Codec::Zlib);
        const QString archive = write(b, "x.ba2");
        const QString out = m_dir.filePath("out");
        QVERIFY(QDir().mkpath(out));
        CliRun o = runKorvoCli({"extract", archive, out});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(o.out, QStringLiteral("Complete.\n"));
        QVERIFY(o.err.contains("2/2 (100%)"));
        QCOMPARE(readWholeFile(out + "/a/one.txt"), QByteArray("one"));
        QCOMPARE(readWholeFile(out + "/two.txt"), QByteArray(300, 't'));

        o = runKorvoCli({"extract", archive, m_dir.filePath("missing")});
        QCOMPARE(o.exitCode, 1);
        QCOMPARE(o.out, QStringLiteral("Output Folder Not Found.\n"));
        QCOMPARE(o.err, QStringLiteral("korvo-cli: %1: does not exist\n").arg(m_dir.filePath("missing")));

        // The failure's detail ends stderr: the entry, and why.
        b.entries[1].unpackedOverride = 299;
        o = runKorvoCli({"extract", write(b, "bad.ba2"), out});
        QCOMPARE(o.exitCode, 1);
        QCOMPARE(o.out, QStringLiteral("Decompress(zlib) Error.\n"));
        QVERIFY2(o.err.endsWith("\nkorvo-cli: two.txt: does not inflate (zlib) to its size of 299 bytes\n"),
                 qPrintable(o.err));
    }

    void verifyNamesDamagedEntries()
    {
        Ba2Builder b;
        b.addFile("fine.txt", "fine");
        const CliRun good = runKorvoCli({"verify", write(b, "good.ba2")});
        QCOMPARE(good.exitCode, 0);
        QCOMPARE(good.out, QStringLiteral("sound: 1 entry, 1 items decoded\n"));

        b.addFile("broken.bin", QByteArray(50, 'b'), Codec::Zlib).unpackedOverride = 49;
        b.addFile("far.bin", "far").offsetOverride = 1u << 31;
        const CliRun bad = runKorvoCli({"verify", write(b, "bad.ba2")});
        QCOMPARE(bad.exitCode, 1);
        const QStringList lines = bad.out.split('\n');
        QCOMPARE(lines.size(), 4); // and the final newline
        QCOMPARE(lines[0], QStringLiteral("damaged: 2: broken.bin: does not inflate (zlib) to its size of 49 bytes"));
        QVERIFY2(lines[1].startsWith("damaged: 3: far.bin: data outside the file (offset 2147483648, "),
                 qPrintable(lines[1]));
        QCOMPARE(lines[2], QStringLiteral("damaged: 2 of 3 entries"));
    }

    // --help goes to stdout and succeeds; without a command the same text
    // goes to stderr as a usage error. Both explain the exit statuses.
    void helpAndUsage()
    {
        const CliRun help = runKorvoCli({"--help"});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.err.isEmpty());
        QVERIFY(help.out.startsWith("Usage: korvo-cli COMMAND"));
        for (const char *status : {"\n  0  ", "\n  1  ", "\n  2  "})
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
        Ba2Builder b;
        b.addFile("a", "a");
        b.magic = "NOPE";
        const QString notBa2 = write(b, "notba2.ba2");
        b.magic = "BTDX";
        b.version = 3;
        b.compressionMethod = 2;
        const QString v3 = write(b, "v3.ba2");
        Ba2Builder t;
        t.texture = true;
        t.addTexture("t.dds", QVector<TestChunk>(17, TestChunk("abcd"))).format(71);
        const QString chunks = write(t, "chunks.ba2");
        b.version = 1;
        b.compressionMethod = 3;
        const QByteArray whole = b.build();
        QVERIFY(writeWholeFile(m_dir.filePath("cut.ba2"), whole.left(whole.size() - 2)));

        QTest::addRow("list: not a BA2 file") << QStringList{"list", notBa2} << 1 << "[bad-magic]";
        QTest::addRow("verify: version-3 compression") << QStringList{"verify", v3} << 1 << "[unsupported-compression]";
        QTest::addRow("extract: chunks") << QStringList{"extract", chunks, m_dir.path()} << 1 << "[too-many-chunks]";
        QTest::addRow("list: truncated") << QStringList{"list", m_dir.filePath("cut.ba2")} << 1
                                         << "[name-table-truncated]";
        QTest::addRow("list: missing file")
            << QStringList{"list", m_dir.filePath("none.ba2")} << 1 << ": No such file or directory [cannot-open]";
        QTest::addRow("list: no archive") << QStringList{"list"} << 2 << "usage: korvo-cli list ARCHIVE";
        QTest::addRow("extract: no folder")
            << QStringList{"extract", notBa2} << 2 << "usage: korvo-cli extract ARCHIVE OUTDIR";
        QTest::addRow("verify: two archives")
            << QStringList{"verify", notBa2, v3} << 2 << "usage: korvo-cli verify ARCHIVE";
    }
    void unreadableArchivesAndBadUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, error);
        const CliRun o = runKorvoCli(args);
        QCOMPARE(o.exitCode, status);
        QVERIFY(o.out.isEmpty());
        const QStringList lines = o.err.trimmed().split('\n');
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("korvo-cli: ") && lines[0].endsWith(error), qPrintable(lines[0]));
    }
};

QTEST_GUILESS_MAIN(CliReadTest)
#include "test_cli_read.moc"

// The three summary lines and the entry list lines.
#include "read/ba2archive.h"
#include "ba2builder.h"
#include "read/summary.h"

#include <QTemporaryDir>
#include <QtTest>

// Checks the text made from an archive's header fields and size totals, and the numbered lines of
// the entry list. Most tests fill a Ba2Archive by hand, so totals and versions can be chosen
// freely without a file; one builds and reads a real archive to show that reading sets the totals
// the summary uses. The compression percentage is packed size over unpacked size in single
// precision, and several rows exist to pin that rounding.
class SummaryTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void lines_data()
    {
        QTest::addColumn<uint>("version");
        QTest::addColumn<bool>("texture");
        QTest::addColumn<uint>("count");
        QTest::addColumn<qulonglong>("packed");
        QTest::addColumn<qulonglong>("unpacked");
        QTest::addColumn<QString>("line1");
        QTest::addColumn<QString>("line2");
        QTest::addColumn<QString>("line3");
        // Both totals are 0 when no entry is compressed. That case has its own text, with no
        // percentage and so no division by zero.
        QTest::addRow("one file, stored") << 1u << false << 1u << 0ull << 0ull << "BA2 Ver.1 (1 file)"
                                          << "Format: General"
                                          << "Compression: Non";
        // 4567 / 10000 gives 45.67 percent. The count gets a comma between groups of three digits.
        QTest::addRow("1234 files, zlib") << 1u << false << 1234u << 4567ull << 10000ull << "BA2 Ver.1 (1,234 files)"
                                          << "Format: General"
                                          << "Compression: zlib (45.67%)";
        QTest::addRow("texture v3 LZ4") << 3u << true << 2u << 1ull << 3ull << "BA2 Ver.3 (2 files)"
                                        << "Format: DDS(Texture)"
                                        << "Compression: LZ4 (33.33%)";
        QTest::addRow("v2 zlib") << 2u << true << 1000000u << 5ull << 1000ull << "BA2 Ver.2 (1,000,000 files)"
                                 << "Format: DDS(Texture)"
                                 << "Compression: zlib (0.50%)";
        // Packed data can be larger than its source, and the ratio is then shown above 100
        // percent, not capped.
        QTest::addRow("v8 larger than its source") << 8u << false << 12u << 150ull << 100ull << "BA2 Ver.8 (12 files)"
                                                   << "Format: General"
                                                   << "Compression: zlib (150.00%)";
        // Single precision: 2^24 + 1 rounds to 2^24, so the ratio is exactly 100.
        QTest::addRow("single precision") << 1u << false << 3u << 16777217ull << 16777216ull << "BA2 Ver.1 (3 files)"
                                          << "Format: General"
                                          << "Compression: zlib (100.00%)";
    }
    void lines()
    {
        QFETCH(uint, version);
        QFETCH(bool, texture);
        QFETCH(uint, count);
        QFETCH(qulonglong, packed);
        QFETCH(qulonglong, unpacked);
        QFETCH(QString, line1);
        QFETCH(QString, line2);
        QFETCH(QString, line3);
        // Only the fields the summary reads are set; no file is opened.
        Ba2Archive a;
        a.version = version;
        a.compressionMethod = 3; // read only for version 3
        a.isTexture = texture;
        a.fileCount = count;
        a.packedTotal = packed;
        a.unpackedTotal = unpacked;
        QCOMPARE(summaryLine1(a), line1);
        QCOMPARE(summaryLine2(a), line2);
        QCOMPARE(summaryLine3(a), line3);
    }

    // Version 3 with compression method 0 holds zlib streams.
    void version3ZlibArchive()
    {
        Ba2Archive a;
        a.version = 3;
        a.compressionMethod = 0;
        // One byte packed from four is 25 percent. The same version with method 3 is named LZ4 in
        // the rows above, so the method decides here, not the version.
        a.packedTotal = 1;
        a.unpackedTotal = 4;
        QCOMPARE(summaryLine3(a), QStringLiteral("Compression: zlib (25.00%)"));
    }

    void ratioRoundsThroughSinglePrecision_data()
    {
        QTest::addColumn<qulonglong>("packed");
        QTest::addColumn<qulonglong>("unpacked");
        QTest::addColumn<QString>("shown");
        // In double precision these would print 33.48 and 34.00.
        QTest::addRow("1339/4000") << 1339ull << 4000ull << "Compression: zlib (33.47%)";
        // 2312 / 6801 is about 0.33995001, just above the point where two decimals round up to
        // 34.00. The nearest float lies just below that point, so 33.99 is shown.
        QTest::addRow("2312/6801") << 2312ull << 6801ull << "Compression: zlib (33.99%)";
    }
    void ratioRoundsThroughSinglePrecision()
    {
        QFETCH(qulonglong, packed);
        QFETCH(qulonglong, unpacked);
        QFETCH(QString, shown);
        Ba2Archive a;
        a.version = 1;
        a.packedTotal = packed;
        a.unpackedTotal = unpacked;
        QCOMPARE(summaryLine3(a), shown);
    }

    void fromARealArchive()
    {
        // One compressed and one stored file: both count in the first line, but only the
        // compressed one enters the ratio.
        Ba2Builder b;
        b.addFile("a.txt", QByteArray(1000, 'a'), Codec::Zlib);
        b.addFile("b.txt", "stored, not counted");
        const QString path = m_dir.filePath("s.ba2");
        QVERIFY(b.writeTo(path));
        Ba2Archive a;
        QVERIFY(a.readArchive(path, ProgressHooks()));
        // The packed size depends on the zlib library, so it is measured by packing the same bytes
        // again, not written as a constant. The casts repeat the rounding steps: divide as float,
        // multiply by 100 as double, round to float once more. Leaving one out could change the
        // last digit.
        const double pct =
            double(float(double(float(packItem(QByteArray(1000, 'a'), Codec::Zlib).size()) / 1000.0f) * 100.0));
        QCOMPARE(summaryLine1(a), QStringLiteral("BA2 Ver.1 (2 files)"));
        QCOMPARE(summaryLine3(a), QStringLiteral("Compression: zlib (") + QString::number(pct, 'f', 2) + "%)");
    }

    void entryLines()
    {
        QCOMPARE(entryListLine(1, "a/b.txt"), QStringLiteral("1: a/b.txt"));
        QCOMPARE(entryListLine(1234, "x"), QStringLiteral("1,234: x"));
        // An empty name still gets its number, colon and space.
        QCOMPARE(entryListLine(1000000, ""), QStringLiteral("1,000,000: "));
        // Names are decoded as UTF-8: the two bytes C3 A9 become the single character U+00E9.
        QCOMPARE(entryListLine(7, "caf\xc3\xa9.dds"), QStringLiteral("7: caf") + QChar(0xE9) + ".dds");
    }
};

QTEST_GUILESS_MAIN(SummaryTest)
#include "test_summary.moc"

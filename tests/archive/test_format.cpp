// The fixed facts of the file layout that every reader and writer shares.
#include "ba2format.h"

#include <QtTest>

class FormatTest : public QObject {
    Q_OBJECT
private slots:
    void tagsAreTheirBytesInReadingOrder()
    {
        const uint8_t btdx[] = {0x42, 0x54, 0x44, 0x58};
        QCOMPARE(ba2::readU32(btdx), ba2::kMagic);
        const uint8_t dx10[] = {'D', 'X', '1', '0'};
        QCOMPARE(ba2::readU32(dx10), ba2::kTypeTexture);
    }
    void headerSizeByVersion_data()
    {
        QTest::addColumn<uint>("version");
        QTest::addColumn<int>("size");
        QTest::addRow("v0") << 0u << 24;
        QTest::addRow("v1") << 1u << 24;
        QTest::addRow("v2") << 2u << 32;
        QTest::addRow("v3") << 3u << 36;
        QTest::addRow("v5") << 5u << 24;
        QTest::addRow("v8") << 8u << 24;
    }
    void headerSizeByVersion()
    {
        QFETCH(uint, version);
        QFETCH(int, size);
        QCOMPARE(ba2::headerSize(version), size);
    }
    void littleEndianRoundTrip()
    {
        uint8_t b[8];
        ba2::writeU64(b, 0x0102030405060708ull);
        QCOMPARE(int(b[0]), 8);
        QCOMPARE(int(b[7]), 1);
        QCOMPARE(ba2::readU64(b), 0x0102030405060708ull);
        ba2::writeU16(b, 0xBEEF);
        QCOMPARE(ba2::readU16(b), uint16_t(0xBEEF));
    }
};

QTEST_GUILESS_MAIN(FormatTest)
#include "test_format.moc"

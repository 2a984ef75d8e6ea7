// The fixed facts of the file layout that every reader and writer shares,
// and the record codecs against bytes laid out by hand from docs/format.md:
// the reader, the tests' archive builder and the benchmarks all go through
// those codecs, so only a master copy can show a field in the wrong place.
#include "format/ba2records.h"

#include <QtTest>

// Checks the byte layout from both sides: writers turn filled structs into bytes that must equal
// hex strings, and readers get those same strings, not the writer's output, so an error shared by
// both can't cancel out. The header tests run once per row of the _data slot that carries their
// name, while the other slots hold their values inline. No slot keeps state for another, so they
// can run alone or in any order.
class FormatTest : public QObject {
    Q_OBJECT
private slots:
    void tagsAreTheirBytesInReadingOrder()
    {
        // The tag is spelled as bytes, not as a number, because a little-endian read puts the
        // first byte lowest: 42 54 44 58 becomes 0x58445442.
        const uint8_t btdx[] = {0x42, 0x54, 0x44, 0x58};
        QCOMPARE(ba2::readU32(btdx), ba2::kMagic);
        const uint8_t dx10[] = {'D', 'X', '1', '0'};
        QCOMPARE(ba2::readU32(dx10), ba2::kTypeTexture);
    }
    void headerSizeByVersion_data()
    {
        // Each value streamed into a row must have its column's exact type, hence the u suffix on
        // the versions.
        QTest::addColumn<uint>("version");
        QTest::addColumn<int>("size");
        QTest::addRow("v0") << 0u << 24;
        QTest::addRow("v1") << 1u << 24;
        QTest::addRow("v2") << 2u << 32;
        QTest::addRow("v3") << 3u << 36;
        // A higher version does not mean a longer header: 5 and 8 go back to 24 bytes, so a test
        // such as "version >= 2" would fail here.
        QTest::addRow("v5") << 5u << 24;
        QTest::addRow("v8") << 8u << 24;
    }
    void headerSizeByVersion()
    {
        QFETCH(uint, version);
        QFETCH(int, size);
        QCOMPARE(ba2::headerSize(version), size);
    }
    void headerBytes_data()
    {
        QTest::addColumn<uint>("version");
        QTest::addColumn<QByteArray>("bytes");
        // Magic, version, type, file count and name table offset: 4 + 4 + 4 + 4 + 8 = 24 bytes.
        // Byte 4 is the low byte of the version, which the other rows patch in a copy; the v2 row
        // takes it as it stands.
        const QByteArray base = QByteArray::fromHex("42544458"
                                                    "02000000"
                                                    "44583130"
                                                    "05000000"
                                                    "0807060504030201");
        QTest::addRow("v1") << 1u << QByteArray(base).replace(4, 1, "\x01");
        QTest::addRow("v2") << 2u << base + QByteArray::fromHex("1112131415161718");
        // 24 bytes, 8 reserved and 4 for the compression method give the 36 of version 3.
        QTest::addRow("v3") << 3u
                            << QByteArray(base).replace(4, 1, "\x03") + QByteArray::fromHex("1112131415161718"
                                                                                            "03000000");
        QTest::addRow("v8") << 8u << QByteArray(base).replace(4, 1, "\x08");
    }
    void headerBytes()
    {
        QFETCH(uint, version);
        QFETCH(QByteArray, bytes);
        ba2::Header h;
        h.version = version;
        h.archiveType = ba2::kTypeTexture;
        h.fileCount = 5;
        // Every byte of the value differs, so a swapped or shifted byte shows.
        h.nameTableOffset = 0x0102030405060708ull;
        // This and the compression method are set for every version, to prove that the writer
        // drops them where the layout has no room: the v1 and v8 rows expect 24 bytes.
        h.reserved = 0x1817161514131211ull;
        h.compressionMethod = 3;
        uint8_t out[ba2::kMaxHeaderSize];
        QCOMPARE(ba2::writeHeader(h, out), bytes.size());
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(out), bytes.size()), bytes);

        const auto *in = reinterpret_cast<const uint8_t *>(bytes.constData());
        ba2::Header back;
        QVERIFY(ba2::readHeader(in, size_t(bytes.size()), back));
        QCOMPARE(back.magic, ba2::kMagic);
        QCOMPARE(back.version, version);
        QCOMPARE(back.archiveType, ba2::kTypeTexture);
        QCOMPARE(back.fileCount, 5u);
        QCOMPARE(back.nameTableOffset, h.nameTableOffset);
        // Fields that a version lacks must read back as 0, though the struct that was written held
        // values for them.
        QCOMPARE(back.reserved, version == 2 || version == 3 ? h.reserved : 0);
        QCOMPARE(back.compressionMethod, version == 3 ? 3u : 0u);
        // One byte short of the version's size is not a header.
        QVERIFY(!ba2::readHeader(in, size_t(bytes.size()) - 1, back));
        // Seven bytes end inside the version field, so the header size can't even be looked up
        // yet.
        QVERIFY(!ba2::readHeader(in, 7, back));
    }

    void entryRecordBytes()
    {
        // The 12 bytes that open both general and texture records: name hash, extension padded
        // with a zero byte, directory hash.
        const QByteArray name = QByteArray::fromHex("a1a2a3a4"
                                                    "64647300"
                                                    "b1b2b3b4");

        ba2::GeneralRecord g;
        g.nameHash = 0xA4A3A2A1u;
        g.extension = ba2::tag("dds\0");
        g.dirHash = 0xB4B3B2B1u;
        g.offset = 0x0000010203040506ull;
        g.packedSize = 0x11223344u;
        g.unpackedSize = 0x55667788u;
        // The flags (00011000) and the closing sentinel (0df0adba) are not set on g above, yet
        // must come out. The whole is 12 + 4 + 8 + 4 + 4 + 4 = 36 bytes.
        const QByteArray general = name + QByteArray::fromHex("00011000"
                                                              "0605040302010000"
                                                              "44332211"
                                                              "88776655"
                                                              "0df0adba");
        // Reused for the texture head and the chunk below, which take 24 bytes each; every
        // comparison covers just its own record's size, so leftovers from an earlier one don't
        // matter.
        uint8_t out[ba2::kGeneralRecordSize];
        ba2::writeGeneralRecord(g, out);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(out), ba2::kGeneralRecordSize), general);
        const ba2::GeneralRecord gb = ba2::readGeneralRecord(reinterpret_cast<const uint8_t *>(general.constData()));
        QCOMPARE(gb.nameHash, g.nameHash);
        QCOMPARE(gb.extension, g.extension);
        QCOMPARE(gb.dirHash, g.dirHash);
        QCOMPARE(gb.fileFlags, ba2::kFileFlagsWritten);
        QCOMPARE(gb.offset, g.offset);
        QCOMPARE(gb.packedSize, g.packedSize);
        QCOMPARE(gb.unpackedSize, g.unpackedSize);
        QCOMPARE(gb.sentinel, ba2::kSentinel);

        ba2::TextureRecordHead t;
        // Assigns the shared name part alone, so the same 12 expected bytes serve for the texture
        // head.
        static_cast<ba2::RecordName &>(t) = g;
        t.reservedByte = 0x5A;
        t.chunkCount = 3;
        t.height = 0x0102;
        t.width = 0x0304;
        t.mipCount = 11;
        t.dxgiFormat = 98;
        t.textureFlags = 0x0801;
        // 1800 is the chunk record size, 24, which t does not set. Height comes before width, and
        // mip count and format take one byte each: 11 is 0b, 98 is 62.
        const QByteArray head = name + QByteArray::fromHex("5a031800"
                                                           "0201"
                                                           "0403"
                                                           "0b62"
                                                           "0108");
        ba2::writeTextureRecordHead(t, out);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(out), ba2::kTextureHeadSize), head);
        const ba2::TextureRecordHead tb =
            ba2::readTextureRecordHead(reinterpret_cast<const uint8_t *>(head.constData()));
        QCOMPARE(tb.nameHash, t.nameHash);
        QCOMPARE(tb.dirHash, t.dirHash);
        QCOMPARE(int(tb.reservedByte), 0x5A);
        QCOMPARE(int(tb.chunkCount), 3);
        QCOMPARE(int(tb.chunkRecordSize), 24);
        QCOMPARE(int(tb.height), 0x0102);
        QCOMPARE(int(tb.width), 0x0304);
        QCOMPARE(int(tb.mipCount), 11);
        QCOMPARE(int(tb.dxgiFormat), 98);
        QCOMPARE(int(tb.textureFlags), 0x0801);

        ba2::ChunkRecord c;
        c.offset = 0x0000010203040506ull;
        c.packedSize = 0x11223344u;
        c.unpackedSize = 0x55667788u;
        // Not realistic mip numbers: two values with four different bytes reveal swapped fields as
        // well as swapped bytes.
        c.firstMip = 0x0102;
        c.lastMip = 0x0304;
        const QByteArray chunk = QByteArray::fromHex("0605040302010000"
                                                     "44332211"
                                                     "88776655"
                                                     "0201"
                                                     "0403"
                                                     "0df0adba");
        ba2::writeChunkRecord(c, out);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(out), ba2::kChunkRecordSize), chunk);
        const ba2::ChunkRecord cb = ba2::readChunkRecord(reinterpret_cast<const uint8_t *>(chunk.constData()));
        QCOMPARE(cb.offset, c.offset);
        QCOMPARE(cb.packedSize, c.packedSize);
        QCOMPARE(cb.unpackedSize, c.unpackedSize);
        QCOMPARE(int(cb.firstMip), 0x0102);
        QCOMPARE(int(cb.lastMip), 0x0304);
        QCOMPARE(cb.sentinel, ba2::kSentinel);

        QByteArray table;
        ba2::appendNameRecord(table, "a/b.txt", 7);
        // The second call must append, not overwrite. A name is a 16-bit length and its bytes with
        // no terminator, so an empty one is just 0000 and the table has 2 + 7 + 2 = 11 bytes.
        ba2::appendNameRecord(table, "", 0);
        QCOMPARE(table, QByteArray::fromHex("0700") + "a/b.txt" + QByteArray::fromHex("0000"));
    }

    void littleEndianRoundTrip()
    {
        uint8_t b[8];
        ba2::writeU64(b, 0x0102030405060708ull);
        // The end bytes are checked directly, since a writer and reader that shared the wrong
        // order would still pass the round trip.
        QCOMPARE(int(b[0]), 8);
        QCOMPARE(int(b[7]), 1);
        QCOMPARE(ba2::readU64(b), 0x0102030405060708ull);
        ba2::writeU16(b, 0xBEEF);
        QCOMPARE(ba2::readU16(b), uint16_t(0xBEEF));
    }
};

QTEST_GUILESS_MAIN(FormatTest)
#include "test_format.moc"

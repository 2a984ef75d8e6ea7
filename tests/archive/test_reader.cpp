// The reader: header layouts by version, refusals with their reasons and
// boxes, chunk records, names, totals, progress, and damaged files.
#include "ba2archive.h"
#include "ba2builder.h"
#include "files.h"
#include "progressrecorder.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray truncated(const QByteArray &bytes, int keep)
{
    return bytes.left(keep);
}

} // namespace

class ReaderTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString write(const QByteArray &bytes, const QString &name = QStringLiteral("a.ba2"))
    {
        return writeFixture(m_dir, name, bytes);
    }

private slots:
    void entryTableFollowsHeaderOfEachVersion_data()
    {
        QTest::addColumn<uint>("version");
        QTest::addColumn<bool>("texture");
        QTest::addRow("general v1") << 1u << false;
        QTest::addRow("general v0") << 0u << false;
        QTest::addRow("general v5") << 5u << false;
        QTest::addRow("general v2") << 2u << false;
        QTest::addRow("general v3") << 3u << false;
        QTest::addRow("texture v1") << 1u << true;
        QTest::addRow("texture v2") << 2u << true;
        QTest::addRow("texture v3") << 3u << true;
        QTest::addRow("texture v8") << 8u << true;
    }
    void entryTableFollowsHeaderOfEachVersion()
    {
        QFETCH(uint, version);
        QFETCH(bool, texture);
        Ba2Builder b;
        b.version = version;
        b.texture = texture;
        if (texture) {
            b.addTexture("t/one.dds", 71, 8, 4, 1, {TestChunk{QByteArray(16, 'x'), Codec::Stored, 0, 0, {}, {}, {}}});
            b.entries[0].chunks[0].firstMip = 0x0102; // only the low byte is kept
        } else {
            b.addFile("one.txt", "hello");
            b.addFile("two.txt", "world!!");
        }
        Ba2Archive a;
        ProgressRecorder rec;
        QVERIFY2(a.readArchive(write(b.build()), rec.hooks()), qPrintable(a.readError));
        QVERIFY(a.readError.isEmpty());
        QCOMPARE(a.version, uint32_t(version));
        QCOMPARE(a.isTexture, texture);
        QVERIFY(a.file.isOpen());
        QCOMPARE(a.fileSize, uint64_t(b.build().size()));
        const int headerSize = version == 2 ? 32 : version == 3 ? 36 : 24;
        const uint64_t tableSize = texture ? 48 : 72;
        // The first item follows the entry table, wherever the header ends.
        const uint64_t firstOffset = texture ? a.entries[0].chunks[0].offset : a.entries[0].offset;
        QCOMPARE(firstOffset, uint64_t(headerSize) + tableSize);
        if (texture) {
            const Ba2FileEntry &e = a.entries[0];
            QCOMPARE(int(e.chunkCount), 1);
            QCOMPARE(int(e.width), 8);
            QCOMPARE(int(e.height), 4);
            QCOMPARE(int(e.dxgiFormat), 71);
            QCOMPARE(int(e.chunks[0].unpackedSize), 16);
            QCOMPARE(int(e.chunks[0].firstMip), 2);
            QCOMPARE(QByteArray(e.name), QByteArray("t/one.dds"));
        } else {
            QCOMPARE(int(a.entries[1].unpackedSize), 7);
            QCOMPARE(QByteArray(a.entries[1].name), QByteArray("two.txt"));
            QCOMPARE(int(a.entries[1].nameSize), 7);
        }
        if (version == 3)
            QCOMPARE(a.compressionMethod, 3u);
        QVERIFY(rec.boxes.isEmpty());
    }

    void progressCountsRecords()
    {
        Ba2Builder b;
        b.addFile("a", "1");
        b.addFile("b", "2");
        b.addFile("c", "3");
        Ba2Archive a;
        ProgressRecorder rec;
        QVERIFY(a.readArchive(write(b.build()), rec.hooks()));
        QCOMPARE(rec.ranges, (QList<QPair<int, int>>{{0, 3}}));
        QCOMPARE(rec.values, (QList<int>{1, 2, 3}));
        QCOMPARE(rec.events.count(QStringLiteral("events")), 3);
    }

    // Refusals: each row names the fault, the reason expected in readError,
    // and the box (if any) with its exact text.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<QString>("boxInfo");

        Ba2Builder good;
        good.addFile("dir/file.txt", "some bytes");
        const QByteArray goodBytes = good.build();

        Ba2Builder b = good;
        b.magic = "BTDY";
        QTest::addRow("magic") << b.build() << "not a BA2 file"
                               << ""
                               << "";
        QTest::addRow("empty file") << QByteArray() << "not a BA2 file"
                                    << ""
                                    << "";
        QTest::addRow("three bytes") << QByteArray("BTD") << "not a BA2 file"
                                     << ""
                                     << "";
        b = good;
        b.typeTag = QByteArray("gnrl");
        QTest::addRow("lower-case type tag") << b.build() << "unknown archive type \"gnrl\""
                                             << ""
                                             << "";
        b = good;
        b.fileCountOverride = 0;
        QTest::addRow("no files") << b.build() << "holds no files"
                                  << ""
                                  << "";
        b = good;
        b.version = 3;
        b.compressionMethod = 0;
        QTest::addRow("v3 method 0") << b.build() << "unsupported version-3 compression (code 0)"
                                     << "This is Ver3-BA2 of a kind not yet supported.(code:0)"
                                     << "Please report to the author.";
        b.compressionMethod = 7;
        QTest::addRow("v3 method 7") << b.build() << "unsupported version-3 compression (code 7)"
                                     << "This is Ver3-BA2 of a kind not yet supported.(code:7)"
                                     << "Please report to the author.";

        Ba2Builder t;
        t.texture = true;
        QVector<TestChunk> chunks(17);
        for (auto &c : chunks)
            c.data = "abcd";
        t.addTexture("big.dds", 71, 4, 4, 1, chunks);
        QTest::addRow("17 chunks") << t.build() << "too many chunks (17, at most 16)"
                                   << "The maximum number of chunks that Korvo can process is 16."
                                   << "";
        t.entries[0].chunkRecordSize = 16;
        t.entries[0].chunks.resize(2);
        QTest::addRow("chunk record size 16") << t.build() << "chunk record size 16"
                                              << ""
                                              << "";

        QTest::addRow("header cut") << truncated(goodBytes, 20) << "truncated: header"
                                    << ""
                                    << "";
        b = good;
        b.version = 3;
        QTest::addRow("v3 header cut") << truncated(b.build(), 30) << "truncated: header"
                                       << ""
                                       << "";
        QTest::addRow("entry table cut") << truncated(goodBytes, 40) << "truncated: entry table"
                                         << ""
                                         << "";
        b = good;
        b.fileCountOverride = 0x7FFFFFFF;
        QTest::addRow("huge file count") << b.build() << "truncated: entry table"
                                         << ""
                                         << "";
        b = good;
        b.nameTableOffsetOverride = 0xCCCCCCCCCCCCCCCCull;
        QTest::addRow("name table far past the end") << b.build() << "truncated: name table"
                                                     << ""
                                                     << "";
        b.nameTableOffsetOverride = goodBytes.size() - 1;
        QTest::addRow("name table offset at the last byte") << b.build() << "truncated: name table"
                                                            << ""
                                                            << "";
        b.nameTableOffsetOverride = 0;
        QTest::addRow("no name table") << b.build() << "no name table"
                                       << ""
                                       << "";
        b.nameTableOffsetOverride = 30;
        QTest::addRow("name table inside entry table") << b.build() << "inside the entry table"
                                                       << ""
                                                       << "";
        QTest::addRow("name runs past the table")
            << truncated(goodBytes, goodBytes.size() - 3) << "name 1 of 1 runs past the end"
            << ""
            << "";
        b = good;
        b.addFile("second", "x");
        b.omitNames = true;
        QByteArray oneName = b.build();
        oneName += QByteArray("\x03\x00"
                              "abc",
                              5);
        oneName += QByteArray(1, '\x00'); // one byte where the second length should be
        QTest::addRow("second name length cut") << oneName << "ends before name 2 of 2"
                                                << ""
                                                << "";

        Ba2Builder tc;
        tc.texture = true;
        tc.addTexture("a.dds", 71, 4, 4, 1, {TestChunk{QByteArray(8, 'x'), Codec::Stored, 0, 0, {}, {}, {}}});
        tc.addTexture("b.dds", 71, 4, 4, 1,
                      QVector<TestChunk>(16, TestChunk{QByteArray(8, 'x'), Codec::Stored, 0, 0, {}, {}, {}}));
        tc.omitNames = true;
        tc.nameTableOffsetOverride = 100;
        QTest::addRow("chunk records cut") << truncated(tc.build(), 24 + 48 + 24 + 24 * 3) << "truncated: chunk records"
                                           << ""
                                           << "";
    }
    void refusals()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QFETCH(QString, boxText);
        QFETCH(QString, boxInfo);
        Ba2Archive a;
        ProgressRecorder rec;
        QVERIFY(!a.readArchive(write(bytes), rec.hooks()));
        QVERIFY2(a.readError.contains(reason), qPrintable(a.readError));
        if (boxText.isEmpty()) {
            QVERIFY(rec.boxes.isEmpty());
        } else {
            QCOMPARE(rec.boxes.size(), 1);
            QCOMPARE(rec.boxes[0].icon, BoxIcon::Warning);
            QCOMPARE(rec.boxes[0].text, boxText);
            QCOMPARE(rec.boxes[0].informativeText, boxInfo);
        }
        QVERIFY(!a.file.isOpen());
    }

    void missingFileIsRefusedWithoutBox()
    {
        Ba2Archive a;
        ProgressRecorder rec;
        QVERIFY(!a.readArchive(m_dir.filePath("none.ba2"), rec.hooks()));
        QVERIFY(a.readError.startsWith("cannot open"));
        QCOMPARE(a.fileSize, uint64_t(0));
        QVERIFY(rec.boxes.isEmpty());
    }

    void sixteenChunksAndLongerChunkRecords_data()
    {
        QTest::addColumn<int>("recordSize");
        QTest::addRow("24-byte records") << 24;
        QTest::addRow("32-byte records") << 32;
    }
    void sixteenChunksAndLongerChunkRecords()
    {
        QFETCH(int, recordSize);
        Ba2Builder t;
        t.texture = true;
        QVector<TestChunk> chunks;
        for (int i = 0; i < 16; ++i)
            chunks.push_back(TestChunk{QByteArray(4 + i, char('a' + i)),
                                       i % 2 ? Codec::Zlib : Codec::Stored,
                                       uint16_t(i),
                                       uint16_t(i),
                                       {},
                                       {},
                                       {}});
        t.addTexture("many.dds", 71, 4, 4, 16, chunks).chunkRecordSize = uint16_t(recordSize);
        t.addTexture("none.dds", 71, 4, 4, 1, {}).chunkRecordSize = 0;
        t.addTexture("last.dds", 98, 8, 8, 1, {TestChunk{QByteArray(64, 'z'), Codec::Stored, 0, 0, {}, {}, {}}});
        Ba2Archive a;
        ProgressRecorder rec;
        QVERIFY2(a.readArchive(write(t.build()), rec.hooks()), qPrintable(a.readError));
        QCOMPARE(int(a.entries[0].chunkCount), 16);
        for (int i = 0; i < 16; ++i) {
            QCOMPARE(int(a.entries[0].chunks[i].unpackedSize), 4 + i);
            QCOMPARE(int(a.entries[0].chunks[i].lastMip), i);
        }
        // A record with no chunks is followed directly by the next one.
        QCOMPARE(int(a.entries[1].chunkCount), 0);
        QCOMPARE(int(a.entries[2].dxgiFormat), 98);
        QCOMPARE(int(a.entries[2].chunks[0].unpackedSize), 64);
        QCOMPARE(QByteArray(a.entries[2].name), QByteArray("last.dds"));
        // Totals: only the compressed chunks count.
        uint64_t packed = 0, unpacked = 0;
        for (int i = 1; i < 16; i += 2) {
            packed += packItem(chunks[i].data, Codec::Zlib).size();
            unpacked += chunks[i].data.size();
        }
        QCOMPARE(a.packedTotal, packed);
        QCOMPARE(a.unpackedTotal, unpacked);
    }

    void namesAndTotals()
    {
        Ba2Builder b;
        b.addFile("Meshes\\Armor\\a.nif", "stored");
        b.addFile("", "");
        b.addFile("Meshes/Armor/b.nif", QByteArray(100, 'q'), Codec::Zlib);
        b.addFile("x\\y", QByteArray(50, 'r'), Codec::Lz4);
        Ba2Archive a;
        QVERIFY(a.readArchive(write(b.build()), ProgressHooks()));
        QCOMPARE(QByteArray(a.entries[0].name), QByteArray("Meshes/Armor/a.nif"));
        QCOMPARE(QByteArray(a.entries[1].name), QByteArray(""));
        QCOMPARE(QByteArray(a.entries[2].name), QByteArray("Meshes/Armor/b.nif"));
        QCOMPARE(QByteArray(a.entries[3].name), QByteArray("x/y"));
        QCOMPARE(a.packedTotal, uint64_t(packItem(QByteArray(100, 'q'), Codec::Zlib).size() +
                                         packItem(QByteArray(50, 'r'), Codec::Lz4).size()));
        QCOMPARE(a.unpackedTotal, uint64_t(150));

        Ba2Builder s;
        s.addFile("a", "1");
        s.addFile("b", "22");
        Ba2Archive st;
        QVERIFY(st.readArchive(write(s.build(), "s.ba2"), ProgressHooks()));
        QCOMPARE(st.packedTotal, uint64_t(0));
        QCOMPARE(st.unpackedTotal, uint64_t(0));
    }

    void pathIsOpenedAsGiven()
    {
        Ba2Builder b;
        b.addFile("one", "1");
        const QString upper = write(b.build(), "Mixed.BA2");
        Ba2Archive a;
        QVERIFY2(a.readArchive(upper, ProgressHooks()), qPrintable(a.readError));
        QCOMPARE(a.file.fileName(), upper);
    }

    void closeTwice()
    {
        Ba2Builder b;
        b.addFile("one", "1");
        Ba2Archive a;
        QVERIFY(a.readArchive(write(b.build()), ProgressHooks()));
        QVERIFY(a.closeArchive());
        QVERIFY(!a.file.isOpen());
        QVERIFY(!a.entries && !a.names);
        QCOMPARE(a.fileSize, uint64_t(0));
        QCOMPARE(a.fileCount, 1u); // header fields stay
        QVERIFY(a.closeArchive());
    }

    // Every prefix of a small valid archive is refused without a crash or
    // a read outside a buffer (the sanitizer build checks the latter).
    void everyTruncationIsRefused()
    {
        Ba2Builder t;
        t.texture = true;
        t.version = 2;
        t.addTexture("a.dds", 71, 4, 4, 1, {TestChunk{QByteArray(8, 'x'), Codec::Zlib, 0, 0, {}, {}, {}}});
        t.addTexture("b.dds", 71, 4, 4, 1, {});
        const QByteArray bytes = t.build();
        for (int n = 0; n < bytes.size(); ++n) {
            Ba2Archive a;
            QVERIFY2(!a.readArchive(write(bytes.left(n)), ProgressHooks()), qPrintable(QString::number(n)));
            QVERIFY(!a.readError.isEmpty());
        }
        Ba2Archive whole;
        QVERIFY(whole.readArchive(write(bytes), ProgressHooks()));
    }
};

QTEST_GUILESS_MAIN(ReaderTest)
#include "test_reader.moc"

// The reader: header layouts by version, refusals with their reasons and
// boxes, chunk records, names, totals, progress, and damaged files.
#include "read/ba2archive.h"
#include "report/readbox.h"
#include "ba2builder.h"
#include "files.h"
#include "progressrecorder.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// QByteArray::left() returns the whole array when keep is at least its size, so a row only tests a
// cut if keep is smaller than the built file.
QByteArray truncated(const QByteArray &bytes, int keep)
{
    return bytes.left(keep);
}

} // namespace

// Qt Test calls a slot once for each row of the slot with the same name and the suffix _data, and
// once if there is no such slot. The cases share only the temporary directory; each builds its own
// bytes and its own Ba2Archive.
class ReaderTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Calls without a name all use a.ba2. A test that needs a second file while an archive still
    // has the first one open passes another name, as namesAndTotals does with s.ba2.
    QString write(const QByteArray &bytes, const QString &name = QStringLiteral("a.ba2"))
    {
        return writeFixture(m_dir, name, bytes);
    }

private slots:
    void entryTableFollowsHeaderOfEachVersion_data()
    {
        // The type of each streamed value must match its column, hence the u suffix on the numbers
        // below.
        QTest::addColumn<uint>("version");
        QTest::addColumn<bool>("texture");
        QTest::addColumn<uint>("method"); // written for version 3
        QTest::addRow("general v1") << 1u << false << 3u;
        // Versions 0, 5 and 8 are expected to read like version 1, with the plain 24-byte header;
        // only 2 and 3 lengthen it.
        QTest::addRow("general v0") << 0u << false << 3u;
        QTest::addRow("general v5") << 5u << false << 3u;
        QTest::addRow("general v2") << 2u << false << 3u;
        QTest::addRow("general v3") << 3u << false << 3u;
        QTest::addRow("general v3, zlib") << 3u << false << 0u;
        QTest::addRow("texture v1") << 1u << true << 3u;
        QTest::addRow("texture v2") << 2u << true << 3u;
        QTest::addRow("texture v3") << 3u << true << 3u;
        QTest::addRow("texture v3, zlib") << 3u << true << 0u;
        QTest::addRow("texture v8") << 8u << true << 3u;
    }
    // Builds a small archive, reads it back and compares the offset of its first item with the end
    // of the entry table. A header length that is wrong for the version would shift every record,
    // so this offset and the fields below would not match.
    void entryTableFollowsHeaderOfEachVersion()
    {
        QFETCH(uint, version);
        QFETCH(bool, texture);
        QFETCH(uint, method);
        Ba2Builder b;
        b.version = version;
        b.texture = texture;
        b.compressionMethod = method;
        if (texture) {
            b.addTexture("t/one.dds", {TestChunk(QByteArray(16, 'x'))}).format(71).dimensions(8, 4);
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
        // Example: general version 1 has its first item at 24 + 72 = 96, texture version 3 at 36 +
        // 48 = 84.
        const int headerSize = version == 2 ? 32 : version == 3 ? 36 : 24;
        // A texture entry is 24 bytes plus 24 for its one chunk record, 48 in all; the two general
        // entries take 36 bytes each, 72 in all.
        const uint64_t tableSize = texture ? 48 : 72;
        // The first item follows the entry table, wherever the header ends.
        const uint64_t firstOffset = texture ? a.chunk(0, 0).offset : a.entries[0].offset;
        QCOMPARE(firstOffset, uint64_t(headerSize) + tableSize);
        if (texture) {
            const Ba2FileEntry &e = a.entries[0];
            QCOMPARE(int(e.chunkCount), 1);
            QCOMPARE(int(e.width), 8);
            QCOMPARE(int(e.height), 4);
            QCOMPARE(int(e.dxgiFormat), 71);
            QCOMPARE(int(a.chunk(0, 0).unpackedSize), 16);
            // 0x0102 was written, so 0x02 remains.
            QCOMPARE(int(a.chunk(0, 0).firstMip), 2);
            QCOMPARE(QByteArray(e.name), QByteArray("t/one.dds"));
        } else {
            QCOMPARE(int(a.entries[1].unpackedSize), 7);
            QCOMPARE(QByteArray(a.entries[1].name), QByteArray("two.txt"));
            // The name size is the length of "two.txt" without the two length bytes stored before
            // it. The unpacked size above is also 7, but from the content "world!!".
            QCOMPARE(int(a.entries[1].nameSize), 7);
        }
        // The builder has the method set in every row, yet outside version 3 the archive must
        // report 0. LZ4 needs both version 3 and method 3, so the zlib rows of version 3 must
        // answer false.
        QCOMPARE(a.compressionMethod, version == 3 ? method : 0u);
        QCOMPARE(a.usesLz4(), version == 3 && method == 3);
        ResultBox box;
        QVERIFY(!readRefusalBox(a, box));
    }

    // One range from 0 to the number of records is announced, then a value after each record,
    // counted from 1. Events are processed once per record here, so a name table this small adds
    // no pause of its own.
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

    // After the records, a name table of millions of bytes is read, walked
    // and its separators turned in pieces with pending events processed
    // between them; the names come out whole.
    void largeNameTablesKeepProcessingEvents()
    {
        Ba2Builder b;
        // 70,000 names of 250 bytes make 17,500,000 bytes before their length fields, which is
        // above the 16,777,216 checked below. Fewer or shorter names would change the number of
        // pieces, and with it the pauses expected at the end.
        const int count = 70000;
        for (int i = 0; i < count; ++i) {
            QByteArray name = "d\\" + QByteArray::number(i) + "_";
            // The padding depends on the digits already in the name, so every name is 250 bytes
            // long whatever its index.
            b.addFile(name + QByteArray(250 - name.size(), 'n'), QByteArray());
        }
        const QByteArray bytes = b.build();
        Ba2Archive a;
        ProgressRecorder rec;
        QVERIFY2(a.readArchive(write(bytes), rec.hooks()), qPrintable(a.readError));
        QVERIFY(a.nameTableSize > (16u << 20));
        QCOMPARE(rec.values.size(), count);
        // After the last record's own call: reading the table in two pieces,
        // walking its 70,000 names and turning its separators in two pieces
        // each pause once.
        const int afterRecords = rec.events.size() - 1 - rec.events.lastIndexOf(QStringLiteral("value %1").arg(count));
        // The count covers all that was recorded after the last progress value. The 1 is the pause
        // belonging to the last record; the 3 are one each for reading, walking and turning the
        // separators.
        QCOMPARE(afterRecords, 1 + 3);
        // The prefix "d/69999_" is 8 bytes long, hence 250 - 8 for the padding. The name was
        // written with a backslash and must come back with a slash.
        QCOMPARE(QByteArray(a.entries[count - 1].name),
                 "d/" + QByteArray::number(count - 1) + "_" + QByteArray(250 - 8, 'n'));
    }

    // Refusals: each row names the fault, the code of the reason expected,
    // and the box (if any) with its exact text.
    void refusals_data()
    {
        // An empty boxText means that no box is expected for the row; boxInfo is compared only
        // when there is one.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<QString>("boxInfo");

        // Most rows start from a fresh copy of this archive, so that each has a single fault.
        // Where b is not assigned again, the row keeps the settings of the row before it.
        Ba2Builder good;
        good.addFile("dir/file.txt", "some bytes");
        const QByteArray goodBytes = good.build();

        Ba2Builder b = good;
        b.magic = "BTDY";
        QTest::addRow("magic") << b.build() << "bad-magic"
                               << ""
                               << "";
        QTest::addRow("empty file") << QByteArray() << "too-short"
                                    << ""
                                    << "";
        QTest::addRow("three bytes") << QByteArray("BTD") << "too-short"
                                     << ""
                                     << "";
        b = good;
        b.typeTag = QByteArray("gnrl");
        QTest::addRow("lower-case type tag") << b.build() << "unknown-type"
                                             << ""
                                             << "";
        b = good;
        b.fileCountOverride = 0;
        QTest::addRow("no files") << b.build() << "no-files"
                                  << ""
                                  << "";
        b = good;
        b.version = 3;
        b.compressionMethod = 7;
        QTest::addRow("v3 method 7") << b.build() << "unsupported-compression"
                                     << "This is Ver3-BA2 of a kind not yet supported.(code:7)"
                                     << "Please report to the author.";
        // The version is still 3 from the row above. Method 1 lies between the two known methods,
        // 0 and 3, so a check for a mere range would let it pass.
        b.compressionMethod = 1;
        QTest::addRow("v3 method 1") << b.build() << "unsupported-compression"
                                     << "This is Ver3-BA2 of a kind not yet supported.(code:1)"
                                     << "Please report to the author.";

        Ba2Builder t;
        t.texture = true;
        // One more than the 16 chunks an entry may have.
        QVector<TestChunk> chunks(17);
        for (auto &c : chunks)
            c.data = "abcd";
        t.addTexture("big.dds", chunks).format(71);
        QTest::addRow("17 chunks") << t.build() << "too-many-chunks"
                                   << "The maximum number of chunks that Korvo can process is 16."
                                   << "";
        t.entries[0].chunkRecordSize = 16;
        // Two chunks are within the limit, so the record size of 16, short of the 24 bytes of a
        // chunk record, is the only fault left.
        t.entries[0].chunks.resize(2);
        QTest::addRow("chunk record size 16") << t.build() << "chunk-record-size"
                                              << ""
                                              << "";

        // 20 bytes hold the magic but not the whole 24-byte header.
        QTest::addRow("header cut") << truncated(goodBytes, 20) << "header-truncated"
                                    << ""
                                    << "";
        b = good;
        b.version = 3;
        // 30 bytes would be enough for the plain header of 24, but version 3 needs 36. The reader
        // has to check the length again once it knows the version.
        QTest::addRow("v3 header cut") << truncated(b.build(), 30) << "header-truncated"
                                       << ""
                                       << "";
        // 24 bytes of header leave 16 of the 36 bytes of the one entry.
        QTest::addRow("entry table cut") << truncated(goodBytes, 40) << "entry-table-truncated"
                                         << ""
                                         << "";
        b = good;
        // 0x7FFFFFFF entries of 36 bytes need 77,309,411,292 bytes. Wrapped to a signed 32-bit
        // number that would be -36, which would seem to fit any file, so the size has to be worked
        // out in 64 bits.
        b.fileCountOverride = 0x7FFFFFFF;
        QTest::addRow("huge file count") << b.build() << "entry-table-truncated"
                                         << ""
                                         << "";
        b = good;
        b.nameTableOffsetOverride = 0xCCCCCCCCCCCCCCCCull;
        QTest::addRow("name table far past the end") << b.build() << "name-table-truncated"
                                                     << ""
                                                     << "";
        // The file is 84 bytes long and the offset 83, so the table would have one byte, less than
        // the two-byte length of a single name.
        b.nameTableOffsetOverride = goodBytes.size() - 1;
        QTest::addRow("name table offset at the last byte") << b.build() << "name-table-truncated"
                                                            << ""
                                                            << "";
        // Zero also lies before the end of the entry table, so it has to be told apart before the
        // check that the next row is for.
        b.nameTableOffsetOverride = 0;
        QTest::addRow("no name table") << b.build() << "no-name-table"
                                       << ""
                                       << "";
        // The entry table runs from 24 to 60, and 30 falls inside it.
        b.nameTableOffsetOverride = 30;
        QTest::addRow("name table inside entry table") << b.build() << "name-table-inside-entry-table"
                                                       << ""
                                                       << "";
        // The last 3 bytes belong to the only name: it declares 12 bytes and 9 are left.
        QTest::addRow("name runs past the table") << truncated(goodBytes, goodBytes.size() - 3) << "name-truncated"
                                                  << ""
                                                  << "";
        b = good;
        b.addFile("second", "x");
        // The builder leaves out the names so that a damaged table can be appended by hand below.
        b.omitNames = true;
        QByteArray oneName = b.build();
        // The size 5 is passed because the bytes contain a zero, at which a plain C string would
        // end. The literal is split because a, b and c are hex digits and would otherwise be read
        // as part of the \x00 escape.
        oneName += QByteArray("\x03\x00"
                              "abc",
                              5);
        // The table is now 6 bytes, more than the 4 that two lengths take, so the fault shows only
        // when the names are walked.
        oneName += QByteArray(1, '\x00'); // one byte where the second length should be
        QTest::addRow("second name length cut") << oneName << "name-length-truncated"
                                                << ""
                                                << "";

        Ba2Builder tc;
        tc.texture = true;
        tc.addTexture("a.dds", {TestChunk(QByteArray(8, 'x'))}).format(71);
        tc.addTexture("b.dds", QVector<TestChunk>(16, TestChunk(QByteArray(8, 'x')))).format(71);
        tc.omitNames = true;
        // The offset lies within the 168 bytes kept below and past 24 + 2 * 24 = 72, the end of
        // the header and two entries without chunks. The missing chunk records are then the fault
        // to be reported.
        tc.nameTableOffsetOverride = 100;
        // Kept are the header (24), the first entry with its chunk (48), the second entry (24) and
        // 3 of its 16 chunk records.
        QTest::addRow("chunk records cut") << truncated(tc.build(), 24 + 48 + 24 + 24 * 3) << "chunk-records-truncated"
                                           << ""
                                           << "";
    }
    void refusals()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, code);
        QFETCH(QString, boxText);
        QFETCH(QString, boxInfo);
        Ba2Archive a;
        ProgressRecorder rec;
        QVERIFY(!a.readArchive(write(bytes), rec.hooks()));
        QCOMPARE(QString::fromLatin1(readReasonCode(a.readReason)), code);
        QVERIFY(!a.readError.isEmpty());
        ResultBox box;
        // The return value tells whether the reason has a box, so box is looked at only when it is
        // true.
        QCOMPARE(readRefusalBox(a, box), !boxText.isEmpty());
        if (!boxText.isEmpty()) {
            QCOMPARE(box.icon, BoxIcon::Warning);
            QCOMPARE(box.text, boxText);
            QCOMPARE(box.informativeText, boxInfo);
        }
        // A refused archive must not keep its file open, whichever step refused it.
        QVERIFY(!a.file.isOpen());
    }

    // The sentence of a refusal carries the values read from the file.
    void sentencesCarryTheValuesRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("sentence");
        Ba2Builder good;
        good.addFile("dir/file.txt", "some bytes");
        const QByteArray goodBytes = good.build(); // 24 + 36 + 10 + 14 bytes

        // The hex digits follow the order of the bytes in the file: B, T, D, Y are 42, 54, 44, 59.
        Ba2Builder b = good;
        b.magic = "BTDY";
        QTest::addRow("magic") << b.build() << "not a BA2 file: bad magic 0x42544459 (\"BTDY\")";
        b = good;
        // The byte 1 cannot be printed, so the sentence shows it as an escape within the quotes.
        // The size is given explicitly, as for all bytes that are not plain text.
        b.typeTag = QByteArray("GN\x01L", 4);
        QTest::addRow("type tag") << b.build() << "unknown archive type \"GN\\x01L\" (0x474E014C)";
        QTest::addRow("header") << goodBytes.left(20)
                                << "truncated: the header ends past the file (24 bytes needed, 20 in the file)";
        b = good;
        // Three entries need 24 + 3 * 36 = 132 bytes, while the file still has the 84 bytes of one
        // entry.
        b.fileCountOverride = 3;
        QTest::addRow("entry table")
            << b.build() << "truncated: the entry table ends past the file (132 bytes needed, 84 in the file)";
        QTest::addRow("name") << goodBytes.left(goodBytes.size() - 3)
                              << "truncated: name 1 of 1 ends past the name table (12 bytes declared, 9 left)";
        b = good;
        b.version = 3;
        b.compressionMethod = 7;
        QTest::addRow("compression method")
            << b.build() << "unsupported version-3 compression method 7 (known: 0 zlib, 3 LZ4)";
        Ba2Builder t;
        t.texture = true;
        // The first entry is within the limit, so the sentence must name the second. Entries and
        // names are counted from 1 in the sentences, though the arrays start at 0.
        t.addTexture("a.dds", QVector<TestChunk>(2, TestChunk("abcd")));
        t.addTexture("b.dds", QVector<TestChunk>(17, TestChunk("abcd")));
        QTest::addRow("chunks") << t.build() << "entry 2 has 17 chunks, more than the 16 that can be read";
    }
    void sentencesCarryTheValuesRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, sentence);
        Ba2Archive a;
        // The hooks are left at their defaults, so the reader must also work when nobody listens
        // for progress.
        QVERIFY(!a.readArchive(write(bytes), ProgressHooks()));
        QCOMPARE(a.readError, sentence);
    }

    // Every reason has a code of its own, and its sentence fills in the
    // values given.
    void reasonTable()
    {
        QSet<QString> codes;
        // The loop relies on the reasons being numbered without gaps from CannotOpen to
        // ReadFailed. A new reason placed outside these two would not be checked.
        for (int r = int(ReadReason::CannotOpen); r <= int(ReadReason::ReadFailed); ++r) {
            const QString code = QString::fromLatin1(readReasonCode(ReadReason(r)));
            QVERIFY2(!code.isEmpty(), qPrintable(QString::number(r)));
            QVERIFY2(!codes.contains(code), qPrintable(code));
            codes << code;
        }
        QCOMPARE(QString::fromLatin1(readReasonCode(ReadReason::None)), QString());
        // A value holding a placeholder is not expanded again.
        QCOMPARE(readReasonText(ReadReason::CannotOpen, {QStringLiteral("%1 %2")}),
                 QStringLiteral("cannot open the file: %1 %2"));
    }

    // The open fails before a size is known, so fileSize stays 0 and the sentence ends with the
    // system's own message.
    void missingFileIsRefusedWithoutBox()
    {
        Ba2Archive a;
        ProgressRecorder rec;
        QVERIFY(!a.readArchive(m_dir.filePath("none.ba2"), rec.hooks()));
        QCOMPARE(a.readReason, ReadReason::CannotOpen);
#if defined(Q_OS_WIN)
        // Windows words the message in the language of the system, so it is compared with what Qt
        // returns for the same error number.
        QVERIFY2(a.readError.endsWith(": " + qt_error_string(2)), qPrintable(a.readError)); // ERROR_FILE_NOT_FOUND
#else
        QVERIFY2(a.readError.endsWith(": No such file or directory"), qPrintable(a.readError));
#endif
        QCOMPARE(a.fileSize, uint64_t(0));
        ResultBox box;
        QVERIFY(!readRefusalBox(a, box));
    }

    void sixteenChunksAndLongerChunkRecords_data()
    {
        QTest::addColumn<int>("recordSize");
        QTest::addRow("24-byte records") << 24;
        QTest::addRow("32-byte records") << 32;
    }
    // Places an entry with 16 chunks and one with none before a last entry with known fields. With
    // 32-byte records the reader must move on by 16 * 32 = 512 bytes, not 384, or the last entry
    // would be read from the wrong place.
    void sixteenChunksAndLongerChunkRecords()
    {
        QFETCH(int, recordSize);
        Ba2Builder t;
        t.texture = true;
        QVector<TestChunk> chunks;
        // Sizes run from 4 to 19 bytes and the mips equal the index, so a chunk read from the
        // wrong record is noticed. Odd chunks are compressed and even ones stored, which the
        // totals below depend on.
        for (int i = 0; i < 16; ++i)
            chunks.push_back(TestChunk(QByteArray(4 + i, char('a' + i)), i % 2 ? Codec::Zlib : Codec::Stored)
                                 .mips(uint16_t(i), uint16_t(i)));
        t.addTexture("many.dds", chunks).format(71).mips(16).chunkRecordSize = uint16_t(recordSize);
        // A chunk record size of 0 is accepted here because there are no chunks it could apply to.
        t.addTexture("none.dds").format(71).chunkRecordSize = 0;
        t.addTexture("last.dds", {TestChunk(QByteArray(64, 'z'))}).format(98).dimensions(8, 8);
        Ba2Archive a;
        ProgressRecorder rec;
        QVERIFY2(a.readArchive(write(t.build()), rec.hooks()), qPrintable(a.readError));
        QCOMPARE(int(a.entries[0].chunkCount), 16);
        for (int i = 0; i < 16; ++i) {
            QCOMPARE(int(a.chunk(0, i).unpackedSize), 4 + i);
            QCOMPARE(int(a.chunk(0, i).lastMip), i);
        }
        // A record with no chunks is followed directly by the next one.
        QCOMPARE(int(a.entries[1].chunkCount), 0);
        QCOMPARE(int(a.entries[2].dxgiFormat), 98);
        QCOMPARE(int(a.chunk(2, 0).unpackedSize), 64);
        QCOMPARE(QByteArray(a.entries[2].name), QByteArray("last.dds"));
        // Totals: only the compressed chunks count.
        uint64_t packed = 0, unpacked = 0;
        // The odd chunks unpack to 5 + 7 + ... + 19 = 96 bytes. Their packed size is taken from
        // the packer instead of being written out.
        for (int i = 1; i < 16; i += 2) {
            packed += packItem(chunks[i].data, Codec::Zlib).size();
            unpacked += chunks[i].data.size();
        }
        QCOMPARE(a.packedTotal, packed);
        QCOMPARE(a.unpackedTotal, unpacked);
        // The chunks of all entries lie in one array, entry after entry.
        QCOMPARE(a.chunks.size(), size_t(17));
        // The empty second entry adds nothing, so the third starts right after the 16 chunks of
        // the first.
        QCOMPARE(a.entries[2].firstChunk, 16u);
        QCOMPARE(&a.chunk(2, 0), &a.chunks[16]);
        a.closeArchive();
        QVERIFY(a.chunks.empty());
    }

    void namesAndTotals()
    {
        Ba2Builder b;
        b.addFile("Meshes\\Armor\\a.nif", "stored");
        // An empty name is valid and must not shift the names after it.
        b.addFile("", "");
        b.addFile("Meshes/Armor/b.nif", QByteArray(100, 'q'), Codec::Zlib);
        // Reading adds up the sizes in the records and decodes nothing, so zlib and LZ4 items can
        // stand side by side here.
        b.addFile("x\\y", QByteArray(50, 'r'), Codec::Lz4);
        Ba2Archive a;
        QVERIFY(a.readArchive(write(b.build()), ProgressHooks()));
        QCOMPARE(QByteArray(a.entries[0].name), QByteArray("Meshes/Armor/a.nif"));
        QCOMPARE(QByteArray(a.entries[1].name), QByteArray(""));
        QCOMPARE(QByteArray(a.entries[2].name), QByteArray("Meshes/Armor/b.nif"));
        QCOMPARE(QByteArray(a.entries[3].name), QByteArray("x/y"));
        QCOMPARE(a.packedTotal, uint64_t(packItem(QByteArray(100, 'q'), Codec::Zlib).size() +
                                         packItem(QByteArray(50, 'r'), Codec::Lz4).size()));
        // 100 + 50; the 6 bytes of "stored" are left out because that item is not compressed.
        QCOMPARE(a.unpackedTotal, uint64_t(150));

        Ba2Builder s;
        s.addFile("a", "1");
        s.addFile("b", "22");
        Ba2Archive st;
        QVERIFY(st.readArchive(write(s.build(), "s.ba2"), ProgressHooks()));
        QCOMPARE(st.packedTotal, uint64_t(0));
        QCOMPARE(st.unpackedTotal, uint64_t(0));
    }

    // The mixed case of the name must be kept: on a file system that tells case apart, a path
    // turned to lower case would not be found.
    void pathIsOpenedAsGiven()
    {
        Ba2Builder b;
        b.addFile("one", "1");
        const QString upper = write(b.build(), "Mixed.BA2");
        Ba2Archive a;
        QVERIFY2(a.readArchive(upper, ProgressHooks()), qPrintable(a.readError));
        QCOMPARE(a.file.fileName(), upper);
    }

    // Closing frees the tables and resets the file size. A second call then finds nothing to
    // release and must leave the same state.
    void closeTwice()
    {
        Ba2Builder b;
        b.addFile("one", "1");
        Ba2Archive a;
        QVERIFY(a.readArchive(write(b.build()), ProgressHooks()));
        a.closeArchive();
        QVERIFY(!a.file.isOpen());
        QVERIFY(!a.entries && !a.names);
        QCOMPARE(a.fileSize, uint64_t(0));
        QCOMPARE(a.fileCount, 1u); // header fields stay
        a.closeArchive();
        QVERIFY(!a.file.isOpen() && !a.entries && a.chunks.empty());
    }

    // Every prefix of a small valid archive is refused without a crash or
    // a read outside a buffer (the sanitizer build checks the latter).
    void everyTruncationIsRefused()
    {
        Ba2Builder t;
        t.texture = true;
        t.version = 2;
        t.addTexture("a.dds", {TestChunk(QByteArray(8, 'x'), Codec::Zlib)}).format(71);
        // An entry without chunks is included so that cuts also fall around a record with nothing
        // after it.
        t.addTexture("b.dds").format(71);
        const QByteArray bytes = t.build();
        // The loop ends one byte short of the whole file. The name table comes last, so even that
        // cut damages the last name.
        for (int n = 0; n < bytes.size(); ++n) {
            Ba2Archive a;
            QVERIFY2(!a.readArchive(write(bytes.left(n)), ProgressHooks()), qPrintable(QString::number(n)));
            QVERIFY(a.readReason != ReadReason::None);
            QVERIFY(!a.readError.isEmpty());
        }
        // The uncut file must be accepted, which shows that the refusals above came from the cuts
        // and not from the archive itself.
        Ba2Archive whole;
        QVERIFY(whole.readArchive(write(bytes), ProgressHooks()));
    }
};

// The guiless main runs the tests with a QCoreApplication, so no display is needed; the boxes are
// compared as plain data and not shown.
QTEST_GUILESS_MAIN(ReaderTest)
#include "test_reader.moc"

// One entry read into memory within a limit: whole, or its first bytes,
// with the reader's reason for a damaged item.
#include "read/ba2archive.h"
#include "ba2builder.h"
#include "format/extractresult.h"
#include "patterns.h"
#include "read/entrybytes.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The bytes of a zlib stream of data whose end is broken: its first bytes
// still inflate, the stream as a whole does not.
QByteArray brokenTail(const QByteArray &data)
{
    QByteArray packed = packItem(data, Codec::Zlib);
    for (int i = packed.size() - 8; i < packed.size(); ++i)
        packed[i] = char(0xFF);
    return packed;
}

} // namespace

// The slots build small archives with Ba2Builder in a temporary directory, open them and call
// readEntryBytes() with a limit. They check the bytes together with the size, cut, tooLarge, code
// and detail that describe them.
class EntryBytesTest : public QObject {
    Q_OBJECT

private slots:
    // A general archive's entries in every codec, whole and cut.
    void readsTheEntryWithinTheLimit_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("codec");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<int>("kept"); // -1: too large
        // Pairs each codec with an archive version; LZ4 is used with version 3 and the others with
        // version 1. The same six cases then run for each pair.
        for (const auto &c :
             {std::make_pair(1, Codec::Stored), std::make_pair(1, Codec::Zlib), std::make_pair(3, Codec::Lz4)}) {
            const char *name = c.second == Codec::Stored ? "stored" : c.second == Codec::Zlib ? "zlib" : "lz4";
            const int codec = int(c.second);
            QTest::addRow("%s: whole, below the limit", name)
                << c.first << codec << 3000000 << 4000000 << true << 3000000;
            QTest::addRow("%s: whole, at the limit", name) << c.first << codec << 3000000 << 3000000 << true << 3000000;
            // One byte over the limit is refused for a whole read, while the row before it,
            // exactly at the limit, is accepted. The limit is therefore inclusive.
            QTest::addRow("%s: whole, above the limit", name) << c.first << codec << 3000000 << 2999999 << true << -1;
            QTest::addRow("%s: start, cut inside a block", name)
                << c.first << codec << 3000000 << 1500001 << false << 1500001;
            QTest::addRow("%s: start, smaller than the limit", name)
                << c.first << codec << 1000 << 65536 << false << 1000;
            QTest::addRow("%s: empty", name) << c.first << codec << 0 << 65536 << true << 0;
        }
    }
    void readsTheEntryWithinTheLimit()
    {
        QFETCH(int, version);
        QFETCH(int, codec);
        QFETCH(int, size);
        QFETCH(int, limit);
        QFETCH(bool, whole);
        QFETCH(int, kept);
        // Repeating runs: an LZ4 block of them is much smaller than the limit.
        const QByteArray data = patternBytes(5000, 7).repeated(size / 5000 + 1).left(size);
        QTemporaryDir dir;
        Ba2Builder b;
        b.version = uint32_t(version);
        // An entry in front puts the tested one at index 1, so reading the wrong entry would be
        // noticed by its size and content.
        b.addFile("before.txt", "other");
        // An empty entry is added as stored whatever the codec column says, so those rows differ
        // only in the archive version.
        b.addFile("a.bin", data, size == 0 ? Codec::Stored : Codec(codec));
        Ba2Archive archive;
        QVERIFY2(openBuilt(archive, b, dir), qPrintable(archive.readError));
        const EntryBytes got = readEntryBytes(archive, 1, uint64_t(limit), whole ? EntryPart::Whole : EntryPart::Start);
        QCOMPARE(got.size, uint64_t(size));
        // A refusal still reports the entry's full size, which the message needs, but returns no
        // data at all instead of a shortened piece.
        if (kept < 0) {
            QVERIFY(got.tooLarge);
            QCOMPARE(got.code, ExtractCode::NoMemory);
            QCOMPARE(got.detail, QStringLiteral("%1 bytes to hold, more than the limit of %2").arg(size).arg(limit));
            QVERIFY(got.data.isEmpty());
            return;
        }
        QVERIFY2(got.ok(), qPrintable(got.detail));
        QVERIFY(!got.tooLarge);
        // Cut means that bytes were left out, not that a limit was given: 1500001 of 3000000 is
        // cut, 1000 of 1000 under a limit of 65536 is not.
        QCOMPARE(got.cut, kept < size);
        QCOMPARE(got.data.size(), kept);
        QVERIFY(got.data == data.left(kept));
    }

    // A texture's chunks joined in order; a whole texture over the limit is
    // refused before any of it is read, even when its data is missing.
    void texturesJoinTheirChunks()
    {
        QTemporaryDir dir;
        Ba2Builder b;
        b.version = 3;
        b.texture = true;
        const QByteArray mip0 = patternBytes(64 * 64 / 2, 1);
        const QByteArray mip1 = patternBytes(32 * 32 / 2, 2, false);
        const QByteArray rest = patternBytes(16 * 16 / 2 + 64 + 32 + 8 + 8, 3);
        // The chunks cover level 0, level 1 and levels 2 to 6. Their contents differ, so joining
        // them in the wrong order would not compare equal below.
        b.addTexture("t.dds",
                     {TestChunk(mip0, Codec::Lz4), TestChunk(mip1).mips(1, 1), TestChunk(rest, Codec::Lz4).mips(2, 6)})
            .format(71)
            .dimensions(64, 64)
            .mips(7);
        // The declared size is 1 GiB, which is 16384 x 16384 x 4 bytes, and the offset of 1 GiB
        // lies far beyond the end of the small file that is built.
        b.addTexture("huge.dds", {TestChunk(QByteArray(16, 'x')).declaredSize(0x40000000u).at(1u << 30)})
            .format(28)
            .dimensions(16384, 16384);
        Ba2Archive archive;
        QVERIFY2(openBuilt(archive, b, dir), qPrintable(archive.readError));

        const EntryBytes t = readEntryBytes(archive, 0, 1 << 20, EntryPart::Whole);
        QVERIFY2(t.ok(), qPrintable(t.detail));
        QVERIFY(t.data == mip0 + mip1 + rest);
        QCOMPARE(t.size, uint64_t(t.data.size()));
        // The stored size counts packed bytes. It may exceed the unpacked size a little when data
        // does not compress, and 64 bytes are allowed for that.
        QVERIFY(t.stored > 0 && t.stored < t.size + 64);

        // The limit is 512 MiB against a declared 1 GiB. Getting tooLarge and not a read error
        // proves that the declared size is checked before the file is touched.
        const EntryBytes huge = readEntryBytes(archive, 1, 512u << 20, EntryPart::Whole);
        QVERIFY(huge.tooLarge);
        QCOMPARE(huge.size, uint64_t(0x40000000u));
        QVERIFY(huge.data.isEmpty());
        // Read at all, it is data outside the file.
        const EntryBytes start = readEntryBytes(archive, 1, 4096, EntryPart::Start);
        QCOMPARE(start.code, ExtractCode::ReadError);
        QVERIFY2(start.detail.startsWith("chunk 1: data outside the file"), qPrintable(start.detail));
    }

    // The reader's reason for a damaged item, with the chunk it is in; the
    // first bytes of a stream whose end is damaged still read.
    void damageIsReportedWithItsReason_data()
    {
        QTest::addColumn<bool>("texture");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("detail");
        QTest::addRow("general, whole") << false << true << int(ExtractCode::ZlibError)
                                        << "does not inflate (zlib) to its size of 200000 bytes";
        QTest::addRow("general, its start") << false << false << 1 << "";
        QTest::addRow("texture chunk, whole")
            << true << true << int(ExtractCode::ZlibError) << "chunk 2: does not inflate (zlib) to its size of 200000 bytes";
    }
    void damageIsReportedWithItsReason()
    {
        QFETCH(bool, texture);
        QFETCH(bool, whole);
        QFETCH(int, code);
        QFETCH(QString, detail);
        // 200000 bytes lie between the two limits used below, 65536 for a start and 1 << 20 for a
        // whole read. A start therefore stops well before the broken end, and a whole read has to
        // reach it.
        const QByteArray data = patternBytes(200000, 4);
        QTemporaryDir dir;
        Ba2Builder b;
        b.texture = texture;
        if (texture) {
            // The first chunk is intact, so the reason has to name the second one. Its good bytes
            // must not be returned either: a failed read gives no data.
            b.addTexture("t.dds",
                         {TestChunk(QByteArray(8, 'a')), TestChunk(data, Codec::Zlib).packedAs(brokenTail(data))})
                .format(61)
                .dimensions(8, 1);
        } else {
            b.addFile("a.txt", data, Codec::Zlib).packedAs(brokenTail(data));
        }
        Ba2Archive archive;
        QVERIFY2(openBuilt(archive, b, dir), qPrintable(archive.readError));
        const EntryBytes got =
            readEntryBytes(archive, 0, whole ? 1 << 20 : 65536, whole ? EntryPart::Whole : EntryPart::Start);
        // Damage must not look like a limit problem, because the two are told apart by this flag.
        QVERIFY(!got.tooLarge);
        QCOMPARE(extractCodeNumber(got.code), code);
        QCOMPARE(got.detail, detail);
        // The successful row is the one that reads a start, so the expected data is the first
        // 65536 bytes.
        if (got.ok())
            QVERIFY(got.data == data.left(65536));
        else
            QVERIFY(got.data.isEmpty());
    }

    // An LZ4 block is read whole: one larger than the limit is not read.
    void lz4BlocksLargerThanTheLimitAreRefused()
    {
        QTemporaryDir dir;
        Ba2Builder b;
        b.version = 3;
        // This pattern does not shrink enough under LZ4 to fit the first limit, so the block stays
        // above 65536 bytes. The repeating data in readsTheEntryWithinTheLimit() packs small and
        // can be cut.
        b.addFile("noise.bin", patternBytes(300000, 5, false), Codec::Lz4);
        Ba2Archive archive;
        QVERIFY2(openBuilt(archive, b, dir), qPrintable(archive.readError));
        const EntryBytes got = readEntryBytes(archive, 0, 65536, EntryPart::Start);
        QVERIFY(got.tooLarge);
        QVERIFY2(got.detail.endsWith("more than the limit of 65536"), qPrintable(got.detail));
        // The same entry reads once the limit has room for the block, which shows that the limit
        // caused the refusal above and not the data.
        QVERIFY(readEntryBytes(archive, 0, 400000, EntryPart::Start).ok());
    }

    void outsideTheTableIsNoEntry()
    {
        // An archive that was never opened and an index past the last entry give the same code,
        // NoArchive. With one entry, index 1 is the first invalid one.
        Ba2Archive closed;
        QCOMPARE(readEntryBytes(closed, 0, 100, EntryPart::Whole).code, ExtractCode::NoArchive);
        QTemporaryDir dir;
        Ba2Builder b;
        b.addFile("a", "a");
        Ba2Archive archive;
        QVERIFY(openBuilt(archive, b, dir));
        QCOMPARE(readEntryBytes(archive, 1, 100, EntryPart::Whole).code, ExtractCode::NoArchive);
        // Index 0 still reads afterwards, so the refusal above was about the index and not about
        // the archive.
        QCOMPARE(readEntryBytes(archive, 0, 100, EntryPart::Whole).data, QByteArray("a"));
    }
};

QTEST_GUILESS_MAIN(EntryBytesTest)
#include "test_entrybytes.moc"

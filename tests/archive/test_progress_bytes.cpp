// Progress by bytes: an extraction reports decoded bytes, a save source
// bytes, beside the entry values. Over one large entry and many small
// ones the bytes move with the data, never go back and end at the total;
// and a total larger than 4 GiB scales onto the bar's range.
#include "ba2builder.h"
#include "files.h"
#include "format/extractresult.h"
#include "format/writeresult.h"
#include "progress.h"
#include "progressrecorder.h"
#include "read/ba2archive.h"
#include "records.h"
#include "write/writer.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

Q_DECLARE_METATYPE(Codec)

namespace {

constexpr int kBigBytes = 12 << 20;
constexpr int kSmallFiles = 200;
constexpr int kSmallBytes = 3000;

// Bytes that compress, but not to nothing.
QByteArray someBytes(int n, uint32_t seed)
{
    QByteArray b(n, Qt::Uninitialized);
    uint32_t x = seed * 2654435761u + 1;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = char('a' + (x >> 16) % 16);
    }
    return b;
}

// What every run must show: bytes reported, of one total, never going
// back, ending at the total; and at each value v (entries or files before
// v done) at least the bytes of those before v.
void checkBytes(const ProgressRecorder &rec, const std::vector<uint64_t> &sizes)
{
    uint64_t total = 0;
    std::vector<uint64_t> before{0};
    for (uint64_t s : sizes) {
        total += s;
        before.push_back(total);
    }
    QVERIFY(!rec.bytes.isEmpty());
    uint64_t last = 0;
    for (const ProgressRecorder::BytesSeen &b : rec.bytes) {
        QCOMPARE(b.total, total);
        QVERIFY2(b.done >= last, qPrintable(QStringLiteral("%1 after %2").arg(b.done).arg(last)));
        QVERIFY(b.done <= total);
        if (b.lastValue >= 0 && size_t(b.lastValue) < before.size())
            QVERIFY2(b.done >= before[size_t(b.lastValue)],
                     qPrintable(QStringLiteral("value %1: %2 bytes, %3 before it")
                                    .arg(b.lastValue)
                                    .arg(b.done)
                                    .arg(before[size_t(b.lastValue)])));
        last = b.done;
    }
    QCOMPARE(rec.bytes.last().done, total);
    // Once the large first one is done the bar is nearly full, where a
    // count of entries would show one in two hundred.
    for (const ProgressRecorder::BytesSeen &b : rec.bytes) {
        if (b.lastValue >= 1) {
            QVERIFY(bytesProgressValue(b.done, b.total) >= int(kBytesProgressMaximum * sizes[0] / total));
            break;
        }
    }
}

} // namespace

class ProgressBytesTest : public QObject {
    Q_OBJECT

private slots:
    void extractionCountsDecodedBytes_data()
    {
        QTest::addColumn<uint32_t>("version");
        QTest::addColumn<Codec>("codec");
        QTest::addColumn<int>("jobs");
        QTest::newRow("zlib, one thread") << 1u << Codec::Zlib << 1;
        QTest::newRow("zlib, all threads") << 1u << Codec::Zlib << 0;
        QTest::newRow("LZ4, one thread") << 3u << Codec::Lz4 << 1;
        QTest::newRow("LZ4, all threads") << 3u << Codec::Lz4 << 0;
        QTest::newRow("stored, all threads") << 1u << Codec::Stored << 0;
    }

    void extractionCountsDecodedBytes()
    {
        QFETCH(uint32_t, version);
        QFETCH(Codec, codec);
        QFETCH(int, jobs);
        QTemporaryDir dir;
        Ba2Builder b;
        b.version = version;
        std::vector<uint64_t> sizes;
        b.addFile("big.bin", someBytes(kBigBytes, 1), codec);
        sizes.push_back(kBigBytes);
        for (int i = 0; i < kSmallFiles; ++i) {
            b.addFile("small/" + QByteArray::number(i) + ".txt", someBytes(kSmallBytes + i, uint32_t(i + 2)), codec);
            sizes.push_back(uint64_t(kSmallBytes + i));
        }
        const QString path = dir.filePath("a.ba2");
        QVERIFY(b.writeTo(path));
        Ba2Archive a;
        QVERIFY(a.readArchive(path, ProgressHooks()));
        const QString out = dir.filePath("out/");
        QVERIFY(QDir().mkpath(out));
        ProgressRecorder rec;
        rec.recordBytes = true;
        QCOMPARE(a.extractAll(out, rec.hooks(), jobs), ExtractCode::Complete);
        checkBytes(rec, sizes);
        // On one thread the large entry's bytes are seen as they are
        // decoded, block by block.
        if (jobs == 1) {
            int inside = 0;
            for (const ProgressRecorder::BytesSeen &s : rec.bytes)
                inside += s.done > 0 && s.done < uint64_t(kBigBytes);
            QVERIFY2(inside >= 4, qPrintable(QString::number(inside)));
        }
        // The values are still the entries.
        QCOMPARE(rec.ranges.first(), qMakePair(0, kSmallFiles + 1));
    }

    // One large texture alone, its chunks decoded by several workers at
    // once: their bytes add up to the entry's, and no further.
    void chunksDoneApartCountOnce_data()
    {
        QTest::addColumn<Codec>("codec");
        QTest::newRow("zlib") << Codec::Zlib;
        QTest::newRow("stored") << Codec::Stored;
    }

    void chunksDoneApartCountOnce()
    {
        QFETCH(Codec, codec);
        QTemporaryDir dir;
        Ba2Builder b;
        b.texture = true;
        QVector<TestChunk> chunks;
        uint64_t size = 0;
        for (int c = 0; c < 4; ++c) {
            const int n = (3 << 20) - c * 1000;
            chunks << TestChunk(someBytes(n, uint32_t(c + 7)), codec).mips(c, c);
            size += uint64_t(n);
        }
        b.addTexture("textures/large.dds", chunks).format(71).dimensions(2048, 2048).mips(4);
        const QString path = dir.filePath("t.ba2");
        QVERIFY(b.writeTo(path));
        Ba2Archive a;
        QVERIFY(a.readArchive(path, ProgressHooks()));
        QVERIFY(QDir().mkpath(dir.filePath("out")));
        ProgressRecorder rec;
        rec.recordBytes = true;
        QCOMPARE(a.extractAll(dir.filePath("out/"), rec.hooks(), 4), ExtractCode::Complete);
        checkBytes(rec, {size});
        QVERIFY(QFileInfo(dir.filePath("out/textures/large.dds")).size() > qint64(size));
    }

    void saveCountsSourceBytes_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("jobs");
        QTest::newRow("zlib, one thread") << 1 << 1;
        QTest::newRow("zlib, all threads") << 1 << 0;
        QTest::newRow("LZ4, all threads") << 3 << 0;
    }

    void saveCountsSourceBytes()
    {
        QFETCH(int, version);
        QFETCH(int, jobs);
        QTemporaryDir dir;
        const QString mod = dir.filePath("mod");
        QVERIFY(writeWholeFile(mod + "/a/big.bin", someBytes(kBigBytes, 1)));
        for (int i = 0; i < kSmallFiles; ++i)
            QVERIFY(writeWholeFile(mod + QStringLiteral("/b/%1.txt").arg(i), someBytes(kSmallBytes + i, uint32_t(i + 2))));
        std::vector<PathRecord> list = sortedLooseList(mod);
        QCOMPARE(list.size(), size_t(kSmallFiles + 1));
        std::vector<uint64_t> sizes;
        for (const PathRecord &r : list)
            sizes.push_back(uint64_t(QFileInfo(r.sourceFile()).size()));
        // The large file first, so that its share shows at value 1.
        QVERIFY(QFileInfo(list[0].sourceFile()).fileName() == QLatin1String("big.bin"));
        ProgressRecorder rec;
        rec.recordBytes = true;
        const WriteResult r = writeArchive(list, dir.filePath("out.ba2"), false, version, 1, 1, rec.hooks(), jobs);
        QCOMPARE(r.code, WriteCode::Complete);
        checkBytes(rec, sizes);
        QCOMPARE(rec.ranges.first(), qMakePair(0, kSmallFiles + 1));
    }

    // Without setBytes nothing is reported and the values are as before.
    void noBytesWithoutTheHook()
    {
        QTemporaryDir dir;
        Ba2Builder b;
        b.addFile("a.txt", "alpha", Codec::Zlib);
        b.addFile("b.txt", "beta");
        QVERIFY(b.writeTo(dir.filePath("a.ba2")));
        Ba2Archive a;
        QVERIFY(a.readArchive(dir.filePath("a.ba2"), ProgressHooks()));
        ProgressRecorder rec;
        QCOMPARE(a.extractAll(dir.path() + "/", rec.hooks(), 0), ExtractCode::Complete);
        QVERIFY(rec.bytes.isEmpty());
        QCOMPARE(rec.values, (QList<int>{0, 1, 100}));
    }

    void scalesAnyTotal_data()
    {
        QTest::addColumn<quint64>("done");
        QTest::addColumn<quint64>("total");
        QTest::addColumn<int>("value");
        const quint64 gib = quint64(1) << 30;
        QTest::newRow("nothing of 5 GiB") << quint64(0) << 5 * gib << 0;
        QTest::newRow("half of 5 GiB") << 5 * gib / 2 << 5 * gib << 500;
        QTest::newRow("a byte short of 5 GiB") << 5 * gib - 1 << 5 * gib << 999;
        QTest::newRow("all of 5 GiB") << 5 * gib << 5 * gib << 1000;
        QTest::newRow("4 GiB of 6 GiB") << 4 * gib << 6 * gib << 666;
        QTest::newRow("half of the largest") << (quint64(1) << 63) << ~quint64(0) << 500;
        QTest::newRow("a byte short of the largest") << ~quint64(0) - 1 << ~quint64(0) << 999;
        QTest::newRow("no bytes at all") << quint64(0) << quint64(0) << 1000;
        QTest::newRow("small") << quint64(1) << quint64(3) << 333;
    }

    void scalesAnyTotal()
    {
        QFETCH(quint64, done);
        QFETCH(quint64, total);
        QFETCH(int, value);
        QCOMPARE(bytesProgressValue(done, total), value);
    }
};

QTEST_MAIN(ProgressBytesTest)
#include "test_progress_bytes.moc"

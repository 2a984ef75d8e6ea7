// Extraction and verification with several decoding threads against the
// one-thread run: the same files and bytes, results, texts and progress for
// every version, kind and compression; the same files left behind by a
// failure in the middle and by Cancel; item bytes read ahead decode as
// reading them from the file does, read failures included; a large
// texture's chunks done by several workers, in any order.
#include "read/ba2archive.h"
#include "read/entrywriter.h"
#include "report/extractbox.h"
#include "ba2builder.h"
#include "format/ddsheader.h"
#include "format/extractresult.h"
#include "files.h"
#include "codec/itemdecode.h"
#include "progressrecorder.h"
#include "read/verify.h"
#include "smalldisk.h"
#include "system/positionedread.h"

#include <QDataStream>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>


Q_DECLARE_METATYPE(Codec)

namespace {

// n bytes that compress to about half, different for every seed.
QByteArray content(uint32_t seed, int n)
{
    QByteArray out(n, '\0');
    char *bytes = out.data(); // once: indexing the array would look at its sharing at every byte
    uint32_t x = seed * 2654435761u + 12345u;
    for (int i = 0; i < n;) {
        x = x * 1664525u + 1013904223u;
        const int run = 1 + int((x >> 27) & 7);
        for (int k = 0; k < run && i < n; ++k, ++i)
            bytes[i] = (k & 1) ? char(x >> 8) : char(x >> (k & 15));
    }
    return out;
}

// Item sizes from nothing to several decoding blocks (1 MiB each).
constexpr int kSizes[] = {0, 1, 100, 4096, 65536, 300000, 1100000, 40000, 2500000, 7};

// An archive of count entries in several folders whose items cycle
// through kSizes; codec Stored stores every item, another codec packs
// every item (mixed: every third item stays stored). Texture entries have
// 0 to 3 chunks.
Ba2Builder manyEntries(uint32_t version, bool texture, Codec codec, bool mixed, uint32_t method = 3, int count = 40)
{
    Ba2Builder b;
    b.version = version;
    b.texture = texture;
    b.compressionMethod = method;
    auto codecOf = [&](int i) { return mixed && i % 3 == 0 ? Codec::Stored : codec; };
    for (int i = 0; i < count; ++i) {
        const int size = kSizes[i % int(std::size(kSizes))];
        const QByteArray name = QByteArray("dir") + QByteArray::number(i % 4) + "/item" + QByteArray::number(i) +
                                (texture ? ".dds" : ".bin");
        if (texture) {
            QVector<TestChunk> chunks;
            for (int c = 0; c < i % 4; ++c)
                chunks.push_back(TestChunk(content(uint32_t(i * 16 + c), size / (c + 1)), codecOf(i + c)));
            b.addTexture(name, chunks).format(i % 2 ? 71 : 28).dimensions(64, 32).mips(uint8_t(1 + i % 4));
        } else {
            b.addFile(name, content(uint32_t(i), size), codecOf(i));
        }
    }
    return b;
}

// b with entry i changed by change.
Ba2Builder withEntry(Ba2Builder b, int i, const std::function<void(TestEntry &)> &change)
{
    change(b.entries[i]);
    return b;
}

// What one extraction left: its result, texts, progress and the files.
struct Outcome {
    int code = -100;
    QString message;
    QString detail;
    QStringList progress; // every hook call in order
    QMap<QString, QByteArray> files;
};

Outcome extractWith(const QString &archivePath, const QString &out, int jobs,
                    const std::function<void(ProgressRecorder &)> &setUp = {})
{
    Outcome o;
    Ba2Archive a;
    if (!a.readArchive(archivePath, ProgressHooks())) {
        o.message = a.readError;
        return o;
    }
    if (!QDir().mkpath(out))
        return o;
    ProgressRecorder rec;
    if (setUp)
        setUp(rec);
    o.code = extractCodeNumber(a.extractAll(out, rec.hooks(), jobs));
    o.message = extractResultText(a.extractResult);
    o.detail = a.extractResult.detail;
    o.progress = rec.events;
    o.progress << extractResultBox(a.extractResult).informativeText;
    o.files = fileContentsBelow(out);
    return o;
}

void compareOutcomes(const Outcome &one, const Outcome &many)
{
    QCOMPARE(many.code, one.code);
    QCOMPARE(many.message, one.message);
    QCOMPARE(many.detail, one.detail);
    QCOMPARE(many.progress, one.progress);
    QCOMPARE(many.files.keys(), one.files.keys());
    for (auto it = one.files.begin(); it != one.files.end(); ++it)
        QVERIFY2(many.files.value(it.key()) == it.value(), qPrintable(it.key()));
}

// A report as text, for comparing whole reports.
QStringList reportLines(const VerifyReport &r)
{
    QStringList lines{QString::number(r.itemsChecked)};
    for (const DamagedEntry &i : r.issues) {
        QStringList codes;
        for (ExtractCode c : i.codes)
            codes << QString::number(extractCodeNumber(c));
        lines << QStringLiteral("%1 %2: %3 [%4]").arg(i.index).arg(i.name, i.reason, codes.join(','));
    }
    return lines;
}

// A texture of three chunks of more than 1 MiB in all, each packed with
// codec, between two small general-looking textures: large enough to be
// done by several workers.
Ba2Builder largeTexture(uint32_t version, Codec codec)
{
    Ba2Builder b;
    b.version = version;
    b.texture = true;
    b.addTexture("a/first.dds", {TestChunk(content(1, 5000), codec)}).format(71).dimensions(64, 64);
    b.addTexture("a/large.dds",
                 {TestChunk(content(2, 1200000), codec).mips(0, 0), TestChunk(content(3, 300000), codec).mips(1, 1),
                  TestChunk(content(4, 100000), codec).mips(2, 9)})
        .format(71)
        .dimensions(1024, 1024)
        .mips(10);
    b.addTexture("b/last.dds", {TestChunk(content(5, 7000), codec)}).format(71).dimensions(64, 64);
    return b;
}

// The chunk's bytes cut short by one: it does not decode to its size.
void cutShort(TestChunk &c)
{
    QByteArray packed = packItem(c.data, c.codec);
    packed.chop(1);
    c.packedAs(packed);
}

QStringList verifyLines(const QString &archivePath, int jobs)
{
    Ba2Archive a;
    if (!a.readArchive(archivePath, ProgressHooks()))
        return {a.readError};
    return reportLines(verifyArchive(a, ProgressHooks(), jobs));
}

} // namespace

class ExtractParallelTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_run = 0;

    QString freshOut() { return m_dir.filePath(QStringLiteral("out%1/").arg(++m_run)); }

private slots:
    void sameTreeWithAnyNumberOfJobs_data()
    {
        QTest::addColumn<Ba2Builder>("builder");
        QTest::addRow("v1 general, stored") << manyEntries(1, false, Codec::Stored, false);
        QTest::addRow("v1 general, zlib") << manyEntries(1, false, Codec::Zlib, false);
        QTest::addRow("v1 general, zlib and stored") << manyEntries(1, false, Codec::Zlib, true);
        QTest::addRow("v2 general, zlib") << manyEntries(2, false, Codec::Zlib, false);
        QTest::addRow("v7 general, zlib") << manyEntries(7, false, Codec::Zlib, true);
        QTest::addRow("v3 general, LZ4") << manyEntries(3, false, Codec::Lz4, true);
        QTest::addRow("v3 general, zlib (method 0)") << manyEntries(3, false, Codec::Zlib, true, 0);
        QTest::addRow("v1 texture, stored") << manyEntries(1, true, Codec::Stored, false);
        QTest::addRow("v1 texture, zlib and stored") << manyEntries(1, true, Codec::Zlib, true);
        QTest::addRow("v2 texture, zlib") << manyEntries(2, true, Codec::Zlib, false);
        QTest::addRow("v3 texture, LZ4") << manyEntries(3, true, Codec::Lz4, false);
        QTest::addRow("v3 texture, LZ4 and stored") << manyEntries(3, true, Codec::Lz4, true);
        QTest::addRow("v3 texture, zlib (method 0)") << manyEntries(3, true, Codec::Zlib, true, 0);
        // An item too large to be decoded ahead, between small ones: the
        // calling thread decodes it at its turn while the later ones wait.
        Ba2Builder large = manyEntries(1, false, Codec::Zlib, false, 3, 12);
        large.entries[5].data = QByteArray(65 << 20, 'z');
        QTest::addRow("v1 general, an item of 65 MiB") << large;
    }
    void sameTreeWithAnyNumberOfJobs()
    {
        QFETCH(Ba2Builder, builder);
        const QString path = writeFixture(m_dir, QStringLiteral("many.ba2"), builder.build());
        const Outcome one = extractWith(path, freshOut(), 1);
        QCOMPARE(one.code, 1);
        // The one-thread tree is the archive's content.
        for (const TestEntry &e : builder.entries) {
            const QByteArray got = one.files.value(QString::fromLatin1(e.name));
            if (!builder.texture) {
                QVERIFY2(got == e.data, e.name.constData());
                continue;
            }
            QByteArray pixels;
            for (const TestChunk &c : e.chunks)
                pixels += c.data;
            QVERIFY2(got.size() >= kDdsHeaderSize && got.endsWith(pixels), e.name.constData());
        }
        for (int jobs : {2, 5, 0})
            compareOutcomes(one, extractWith(path, freshOut(), jobs));
        const QStringList report = verifyLines(path, 1);
        QCOMPARE(report.size(), 1); // intact
        QVERIFY(report[0].toInt() >= builder.entries.size() - 4);
        QCOMPARE(verifyLines(path, 0), report);
    }

    // Long runs of stored entries (more than the read-ahead looks at in one
    // step) between compressed ones, in a whole and in a chosen extraction.
    void storedRunsBetweenCompressedEntries()
    {
        Ba2Builder b;
        for (int i = 0; i < 9000; ++i) {
            const bool packed = i % 1500 == 1499;
            b.addFile("d" + QByteArray::number(i / 1000) + "/f" + QByteArray::number(i),
                      packed ? content(uint32_t(i), 200000) : QByteArray::number(i),
                      packed ? Codec::Zlib : Codec::Stored);
        }
        const QString path = writeFixture(m_dir, QStringLiteral("runs.ba2"), b.build());
        const Outcome one = extractWith(path, freshOut(), 1);
        QCOMPARE(one.code, 1);
        QCOMPARE(one.files.size(), 9000);
        QVERIFY(one.files.value("d5/f5999") == content(5999, 200000));
        compareOutcomes(one, extractWith(path, freshOut(), 0));

        Ba2Archive a;
        QVERIFY(a.readArchive(path, ProgressHooks()));
        std::vector<uint32_t> chosen;
        for (uint32_t i = 0; i < 9000; i += 7) // 5999 among them
            chosen.push_back(i);
        chosen.push_back(1499);
        chosen.push_back(8999);
        QTemporaryDir one7, many7;
        QCOMPARE(extractCodeNumber(a.extractEntries(one7.path(), chosen, ProgressHooks(), 1)), 1);
        QCOMPARE(extractCodeNumber(a.extractEntries(many7.path(), chosen, ProgressHooks(), 0)), 1);
        const QMap<QString, QByteArray> chosenFiles = fileContentsBelow(one7.path());
        QCOMPARE(chosenFiles.size(), int(chosen.size()));
        QVERIFY(fileContentsBelow(many7.path()) == chosenFiles);
    }

    // An entry in the middle that ends the run: with any number of jobs the
    // same files are left, the failing one as far as one thread writes it,
    // nothing after it, and the same result with the same texts.
    void failureInTheMiddle_data()
    {
        QTest::addColumn<Ba2Builder>("builder");
        QTest::addColumn<int>("m"); // the failing entry
        QTest::addColumn<int>("code");
        // Entry 28 of the general archive is a zlib item of 2.5 MB.
        const Ba2Builder g = manyEntries(1, false, Codec::Zlib, true);
        QTest::addRow("zlib item one byte short")
            << withEntry(g, 28, [](TestEntry &e) { e.declaredSize(uint32_t(e.data.size()) + 1); }) << 28 << -6;
        QTest::addRow("zlib item of several blocks, bad checksum") << withEntry(g, 28, [](TestEntry &e) {
            QByteArray stream = packItem(e.data, Codec::Zlib);
            stream[stream.size() - 1] = char(stream[stream.size() - 1] ^ 1);
            e.packedAs(stream);
        }) << 28 << -6;
        QTest::addRow("data outside the file") << withEntry(g, 28, [](TestEntry &e) { e.at(1ull << 40); }) << 28 << -4;
        QTest::addRow("unsafe name") << withEntry(g, 21, [](TestEntry &e) { e.name = "dir1/../../escape.bin"; }) << 21
                                     << -7;
        QTest::addRow("a name ending in a slash") << withEntry(g, 21, [](TestEntry &e) { e.name += "/"; }) << 21 << -11;

        // Entry 15 of the texture archive has three LZ4 chunks of 100 KB and more.
        const Ba2Builder t = manyEntries(3, true, Codec::Lz4, false);
        QTest::addRow("second of three LZ4 chunks cut short") << withEntry(t, 15, [](TestEntry &e) {
            QByteArray block = packItem(e.chunks[1].data, Codec::Lz4);
            block.chop(1);
            e.chunks[1].packedAs(block);
        }) << 15 << -5;
        QTest::addRow("texture format without a header")
            << withEntry(t, 15, [](TestEntry &e) { e.format(103); }) << 15 << -8;
    }
    void failureInTheMiddle()
    {
        QFETCH(Ba2Builder, builder);
        QFETCH(int, m);
        QFETCH(int, code);
        const QString path = writeFixture(m_dir, QStringLiteral("bad.ba2"), builder.build());
        const Outcome one = extractWith(path, freshOut(), 1);
        QCOMPARE(one.code, code);
        QVERIFY(!one.detail.isEmpty());
        // The entries before it are there, nothing of a later one.
        for (int i = 0; i < builder.entries.size(); ++i) {
            if (i != m)
                QCOMPARE(one.files.contains(QString::fromLatin1(builder.entries[i].name)), i < m);
        }
        for (int jobs : {3, 0})
            compareOutcomes(one, extractWith(path, freshOut(), jobs));
    }

    // A disk that fills up in the middle: entries 0 to 27 take 2,340 pages
    // of 4 KiB, and entry 28 (2.5 MB) finds 300 left.
    void writeFailureInTheMiddle()
    {
        const Ba2Builder b = manyEntries(1, false, Codec::Zlib, false);
        const QString path = writeFixture(m_dir, QStringLiteral("full.ba2"), b.build());
        std::vector<Outcome> outcomes;
        for (int jobs : {1, 0}) {
            const QString disk = freshOut();
            QVERIFY(QDir().mkpath(disk));
            const ChildRun run = runOnSmallDisk(disk, (2340 + 300) * 4096, [&] {
                const Outcome o = extractWith(path, disk + "out/", jobs);
                QByteArray bytes;
                QDataStream stream(&bytes, QIODevice::WriteOnly);
                stream << o.code << o.message << o.detail << o.progress << o.files;
                return bytes;
            });
            if (run.status == kNoSmallDisk)
                QSKIP(run.output.constData());
            QVERIFY2(run.status == 0, run.output.constData());
            Outcome o;
            QDataStream stream(run.output);
            stream >> o.code >> o.message >> o.detail >> o.progress >> o.files;
            outcomes.push_back(o);
        }
        QCOMPARE(outcomes[0].code, int(ExtractCode::WriteError));
        QVERIFY2(outcomes[0].detail.startsWith("dir0/item28.bin: "), qPrintable(outcomes[0].detail));
        compareOutcomes(outcomes[0], outcomes[1]);
    }

    // Cancel before entry k leaves entries 0 to k - 1, whatever the workers
    // had decoded ahead.
    void cancelBeforeAnEntry_data()
    {
        QTest::addColumn<int>("k");
        QTest::addRow("before the first") << 0;
        QTest::addRow("before the eighth") << 7;
        QTest::addRow("before the last") << 39;
    }
    void cancelBeforeAnEntry()
    {
        QFETCH(int, k);
        const Ba2Builder b = manyEntries(2, true, Codec::Zlib, true);
        const QString path = writeFixture(m_dir, QStringLiteral("cancel.ba2"), b.build());
        const auto cancel = [k](ProgressRecorder &rec) { rec.cancelAtValue(k); };
        const Outcome one = extractWith(path, freshOut(), 1, cancel);
        QCOMPARE(one.code, 0);
        QCOMPARE(one.message, QStringLiteral("Aborted."));
        for (int i = 0; i < b.entries.size(); ++i)
            QCOMPARE(one.files.contains(QString::fromLatin1(b.entries[i].name)), i < k);
        compareOutcomes(one, extractWith(path, freshOut(), 0, cancel));
    }

    // Cancel pressed while the run is inside an entry (its keep-alive
    // calls process the click) is answered before the next entry: the
    // files are those of a one-thread run cancelled there.
    void cancelPressedInsideAnEntry_data()
    {
        QTest::addColumn<int>("press"); // at this keep-alive call
        QTest::addRow("early") << 5;
        QTest::addRow("later") << 60;
    }
    void cancelPressedInsideAnEntry()
    {
        QFETCH(int, press);
        const Ba2Builder b = manyEntries(3, true, Codec::Lz4, true);
        const QString path = writeFixture(m_dir, QStringLiteral("press.ba2"), b.build());
        Ba2Archive a;
        QVERIFY(a.readArchive(path, ProgressHooks()));
        const QString out = freshOut();
        QVERIFY(QDir().mkpath(out));
        ProgressRecorder rec;
        int calls = 0;
        int pressedAt = -1; // the last value when Cancel was pressed
        rec.cancelWhen = [&pressedAt](int) { return pressedAt >= 0; };
        ProgressHooks hooks = rec.hooks();
        hooks.keepResponsive = [&] {
            if (++calls == press)
                pressedAt = rec.values.isEmpty() ? 0 : rec.values.last();
        };
        QCOMPARE(extractCodeNumber(a.extractAll(out, hooks, 0)), 0);
        QVERIFY(pressedAt >= 0);
        // Answered at the entry it was pressed before, or at the next one.
        const int k = rec.values.last();
        QVERIFY2(k == pressedAt || k == pressedAt + 1, qPrintable(QStringLiteral("%1 %2").arg(k).arg(pressedAt)));
        const auto cancel = [k](ProgressRecorder &r) { r.cancelAtValue(k); };
        const Outcome one = extractWith(path, freshOut(), 1, cancel);
        QCOMPARE(fileContentsBelow(out).keys(), one.files.keys());
        QVERIFY(fileContentsBelow(out) == one.files);
    }

    // Damaged copies of an archive of many entries: the reader refuses
    // them, or extraction and verification give the same with one thread
    // and with several.
    void mutatedArchivesGiveTheSameResults()
    {
        const QByteArray original = manyEntries(3, true, Codec::Lz4, true, 3, 14).build();
        const QByteArray general = manyEntries(1, false, Codec::Zlib, true, 3, 14).build();
        uint32_t x = 4242;
        auto next = [&x] {
            x = x * 1664525u + 1013904223u;
            return x >> 8;
        };
        int compared = 0;
        for (const QByteArray &base : {original, general}) {
            for (int round = 0; round < 40; ++round) {
                QByteArray bytes = base;
                // Damage in the entry table or anywhere.
                for (int c = 0; c < 3; ++c) {
                    const int at = c == 0 ? int(next() % 700u) : int(next() % uint32_t(bytes.size()));
                    bytes[at] = char(next());
                }
                const QString path = writeFixture(m_dir, QStringLiteral("mutated.ba2"), bytes);
                Ba2Archive a;
                if (!a.readArchive(path, ProgressHooks()))
                    continue;
                bool small = true;
                for (uint32_t i = 0; i < a.fileCount; ++i) {
                    for (int k = 0; k < a.itemCount(i); ++k)
                        small = small && a.item(i, k).unpackedSize < (8u << 20);
                }
                if (!small)
                    continue;
                ++compared;
                const Outcome one = extractWith(path, freshOut(), 1);
                compareOutcomes(one, extractWith(path, freshOut(), 0));
                QCOMPARE(verifyLines(path, 0), verifyLines(path, 1));
            }
        }
        QVERIFY2(compared > 20, qPrintable(QString::number(compared)));
    }

    // Item bytes read ahead of decoding meet a failed read (the archive
    // cut short after it was opened) where decoding from the file meets it,
    // and decode to the same result, detail and bytes.
    // The first chunk of a large texture is held back until the others have
    // been written by other workers: the file is the one a single thread
    // writes, chunk after chunk.
    void chunksWrittenOutOfOrder_data()
    {
        QTest::addColumn<Ba2Builder>("builder");
        QTest::addRow("v3, LZ4") << largeTexture(3, Codec::Lz4);
        QTest::addRow("v1, zlib") << largeTexture(1, Codec::Zlib);
        QTest::addRow("v1, stored") << largeTexture(1, Codec::Stored);
        Ba2Builder mixed = largeTexture(3, Codec::Lz4);
        mixed.entries[1].chunks[1] = TestChunk(content(3, 300000), Codec::Stored).mips(1, 1);
        QTest::addRow("v3, LZ4 and a stored chunk") << mixed;
        // A run of one entry, which has no workers otherwise.
        Ba2Builder alone = largeTexture(3, Codec::Lz4);
        alone.entries = {alone.entries[1]};
        QTest::addRow("v3, LZ4, the texture alone") << alone;
    }
    void chunksWrittenOutOfOrder()
    {
        QFETCH(Ba2Builder, builder);
        const QString path = writeFixture(m_dir, QStringLiteral("chunks.ba2"), builder.build());
        {
            QFile archive(path);
            QVERIFY(archive.open(QIODevice::ReadOnly));
            if (positionedReadHandle(archive) < 0)
                QSKIP("this system has no reads at a position: one worker does all of a texture's chunks");
        }
        const Outcome one = extractWith(path, freshOut(), 1);
        QCOMPARE(one.code, 1);
        const size_t large = builder.entries.size() == 1 ? 0 : 1; // the position of a/large.dds
        QByteArray pixels;
        for (const TestChunk &c : builder.entries[int(large)].chunks)
            pixels += c.data;
        QVERIFY(one.files.value("a/large.dds").endsWith(pixels));

        std::mutex mutex;
        std::condition_variable changed;
        std::vector<int> done; // chunks of a/large.dds, as they were written
        std::set<std::thread::id> threads;
        setChunkApartObserver([&](size_t pos, int item, bool finished) {
            std::unique_lock<std::mutex> lock(mutex);
            if (pos != large)
                return;
            threads.insert(std::this_thread::get_id());
            if (finished) {
                done.push_back(item);
                changed.notify_all();
            } else if (item == 0) {
                changed.wait_for(lock, std::chrono::seconds(30), [&] { return done.size() == 2; });
            }
        });
        const Outcome many = extractWith(path, freshOut(), 4);
        setChunkApartObserver({});
        QCOMPARE(done.size(), size_t(3));
        QCOMPARE(done.back(), 0);
        // The first chunk's worker waited while another wrote the others.
        QVERIFY(threads.size() >= 2);
        compareOutcomes(one, many);
    }

    // A damaged chunk of a texture done by several workers fails its entry
    // once, as with one thread, naming the first damaged chunk, and leaves
    // nothing of its file; with keepGoing the other entries are written.
    void damagedChunkFailsItsEntryOnce_data()
    {
        QTest::addColumn<QVector<int>>("damaged"); // chunks cut short
        QTest::addColumn<bool>("keepGoing");
        QTest::addRow("first chunk") << QVector<int>{0} << false;
        QTest::addRow("second chunk") << QVector<int>{1} << false;
        QTest::addRow("last chunk") << QVector<int>{2} << false;
        QTest::addRow("second and last chunks") << QVector<int>{1, 2} << false;
        QTest::addRow("first chunk, keep going") << QVector<int>{0} << true;
        QTest::addRow("last chunk, keep going") << QVector<int>{2} << true;
    }
    void damagedChunkFailsItsEntryOnce()
    {
        QFETCH(QVector<int>, damaged);
        QFETCH(bool, keepGoing);
        Ba2Builder b = largeTexture(3, Codec::Lz4);
        for (int c : damaged)
            cutShort(b.entries[1].chunks[c]);
        const QString path = writeFixture(m_dir, QStringLiteral("damaged-chunk.ba2"), b.build());
        const QString chunk = QStringLiteral("a/large.dds, chunk %1: ").arg(damaged.front() + 1);
        QVector<ExtractReport> reports;
        QVector<QMap<QString, QByteArray>> trees;
        for (int jobs : {1, 4}) {
            Ba2Archive a;
            QVERIFY(a.readArchive(path, ProgressHooks()));
            const QString out = freshOut();
            QVERIFY(QDir().mkpath(out));
            ExtractOptions options;
            options.jobs = jobs;
            options.keepGoing = keepGoing;
            QCOMPARE(extractCodeNumber(a.extractAll(out, ProgressHooks(), options)), -5);
            QVERIFY2(a.extractResult.detail.startsWith(chunk), qPrintable(a.extractResult.detail));
            reports << a.extractReport;
            trees << fileContentsBelow(out);
        }
        for (const ExtractReport &r : reports) {
            QCOMPARE(r.failures.size(), size_t(1));
            QCOMPARE(r.failures[0].index, 1u);
            QVERIFY2(r.failures[0].detail.startsWith(chunk), qPrintable(r.failures[0].detail));
            QCOMPARE(r.written, keepGoing ? 2u : 1u);
        }
        // Nothing of the failed entry, not even a hidden temporary.
        const QStringList expected = keepGoing ? QStringList{"a/first.dds", "b/last.dds"} : QStringList{"a/first.dds"};
        for (const QMap<QString, QByteArray> &tree : trees)
            QCOMPARE(tree.keys(), expected);
        QVERIFY(trees[0] == trees[1]);
        QCOMPARE(reports[1].failures[0].detail, reports[0].failures[0].detail);
    }

    void readAheadMeetsReadFailuresWhereTheFileDoes_data()
    {
        QTest::addColumn<Codec>("codec");
        QTest::addColumn<bool>("damaged"); // an invalid block type at the start of the stream
        QTest::addColumn<int>("keep"); // bytes of the item left in the file
        QTest::addColumn<int>("code");
        QTest::addRow("stored, cut in the third block") << Codec::Stored << false << (2 << 20) + 5000 << -4;
        QTest::addRow("zlib, cut in the third block") << Codec::Zlib << false << (2 << 20) + 5000 << -4;
        QTest::addRow("zlib, cut in the first block") << Codec::Zlib << false << 1000 << -4;
        QTest::addRow("zlib, damaged before the cut") << Codec::Zlib << true << (2 << 20) + 5000 << -6;
        QTest::addRow("zlib, not cut") << Codec::Zlib << false << -1 << 1;
        QTest::addRow("LZ4, cut") << Codec::Lz4 << false << (2 << 20) << -4;
        QTest::addRow("LZ4, not cut") << Codec::Lz4 << false << -1 << 1;
    }
    void readAheadMeetsReadFailuresWhereTheFileDoes()
    {
        QFETCH(Codec, codec);
        QFETCH(bool, damaged);
        QFETCH(int, keep);
        QFETCH(int, code);
        // Random bytes: the packed item is as large as the data, 4 blocks.
        QByteArray data(4 << 20, '\0');
        uint32_t x = 99;
        for (char &c : data) {
            x = x * 1664525u + 1013904223u;
            c = char(x >> 24);
        }
        Ba2Builder b;
        b.version = codec == Codec::Lz4 ? 3 : 1;
        b.addFile("big.bin", data, codec);
        QByteArray packed = packItem(data, codec);
        if (damaged)
            packed[2] = char(packed[2] | 0x06); // block type 3, which does not exist
        b.entries[0].packedAs(packed);
        const QString path = writeFixture(m_dir, QStringLiteral("cut.ba2"), b.build());
        Ba2Archive a;
        QVERIFY(a.readArchive(path, ProgressHooks()));
        const Ba2Item item = a.item(0, 0);
        if (keep >= 0) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.resize(qint64(item.offset) + keep));
        }

        Ba2ItemBuffers buffers(0);
        QByteArray fromFile;
        const ItemResult direct = a.decodeItem(item, buffers, [&](const char *p, uint64_t n) {
            fromFile.append(p, int(n));
            return true;
        });
        QCOMPARE(extractCodeNumber(extractCodeOf(direct.code)), code);
        if (code == -4)
            QVERIFY2(direct.detail.startsWith("data cannot be read at offset"), qPrintable(direct.detail));

        QVERIFY(checkItem(a.fileSize, item).ok());
        QByteArray buffer(int(storedSize(item)), '\0');
        Ba2ItemBytes ahead;
        int pauses = 0;
        QVERIFY(readItemBytes(a.file, item, buffer.data(), ahead, [&pauses] { ++pauses; }).ok());
        QVERIFY(codec == Codec::Lz4 || keep == 1000 || pauses > 0);
        Ba2ItemBuffers workerBuffers(0);
        QByteArray fromBytes;
        const ItemResult blocks = decodeItemBytes(ahead, workerBuffers, [&](const char *p, uint64_t n) {
            fromBytes.append(p, int(n));
            return true;
        });
        QCOMPARE(blocks.code, direct.code);
        QCOMPARE(blocks.detail, direct.detail);
        QVERIFY(fromBytes == fromFile);

        char *const out = static_cast<char *>(std::malloc(size_t(decodedRoom(item))));
        QVERIFY(out);
        const ItemResult whole = decodeItemBytesInto(ahead, workerBuffers, out);
        const QByteArray wholeBytes(out, data.size());
        std::free(out);
        QCOMPARE(whole.code, direct.code);
        QCOMPARE(whole.detail, direct.detail);
        if (whole.ok())
            QVERIFY(wholeBytes == data);
    }
};

QTEST_GUILESS_MAIN(ExtractParallelTest)
#include "test_extract_parallel.moc"

// The writer with worker threads: the archive, the progress values and the
// result are those of a one-thread save for every version, kind and
// compression setting; a failing file in the middle fails the same way;
// Cancel, also while the caller waits on the workers, leaves nothing behind;
// a texture whose header changes between the two passes is refused.
#include "test_writer_support.h"
#include "report/writebox.h"

#include "files.h"
#include "progressrecorder.h"
#include "records.h"
#include "write/writer.h"
#include "format/writeresult.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace wt;

namespace {

// A DDS file: the header (with a DX10 extension naming dx10 when it is not
// negative) and dataSize bytes of compressible pattern.
QByteArray makeDds(uint32_t width, uint32_t height, uint32_t mips, const char (&fourCC)[5], int dataSize,
                   uint32_t caps2 = 0, int dx10 = -1)
{
    DdsBuilder b;
    b.size(width, height).mips(mips).fourCC(fourCC).caps2(caps2).data(patternBytes(dataSize, width + mips, true));
    if (dx10 >= 0)
        b.dx10(uint32_t(dx10));
    return b.build();
}

struct Files {
    QString name;
    QByteArray bytes;
};

// Pieces of very different sizes, so that with several workers they finish
// out of order: empty files, a few bytes, tens of KiB, and a few MiB.
QList<Files> generalFiles()
{
    QList<Files> files;
    const int sizes[] = {0, 5, 70000, 1 << 20, 1, 20000, 0, 300000, 4096, 600000, 33, 150000};
    for (int i = 0; i < 24; ++i) {
        const int size = sizes[i % 12];
        files << Files{QStringLiteral("mod/d%1/f%2.bin").arg(i % 3).arg(i),
                       patternBytes(size, uint32_t(i), i % 4 != 1)};
    }
    return files;
}

// Bytes of a full BC1 (DXT1) or BC3 (DXT5) mip chain.
int chainBytes(int dxgi, uint32_t width, uint32_t height, uint32_t mips)
{
    return int(mipChainBytes(sizeOfDxgi(dxgi), width, height, mips));
}

// Textures of one to four chunks, with and without a DX10 extension, a cube
// map and one with bytes after its mip chain.
QList<Files> textureFiles()
{
    QList<Files> files;
    for (int i = 0; i < 4; ++i) {
        files << Files{QStringLiteral("mod/t/big%1.dds").arg(i),
                       makeDds(2048, 1024, 12, "DXT5", chainBytes(77, 2048, 1024, 12) + 16 * i)};
        files << Files{QStringLiteral("mod/t/mid%1.dds").arg(i),
                       makeDds(512, 512, 10, "DXT1", chainBytes(71, 512, 512, 10))};
        files << Files{QStringLiteral("mod/t/bc7_%1.dds").arg(i), makeDds(256, 128, 1, "DXT5", 32768, 0, 98)};
        files << Files{QStringLiteral("mod/t/tiny%1.dds").arg(i), makeDds(4, 4, 3, "DXT1", 24)};
    }
    files << Files{"mod/t/cube.dds", makeDds(64, 64, 1, "DXT1", 6 * 2048, 0xFE00)};
    return files;
}

std::vector<PathRecord> layOut(const QString &root, const QList<Files> &files)
{
    for (const Files &f : files)
        writeWholeFile(root + "/" + f.name, f.bytes);
    return sortedLooseList(root + "/mod");
}

// The hook calls that a user sees, without the keep-alive calls, whose
// number depends on timing.
QStringList progressOf(const ProgressRecorder &rec)
{
    QStringList seen = rec.events;
    seen.removeAll(QStringLiteral("events"));
    return seen;
}

struct Save {
    int result = -100;
    QByteArray bytes;
    QStringList progress;
    QList<ResultBox> boxes;
    QStringList leftovers;
    bool oldArchiveKept = false;
};

// Saves list into folder/out.ba2 (over an older file there) with jobs
// threads.
Save save(std::vector<PathRecord> list, const QString &folder, bool texture, int version, int zlib, int lz4, int jobs,
          ProgressRecorder &rec, const std::function<void()> &keepResponsive = {})
{
    const QString out = folder + "/out.ba2";
    const QByteArray old = "the archive that was here before";
    writeWholeFile(out, old);
    Save s;
    ProgressHooks hooks = rec.hooks();
    hooks.keepResponsive = keepResponsive;
    const WriteResult result = writeArchive(list, out, texture, version, zlib, lz4, hooks, jobs);
    s.result = writeCodeNumber(result.code);
    s.bytes = readWholeFile(out);
    s.oldArchiveKept = s.bytes == old;
    s.progress = progressOf(rec);
    if (result.code != WriteCode::EmptyList)
        s.boxes << writeResultBox(result.code, result.detail);
    s.leftovers = leftoversIn(folder, {"out.ba2"});
    QFile::remove(out);
    return s;
}

Save save(const std::vector<PathRecord> &list, const QString &folder, bool texture, int version, int zlib, int lz4,
          int jobs)
{
    ProgressRecorder rec;
    return save(list, folder, texture, version, zlib, lz4, jobs, rec);
}

void addSettings(bool texture)
{
    const char *kind = texture ? "texture" : "general";
    QTest::addRow("%s, v1 stored", kind) << texture << 1 << 0 << 0;
    QTest::addRow("%s, v1 zlib 1", kind) << texture << 1 << 1 << 0;
    QTest::addRow("%s, v1 zlib 9", kind) << texture << 1 << 9 << 0;
    QTest::addRow("%s, v2 stored", kind) << texture << 2 << 0 << 0;
    QTest::addRow("%s, v2 zlib 6", kind) << texture << 2 << 6 << 0;
    QTest::addRow("%s, v3 stored", kind) << texture << 3 << 0 << 0;
    QTest::addRow("%s, v3 LZ4 default", kind) << texture << 3 << 0 << 1;
    QTest::addRow("%s, v3 LZ4 high-memory", kind) << texture << 3 << 0 << 2;
}

} // namespace

class TestWriterParallel : public QObject {
    Q_OBJECT
private slots:
    void sameArchiveWithOneAndSeveralJobs_data();
    void sameArchiveWithOneAndSeveralJobs();
    void failingFileInTheMiddle_data();
    void failingFileInTheMiddle();
    void cancelLeavesNothing_data();
    void cancelLeavesNothing();
    void cancelWhileWaitingOnWorkers();
    void textureChangedBetweenThePasses_data();
    void textureChangedBetweenThePasses();
};

void TestWriterParallel::sameArchiveWithOneAndSeveralJobs_data()
{
    QTest::addColumn<bool>("texture");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("zlib");
    QTest::addColumn<int>("lz4");
    addSettings(false);
    addSettings(true);
}

void TestWriterParallel::sameArchiveWithOneAndSeveralJobs()
{
    QFETCH(bool, texture);
    QFETCH(int, version);
    QFETCH(int, zlib);
    QFETCH(int, lz4);
    QTemporaryDir dir;
    const QList<Files> files = texture ? textureFiles() : generalFiles();
    const auto list = layOut(dir.path(), files);
    const Save one = save(list, dir.path(), texture, version, zlib, lz4, 1);
    QCOMPARE(one.result, 1);
    const Archive a = parse(one.bytes);
    QVERIFY(a.ok);
    QCOMPARE(a.entries.size(), files.size());
    for (const Entry &e : a.entries) {
        const QByteArray decoded = decodeEntry(a, e);
        QVERIFY2(!decoded.isNull(), e.name.constData());
        if (!texture) {
            for (const Files &f : files)
                if (f.name.toUtf8() == e.name)
                    QCOMPARE(decoded, f.bytes);
        }
    }
    // 0: one worker per core.
    for (int jobs : {2, 5, 0}) {
        const Save several = save(list, dir.path(), texture, version, zlib, lz4, jobs);
        QCOMPARE(several.result, 1);
        QVERIFY2(several.bytes == one.bytes, qPrintable(QStringLiteral("%1 jobs").arg(jobs)));
        QCOMPARE(several.progress, one.progress);
        QVERIFY(several.leftovers.isEmpty());
    }
}

void TestWriterParallel::failingFileInTheMiddle_data()
{
    QTest::addColumn<bool>("texture");
    QTest::addColumn<QStringList>("vanish"); // files removed after the scan
    QTest::addColumn<QString>("replace"); // a file given other bytes after the scan
    QTest::addColumn<QByteArray>("replacement");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("file");
    QTest::newRow("general file vanished") << false << QStringList{"mod/d1/f13.bin"} << QString() << QByteArray()
                                           << writeCodeNumber(WriteCode::OpenError) << "mod/d1/f13.bin";
    QTest::newRow("two files vanished: the first one is reported")
        << false << QStringList{"mod/d2/f17.bin", "mod/d0/f9.bin"} << QString() << QByteArray() << writeCodeNumber(WriteCode::OpenError)
        << "mod/d0/f9.bin";
    QTest::newRow("texture vanished") << true << QStringList{"mod/t/mid2.dds"} << QString() << QByteArray()
                                      << writeCodeNumber(WriteCode::OpenError) << "mod/t/mid2.dds";
    // The headers are read by two threads: the second may meet the later
    // one first.
    QTest::newRow("two textures vanished: the first one is reported")
        << true << QStringList{"mod/t/tiny3.dds", "mod/t/big1.dds"} << QString() << QByteArray()
        << writeCodeNumber(WriteCode::OpenError) << "mod/t/big1.dds";
    QTest::newRow("not a DDS file") << true << QStringList() << "mod/t/big2.dds" << QByteArray("plain text")
                                    << writeCodeNumber(WriteCode::DdsFileError) << "mod/t/big2.dds";
    QTest::newRow("unsupported DDS format")
        << true << QStringList() << "mod/t/mid1.dds" << makeDds(64, 64, 1, "DXT2", 4096) << writeCodeNumber(WriteCode::DdsFormatError)
        << "mod/t/mid1.dds";
}

void TestWriterParallel::failingFileInTheMiddle()
{
    QFETCH(bool, texture);
    QFETCH(QStringList, vanish);
    QFETCH(QString, replace);
    QFETCH(QByteArray, replacement);
    QFETCH(int, code);
    QFETCH(QString, file);
    QTemporaryDir dir;
    const auto list = layOut(dir.path(), texture ? textureFiles() : generalFiles());
    for (const QString &f : vanish)
        QVERIFY(QFile::remove(dir.filePath(f)));
    if (!replace.isEmpty())
        QVERIFY(writeWholeFile(dir.filePath(replace), replacement));
    const int settings[][3] = {{1, 0, 0}, {2, 1, 0}, {3, 0, 1}};
    for (const auto &s : settings) {
        const Save one = save(list, dir.path(), texture, s[0], s[1], s[2], 1);
        QCOMPARE(one.result, code);
        QCOMPARE(one.boxes.size(), 1);
        QVERIFY2(one.boxes[0].informativeText.contains("File: " + dir.filePath(file)),
                 qPrintable(one.boxes[0].informativeText));
        QVERIFY(one.oldArchiveKept);
        QVERIFY(one.leftovers.isEmpty());
        const Save several = save(list, dir.path(), texture, s[0], s[1], s[2], 4);
        QCOMPARE(several.result, one.result);
        QCOMPARE(several.boxes[0].informativeText, one.boxes[0].informativeText);
        QCOMPARE(several.progress, one.progress);
        QVERIFY(several.oldArchiveKept);
        QVERIFY(several.leftovers.isEmpty());
    }
}

void TestWriterParallel::cancelLeavesNothing_data()
{
    QTest::addColumn<bool>("texture");
    QTest::addColumn<int>("at"); // the progress value at which Cancel is pressed; -1: the last
    QTest::newRow("general, second file") << false << 1;
    QTest::newRow("general, middle") << false << 12;
    QTest::newRow("general, last file") << false << -1;
    QTest::newRow("texture, second file") << true << 1;
    QTest::newRow("texture, last file") << true << -1;
}

void TestWriterParallel::cancelLeavesNothing()
{
    QFETCH(bool, texture);
    QFETCH(int, at);
    QTemporaryDir dir;
    const auto list = layOut(dir.path(), texture ? textureFiles() : generalFiles());
    if (at < 0)
        at = int(list.size()) - 1;
    for (int jobs : {1, 4}) {
        ProgressRecorder rec;
        rec.cancelWhen = [at](int value) { return value == at; };
        const Save s = save(list, dir.path(), texture, texture ? 3 : 2, texture ? 0 : 9, texture ? 1 : 0, jobs, rec);
        QCOMPARE(s.result, writeCodeNumber(WriteCode::Cancelled));
        QCOMPARE(s.boxes.size(), 1);
        QCOMPARE(s.boxes[0].informativeText, QString("Aborted."));
        QVERIFY(s.oldArchiveKept);
        QVERIFY(s.leftovers.isEmpty());
        QVERIFY(!s.progress.contains("range 0 100"));
        QCOMPARE(s.progress.last(), QString("close")); // the dialog closes at the end
    }
}

void TestWriterParallel::cancelWhileWaitingOnWorkers()
{
    // The last file takes a while to compress: after its value is set the
    // caller waits on the workers, keeps calling the keep-alive, and
    // answers Cancel there.
    QTemporaryDir dir;
    QList<Files> files = generalFiles();
    files << Files{"mod/d2/zz_last.bin", patternBytes(8 << 20, 99, true)};
    const auto list = layOut(dir.path(), files);
    QVERIFY(list.back().path.endsWith("mod/d2/zz_last.bin"));
    ProgressRecorder rec;
    const int last = int(list.size()) - 1;
    int keptAliveAfterLast = 0; // keep-alive calls since the last value was set
    // The first Cancel check after the last value is the one of the file's
    // own turn; a second one is made only while waiting on the workers.
    int checksAfterLast = 0;
    rec.cancelWhen = [&](int value) { return value == last && ++checksAfterLast >= 2; };
    const Save s = save(list, dir.path(), false, 2, 9, 0, 4, rec, [&] {
        if (!rec.values.isEmpty() && rec.values.last() == last)
            ++keptAliveAfterLast;
    });
    QCOMPARE(s.result, writeCodeNumber(WriteCode::Cancelled));
    QCOMPARE(checksAfterLast, 2);
    QVERIFY(keptAliveAfterLast > 0);
    QVERIFY(!s.progress.contains("range 0 100"));
    QCOMPARE(s.boxes[0].informativeText, QString("Aborted."));
    QVERIFY(s.oldArchiveKept);
    QVERIFY(s.leftovers.isEmpty());
}

void TestWriterParallel::textureChangedBetweenThePasses_data()
{
    QTest::addColumn<QByteArray>("changed");
    QTest::addColumn<QString>("reason");
    const QString changedReason = "the file changed while the archive was being written";
    QTest::newRow("other dimensions") << makeDds(1024, 1024, 11, "DXT5", chainBytes(77, 1024, 1024, 11))
                                      << changedReason;
    QTest::newRow("other format") << makeDds(2048, 1024, 12, "DXT1", chainBytes(71, 2048, 1024, 12)) << changedReason;
    QTest::newRow("no longer a DDS file")
        << QByteArray("plain text") << "not a DDS file (it does not begin with \"DDS \")";
    QTest::newRow("pixel data cut short")
        << makeDds(2048, 1024, 12, "DXT5", chainBytes(77, 2048, 1024, 12)).left(100000)
        << "truncated: the header and pixel data need 2796368 bytes, the file "
           "has 100000";
}

void TestWriterParallel::textureChangedBetweenThePasses()
{
    // The first pass sized big1.dds's entry from its header; the file is
    // replaced before its turn in the second.
    QFETCH(QByteArray, changed);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    auto list = layOut(dir.path(), textureFiles());
    const QString target = dir.filePath("mod/t/big1.dds");
    const QByteArray original = readWholeFile(target);
    for (int jobs : {1, 4}) {
        for (int lz4 : {0, 1}) {
            QVERIFY(writeWholeFile(target, original));
            ProgressRecorder rec;
            int valuesSeen = 0;
            const auto hooks = rec.hooks();
            ProgressHooks h = hooks;
            h.setValue = [&](int v) {
                hooks.setValue(v);
                if (++valuesSeen == 2) // the first file of the second pass
                    writeWholeFile(target, changed);
            };
            const QString out = dir.path() + "/out.ba2";
            QVERIFY(writeWholeFile(out, "older"));
            const WriteResult result = writeArchive(list, out, true, 3, 0, lz4, h, jobs);
            QCOMPARE(result.code, WriteCode::DdsFileError);
            QCOMPARE(writeResultBox(result.code, result.detail).informativeText,
                     QString("Save Archive Error.\n DDS File Error.\nFile: %1\nReason: %2").arg(target, reason));
            QCOMPARE(readWholeFile(out), QByteArray("older"));
            QCOMPARE(leftoversIn(dir.path(), {"out.ba2"}), QStringList());
        }
    }
}

QTEST_GUILESS_MAIN(TestWriterParallel)
#include "test_writer_parallel.moc"

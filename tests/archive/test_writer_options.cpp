// The writer's options beyond the archive's own settings, and the versions
// it writes beyond 1, 2 and 3: files of the kinds that do not work
// compressed stored in a compressed archive; files of identical content
// stored once; version 3 general archives with LZ4, entry for entry as
// another BA2 library writes them; versions 7 and 8 in version 1's layout.
#include "ddsbuilder.h"
#include "files.h"
#include "patterns.h"
#include "records.h"
#include "test_writer_support.h"
#include "testdata.h"

#include "format/writeresult.h"
#include "read/ba2archive.h"
#include "read/verify.h"
#include "write/loosefiles.h"
#include "write/writer.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace wt;

namespace {

struct Source {
    QString name; // below the scanned folder, which gives names their first part
    QByteArray bytes;
};

std::vector<PathRecord> layOut(const QString &root, const QList<Source> &files)
{
    for (const Source &f : files)
        writeWholeFile(root + "/" + f.name, f.bytes);
    return sortedLooseList(root + "/mod");
}

QByteArray bytesOf(const QList<Source> &files, const QByteArray &name)
{
    for (const Source &f : files)
        if (f.name.toUtf8() == name)
            return f.bytes;
    return QByteArray();
}

struct Saved {
    int result = -100;
    QByteArray bytes;
    WriteSummary summary;
};

Saved save(std::vector<PathRecord> list, const QString &out, const WriteOptions &options)
{
    Saved s;
    s.result = writeCodeNumber(writeArchive(list, out, options, ProgressHooks(), &s.summary).code);
    s.bytes = readWholeFile(out);
    QFile::remove(out);
    return s;
}

WriteOptions options(bool texture, int version, int zlib, int lz4)
{
    WriteOptions o;
    o.format = texture ? ArchiveFormat::Texture : ArchiveFormat::General;
    o.version = ArchiveVersion(version);
    o.zlibLevel = zlib;
    o.lz4Mode = Lz4Mode(lz4);
    return o;
}

// A BC3 texture with its whole mip chain behind a DX10 header.
QByteArray ddsOf(uint32_t seed, uint32_t size)
{
    uint32_t mips = 1;
    while ((size >> mips) > 0)
        ++mips;
    return makeTexture(size, size, mips, nullptr, 77, seed);
}

int ddsHeaderSize(const QByteArray &dds)
{
    return dds.mid(84, 4) == "DX10" ? 148 : 128;
}

// Reads the archive with the engine's reader, checks it and extracts it,
// and compares every file with its source (a texture's pixel data with the
// source's data after its header).
void readBackByTheEngine(const QByteArray &archiveBytes, const QList<Source> &files, bool texture)
{
    QTemporaryDir dir;
    const QString path = writeFixture(dir, "read.ba2", archiveBytes);
    Ba2Archive a;
    QVERIFY2(a.readArchive(path, ProgressHooks()), qPrintable(a.readError));
    const VerifyReport report = verifyArchive(a);
    QVERIFY2(report.intact(), qPrintable(report.issues.value(0).reason));
    QVERIFY(QDir().mkpath(dir.filePath("x")));
    QCOMPARE(extractCodeNumber(a.extractAll(dir.filePath("x") + "/", ProgressHooks())), 1);
    for (const Source &f : files) {
        const QByteArray out = readWholeFile(dir.filePath("x/" + f.name));
        if (texture)
            QCOMPARE(out.mid(ddsHeaderSize(out)), f.bytes.mid(ddsHeaderSize(f.bytes)));
        else
            QCOMPARE(out, f.bytes);
    }
}

// Every kind that is stored by kind, beside kinds that are compressed; a
// large sound goes the way of large stored files.
QList<Source> filesOfEveryKind()
{
    QList<Source> files;
    const char *stored[] = {"wem", "fuz", "xwm", "wav", "lip", "swf", "pex", "strings", "dlstrings", "ilstrings"};
    int seed = 1;
    for (const char *ext : stored)
        files << Source{QStringLiteral("mod/kept/file.%1").arg(ext), patternBytes(3000 + seed * 100, uint32_t(seed++), true)};
    files << Source{"mod/kept/music_big.xwm", patternBytes(3 << 20, 77, true)};
    files << Source{"mod/meshes/rock.nif", patternBytes(20000, 78, true)};
    files << Source{"mod/scripts/source/quest.psc", patternBytes(9000, 79, true)};
    files << Source{"mod/strings/readme.txt", patternBytes(500, 80, true)};
    files << Source{"mod/sound/fx.wavx", patternBytes(4000, 81, true)}; // another extension
    return files;
}

bool storedKind(const QByteArray &name)
{
    for (const char *ext :
         {".wem", ".fuz", ".xwm", ".wav", ".lip", ".swf", ".pex", ".strings", ".dlstrings", ".ilstrings"})
        if (name.endsWith(ext))
            return true;
    return false;
}

// Files with copies: small ones in one batch and across batches, large
// ones (each a batch of its own), empty files (which share nothing).
QList<Source> filesWithCopies(int &copies, qint64 &copiedBytes)
{
    const QByteArray a = patternBytes(5000, 1, true);
    const QByteArray b = patternBytes(2 << 20, 2, true);
    const QByteArray c = patternBytes(70000, 3, false);
    QList<Source> files = {
        {"mod/a1.txt", a},           {"mod/a2.txt", a},          {"mod/b/big1.bin", b}, {"mod/b/other.bin", c},
        {"mod/b/sub/big2.bin", b},   {"mod/empty1.txt", ""},     {"mod/empty2.txt", ""}, {"mod/z/a3.txt", a},
        {"mod/z/c2.bin", c},         {"mod/z/unique.bin", patternBytes(1234, 4, true)},
    };
    for (int i = 0; i < 150; ++i) // enough small files for several batches before the last copy
        files << Source{QStringLiteral("mod/y/f%1.bin").arg(i, 3, 10, QLatin1Char('0')), patternBytes(9000, 100 + uint32_t(i), true)};
    files << Source{"mod/zz/a4.txt", a};
    copies = 5; // a2, a3, a4, big2, c2
    copiedBytes = 3 * a.size() + b.size() + c.size();
    return files;
}

} // namespace

class TestWriterOptions : public QObject {
    Q_OBJECT
private slots:
    void storedKindsInACompressedArchive_data();
    void storedKindsInACompressedArchive();
    void sharedData_data();
    void sharedData();
    void sharedTextures();
    void generalVersion3LikeAnotherLibrary();
    void versions7And8_data();
    void versions7And8();
};

void TestWriterOptions::storedKindsInACompressedArchive_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("zlib");
    QTest::addColumn<int>("lz4");
    QTest::addRow("v1 zlib") << 1 << 6 << 0;
    QTest::addRow("v2 zlib") << 2 << 1 << 0;
    QTest::addRow("v3 LZ4") << 3 << 0 << 1;
}

void TestWriterOptions::storedKindsInACompressedArchive()
{
    QFETCH(int, version);
    QFETCH(int, zlib);
    QFETCH(int, lz4);
    QTemporaryDir dir;
    const QList<Source> files = filesOfEveryKind();
    const auto list = layOut(dir.path(), files);
    WriteOptions o = options(false, version, zlib, lz4);
    const Saved all = save(list, dir.filePath("all.ba2"), o);
    QCOMPARE(all.result, 1);
    o.storeByKind = true;
    for (int jobs : {1, 4}) {
        o.jobs = jobs;
        const Saved s = save(list, dir.filePath("kinds.ba2"), o);
        QCOMPARE(s.result, 1);
        QCOMPARE(s.summary.filesStoredByKind, uint64_t(11)); // ten kinds and the large sound
        const Archive a = parse(s.bytes);
        QVERIFY(a.ok);
        for (const Entry &e : a.entries) {
            QVERIFY2((e.items[0].packed == 0) == storedKind(e.name), e.name.constData());
            QCOMPARE(decodeEntry(a, e), bytesOf(files, e.name));
        }
        if (jobs == 4)
            readBackByTheEngine(s.bytes, files, false);
    }
    // Without the option every file is compressed.
    for (const Entry &e : parse(all.bytes).entries)
        QVERIFY2(e.items[0].packed != 0, e.name.constData());
    QCOMPARE(all.summary.filesStoredByKind, uint64_t(0));
}

void TestWriterOptions::sharedData_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("zlib");
    QTest::addColumn<int>("lz4");
    QTest::addRow("v1 stored") << 1 << 0 << 0;
    QTest::addRow("v1 zlib") << 1 << 6 << 0;
    QTest::addRow("v3 LZ4 high-memory") << 3 << 0 << 2;
}

void TestWriterOptions::sharedData()
{
    // The archive is smaller by exactly what the copies took, every copy's
    // entry points at its first file's bytes, everything reads back, and
    // the bytes are the same for any number of jobs.
    QFETCH(int, version);
    QFETCH(int, zlib);
    QFETCH(int, lz4);
    QTemporaryDir dir;
    int copies = 0;
    qint64 copiedBytes = 0;
    const QList<Source> files = filesWithCopies(copies, copiedBytes);
    const auto list = layOut(dir.path(), files);
    WriteOptions o = options(false, version, zlib, lz4);
    const Saved plain = save(list, dir.filePath("plain.ba2"), o);
    QCOMPARE(plain.result, 1);
    QCOMPARE(plain.summary.filesSharingData, uint64_t(0));
    o.shareData = true;
    o.jobs = 1;
    const Saved one = save(list, dir.filePath("shared.ba2"), o);
    QCOMPARE(one.result, 1);
    QCOMPARE(one.summary.filesSharingData, uint64_t(copies));

    // What the copies took in the plain archive, item by item.
    const Archive p = parse(plain.bytes);
    const Archive a = parse(one.bytes);
    QVERIFY(p.ok && a.ok);
    QCOMPARE(a.entries.size(), p.entries.size());
    qint64 copyItems = 0;
    QMap<QByteArray, Item> firstOf;
    for (int i = 0; i < a.entries.size(); ++i) {
        const QByteArray content = bytesOf(files, a.entries[i].name);
        QCOMPARE(decodeEntry(a, a.entries[i]), content);
        const Item &item = a.entries[i].items[0];
        if (content.isEmpty() || !firstOf.contains(content)) {
            firstOf.insert(content, item);
            continue;
        }
        const Item &first = firstOf[content];
        QCOMPARE(item.offset, first.offset);
        QCOMPARE(item.packed, first.packed);
        QCOMPARE(item.unpacked, first.unpacked);
        const Item &inPlain = p.entries[i].items[0];
        copyItems += inPlain.packed ? inPlain.packed : inPlain.unpacked;
    }
    QCOMPARE(qint64(plain.bytes.size() - one.bytes.size()), copyItems);
    if (zlib == 0 && lz4 == 0)
        QCOMPARE(copyItems, copiedBytes);
    readBackByTheEngine(one.bytes, files, false);

    for (int jobs : {3, 0}) {
        o.jobs = jobs;
        const Saved several = save(list, dir.filePath("shared.ba2"), o);
        QCOMPARE(several.result, 1);
        QVERIFY2(several.bytes == one.bytes, qPrintable(QStringLiteral("%1 jobs").arg(jobs)));
        QCOMPARE(several.summary.filesSharingData, uint64_t(copies));
    }
}

void TestWriterOptions::sharedTextures()
{
    // Identical textures share every chunk; the same header over other
    // pixels shares nothing.
    QTemporaryDir dir;
    const QByteArray big = ddsOf(1, 1024);
    const QList<Source> files = {{"mod/t/a.dds", big}, {"mod/t/b.dds", ddsOf(2, 1024)}, {"mod/t/c.dds", big},
                                 {"mod/t/small1.dds", ddsOf(3, 64)}, {"mod/t/small2.dds", ddsOf(3, 64)}};
    const auto list = layOut(dir.path(), files);
    WriteOptions o = options(true, 3, 0, 1);
    o.shareData = true;
    for (int jobs : {1, 4}) {
        o.jobs = jobs;
        const Saved s = save(list, dir.filePath("t.ba2"), o);
        QCOMPARE(s.result, 1);
        QCOMPARE(s.summary.filesSharingData, uint64_t(2));
        const Archive a = parse(s.bytes);
        QVERIFY(a.ok);
        QCOMPARE(a.entries[0].name, QByteArray("mod/t/a.dds"));
        QCOMPARE(a.entries[2].name, QByteArray("mod/t/c.dds"));
        QCOMPARE(a.entries[2].items.size(), a.entries[0].items.size());
        QVERIFY(a.entries[0].items.size() > 1);
        for (int c = 0; c < a.entries[0].items.size(); ++c)
            QCOMPARE(a.entries[2].items[c].offset, a.entries[0].items[c].offset);
        QVERIFY(a.entries[1].items[0].offset != a.entries[0].items[0].offset);
        QCOMPARE(a.entries[4].items[0].offset, a.entries[3].items[0].offset);
        readBackByTheEngine(s.bytes, files, true);
    }
}

void TestWriterOptions::generalVersion3LikeAnotherLibrary()
{
    // The other library's archive of data/, made with LZ4's default block
    // compressor: the same compressed bytes and sizes for every entry
    // (its entries are in another order), and both extract to data/.
    KORVO_REQUIRE_TESTDATA("peer-archives/sf_v3_general_test/gnrl_v3_lz4.ba2");
    const QString data = testDataPath("peer-archives/sf_v3_general_test/data");
    LooseFileList scanned;
    LooseFileRoot root;
    for (const QString &top : QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        LooseFileRoot own;
        scanLooseFolder(scanned, data + "/" + top, false, own, crcTable(), {});
    }
    scanned.sort();
    std::vector<PathRecord> list = scanned.records();
    QTemporaryDir dir;
    const Saved ours = save(list, dir.filePath("ours.ba2"), options(false, 3, 0, 1));
    QCOMPARE(ours.result, 1);
    const Archive a = parse(ours.bytes);
    const Archive peer = parse(readWholeFile(testDataPath("peer-archives/sf_v3_general_test/gnrl_v3_lz4.ba2")));
    QVERIFY(a.ok && peer.ok);
    QCOMPARE(a.version, 3u);
    QCOMPARE(a.method, 3u);
    QCOMPARE(a.entries.size(), peer.entries.size());
    QList<Source> sources;
    for (const Entry &e : a.entries) {
        const Entry *theirs = nullptr;
        for (const Entry &p : peer.entries)
            if (QByteArray(p.name).replace('\\', '/') == e.name)
                theirs = &p;
        QVERIFY2(theirs, e.name.constData());
        QCOMPARE(e.items[0].packed, theirs->items[0].packed);
        QCOMPARE(e.items[0].unpacked, theirs->items[0].unpacked);
        QVERIFY2(rawItem(a, e.items[0]) == rawItem(peer, theirs->items[0]), e.name.constData());
        sources << Source{QString::fromUtf8(e.name), readWholeFile(data + "/" + QString::fromUtf8(e.name))};
    }
    readBackByTheEngine(ours.bytes, sources, false);
    readBackByTheEngine(peer.bytes, sources, false);
}

void TestWriterOptions::versions7And8_data()
{
    QTest::addColumn<bool>("texture");
    QTest::addColumn<int>("version");
    QTest::addRow("general v7") << false << 7;
    QTest::addRow("general v8") << false << 8;
    QTest::addRow("texture v7") << true << 7;
    QTest::addRow("texture v8") << true << 8;
}

void TestWriterOptions::versions7And8()
{
    // Version 1's archive byte for byte but for the version field.
    QFETCH(bool, texture);
    QFETCH(int, version);
    QTemporaryDir dir;
    QList<Source> files;
    if (texture)
        files << Source{"mod/t/a.dds", ddsOf(5, 1024)} << Source{"mod/t/b.dds", ddsOf(6, 128)};
    else
        files << Source{"mod/a.txt", "a text"} << Source{"mod/m/b.nif", patternBytes(40000, 7, true)};
    const auto list = layOut(dir.path(), files);
    const Saved v1 = save(list, dir.filePath("v1.ba2"), options(texture, 1, 6, 0));
    const Saved v = save(list, dir.filePath("v.ba2"), options(texture, version, 6, 0));
    QCOMPARE(v.result, 1);
    QByteArray expected = v1.bytes;
    expected[4] = char(version);
    QVERIFY(v.bytes == expected);
    const Archive a = parse(v.bytes);
    QVERIFY(a.ok);
    QCOMPARE(a.version, uint32_t(version));
    QCOMPARE(a.headerSize, 24);
    for (const Entry &e : a.entries)
        for (const Item &it : e.items)
            QVERIFY(it.packed > 0 && it.sentinel == ba2::kSentinel);
    readBackByTheEngine(v.bytes, files, texture);
}

QTEST_GUILESS_MAIN(TestWriterOptions)
#include "test_writer_options.moc"

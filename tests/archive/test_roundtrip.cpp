// Archives written by writeArchive, read back and extracted by Ba2Archive:
// general files come back byte for byte, textures with their pixel data
// byte for byte behind the header the extraction rebuilds.
#include "ddsbuilder.h"
#include "files.h"
#include "patterns.h"
#include "progressrecorder.h"
#include "records.h"
#include "test_writer_support.h"

#include "read/ba2archive.h"
#include "format/ddsheader.h"
#include "write/ddsimport.h"
#include "write/writer.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace wt;

// Qt Test runs each private slot as a test and uses a slot ending in _data to fill the table for
// its namesake, which then runs once per row. A failed QVERIFY or QCOMPARE returns from the slot
// at once, so later steps may rely on what earlier ones checked.
class TestRoundTrip : public QObject {
    Q_OBJECT
private slots:
    void general_data();
    void general();
    void texture_data();
    void texture();
    void everyAcceptedFormat();
};

// Column names and types must match the QFETCH lines in general(). The three numbers go to
// writeArchive unchanged, and a row with 0 for both zlib and lz4 is a stored one.
void TestRoundTrip::general_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("zlib");
    QTest::addColumn<int>("lz4");
    QTest::newRow("v1 stored") << 1 << 0 << 0;
    QTest::newRow("v1 zlib 1") << 1 << 1 << 0;
    QTest::newRow("v1 zlib 9") << 1 << 9 << 0;
    QTest::newRow("v2 stored") << 2 << 0 << 0;
    QTest::newRow("v2 zlib 1") << 2 << 1 << 0;
    QTest::newRow("v2 zlib 5") << 2 << 5 << 0;
    // Version 3 is a texture format: the extraction refuses compressed
    // general entries in it, so only its stored form is read back here (the
    // LZ4 items of general archives are decoded in test_writer).
    QTest::newRow("v3 stored") << 3 << 0 << 0;
}

void TestRoundTrip::general()
{
    QFETCH(int, version);
    QFETCH(int, zlib);
    QFETCH(int, lz4);
    QTemporaryDir dir;
    // The keys start with "mod/" because that folder is the one packed, and its name comes back as
    // part of the extracted paths. The set mixes an empty file, a name without extension, nested
    // folders and contents of up to 300000 bytes.
    const QMap<QString, QByteArray> files = {
        {"mod/readme.txt", "hello\n"},
        {"mod/empty.bin", QByteArray()},
        {"mod/meshes/big.nif", patternBytes(300000, 5, true)},
        {"mod/meshes/noise.bin", patternBytes(80000, 6, false)},
        {"mod/meshes/sub_dir/a_b.txt", patternBytes(999, 7, true)},
        {"mod/z/deep/er/file", "no extension"},
    };
    for (auto it = files.begin(); it != files.end(); ++it)
        QVERIFY(writeWholeFile(dir.path() + "/src/" + it.key(), it.value()));
    auto list = sortedLooseList(dir.path() + "/src/mod");
    const QString out = dir.path() + "/out.ba2";
    ProgressRecorder rec;
    QCOMPARE(writeCodeNumber(writeArchive(list, out, false, version, zlib, lz4, rec.hooks()).code), 1);

    Ba2Archive archive;
    ProgressRecorder readRec;
    QVERIFY2(archive.readArchive(out, readRec.hooks()), qPrintable(archive.readError));
    QCOMPARE(int(archive.version), version);
    QVERIFY(!archive.isTexture);
    QCOMPARE(int(archive.fileCount), files.size());
    // Entries must stand in the archive in the order of the list given to the writer, so the same
    // index is used on both sides.
    for (uint32_t i = 0; i < archive.fileCount; ++i)
        QCOMPARE(QByteArray(archive.entries[i].name), list[i].archiveName());

    QVERIFY(QDir().mkpath(dir.path() + "/x"));
    ProgressRecorder extractRec;
    QCOMPARE(extractCodeNumber(archive.extractAll(dir.path() + "/x/", extractRec.hooks())), 1);
    // Comparing whole maps catches a missing or an extra file as well as changed bytes.
    QCOMPARE(fileContentsBelow(dir.path() + "/x"), files);
}

// The rows use zlib levels with versions 1 and 2, and the LZ4 settings 1 and 2 with version 3
// alone.
void TestRoundTrip::texture_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("zlib");
    QTest::addColumn<int>("lz4");
    QTest::newRow("v1 stored") << 1 << 0 << 0;
    QTest::newRow("v1 zlib 1") << 1 << 1 << 0;
    QTest::newRow("v2 zlib 9") << 2 << 9 << 0;
    QTest::newRow("v3 stored") << 3 << 0 << 0;
    QTest::newRow("v3 lz4 default") << 3 << 0 << 1;
    QTest::newRow("v3 lz4 high-memory") << 3 << 0 << 2;
}

void TestRoundTrip::texture()
{
    QFETCH(int, version);
    QFETCH(int, zlib);
    QFETCH(int, lz4);
    QTemporaryDir dir;
    // dataStart is the offset of the pixels in the source file: 4 bytes of magic and a 124-byte
    // header make 128, and the 20-byte DX10 extension makes 148.
    struct Tex {
        QString name;
        QByteArray dds;
        int dataStart;
    };
    // Each data size must be the exact sum of the mip levels. DXT1 takes 8 bytes per 4 x 4 block,
    // so 1024 x 1024 starts with 256 * 256 * 8 = 524288 bytes, and all 11 levels add up to 699064.
    // The sky texture is a cube map with all six faces flagged in caps2, hence 6 * 5488.
    const QList<Tex> texs = {
        {"tex/a_d.dds", DdsBuilder().size(1024, 1024).mips(11).fourCC("DXT1").data(patternBytes(699064, 1035)).build(),
         128},
        {"tex/armor/b_n.dds",
         DdsBuilder().size(512, 256).mips(10).fourCC("DXT5").data(patternBytes(174800, 522)).build(), 128},
        {"tex/c.dds", DdsBuilder().size(128, 128).dx10(98).data(patternBytes(16384, 129)).build(), 148},
        {"tex/sky.dds",
         DdsBuilder().size(64, 64).mips(7).fourCC("DXT5").caps2(0xFE00).data(patternBytes(6 * 5488, 71)).build(), 128},
    };
    for (const Tex &t : texs)
        QVERIFY(writeWholeFile(dir.path() + "/src/" + t.name, t.dds));
    auto list = sortedLooseList(dir.path() + "/src/tex");
    const QString out = dir.path() + "/out.ba2";
    ProgressRecorder rec;
    QCOMPARE(writeCodeNumber(writeArchive(list, out, true, version, zlib, lz4, rec.hooks()).code), 1);

    Ba2Archive archive;
    ProgressRecorder readRec;
    QVERIFY2(archive.readArchive(out, readRec.hooks()), qPrintable(archive.readError));
    QVERIFY(archive.isTexture);
    QCOMPARE(int(archive.fileCount), texs.size());

    QVERIFY(QDir().mkpath(dir.path() + "/x"));
    ProgressRecorder extractRec;
    QCOMPARE(extractCodeNumber(archive.extractAll(dir.path() + "/x/", extractRec.hooks())), 1);
    for (uint32_t i = 0; i < archive.fileCount; ++i) {
        const Ba2FileEntry &e = archive.entries[i];
        const QString name = QString::fromUtf8(e.name);
        // The source is looked up by name, as the archive need not keep the order of texs. The
        // pointer leads into texs, which outlives the loop.
        const Tex *t = nullptr;
        for (const Tex &c : texs)
            if (c.name == name)
                t = &c;
        QVERIFY(t);
        const QByteArray extracted = readWholeFile(dir.path() + "/x/" + name);
        const QByteArray pixels = t->dds.mid(t->dataStart);
        QVERIFY(extracted.size() > pixels.size());
        // The rebuilt header may differ in length from the source's, so its size is taken from
        // what the extracted file has beyond the pixels. The check above keeps it positive.
        const int headerSize = extracted.size() - pixels.size();
        QVERIFY(extracted.mid(headerSize) == pixels);
        QCOMPARE(extracted.left(4), QByteArray("DDS "));
        // Bit 0 of the flags marks a cube map, which only the sky texture is.
        QCOMPARE(int(e.textureFlags & 1), name.endsWith("sky.dds") ? 1 : 0);
        // The expected header is built from the entry as read, in a buffer with room for the DX10
        // form. prepareDdsHeader comes first, then buildDdsHeader returns the number of bytes that
        // count.
        uint8_t image[kDdsHeaderDx10Size];
        prepareDdsHeader(image);
        const int n = buildDdsHeader(e, image);
        QCOMPARE(n, headerSize);
        QCOMPARE(extracted.left(n), QByteArray(reinterpret_cast<const char *>(image), n));
    }
}

namespace {

// The chunks of the result point into the bytes of dds, so the caller must keep that array alive
// and unchanged while using them. The import's return value is dropped here; callers check
// chunkCount instead.
DdsImport importOf(const QByteArray &dds)
{
    DdsImport t;
    importDdsTexture(reinterpret_cast<const uint8_t *>(dds.constData()), uint64_t(dds.size()), t);
    return t;
}

} // namespace

// Runs once, without a table: textures are packed, extracted and compared with their sources, then
// the extracted files are packed again and the two archives compared entry by entry.
void TestRoundTrip::everyAcceptedFormat()
{
    // One texture per accepted spelling: every DXGI format with a fixed
    // size under a DX10 header, every legacy spelling, and for each size
    // class a 512 x 512 texture whose top level gets a chunk of its own.
    QTemporaryDir dir;
    QMap<QString, QByteArray> sources;
    uint32_t seed = 1;
    for (const DxgiSize &f : fixedSizeDxgiFormats())
        sources.insert(QStringLiteral("tex/dx10/f%1.dds").arg(f.format, 3, 10, QLatin1Char('0')),
                       makeTexture(64, 32, 7, nullptr, f.format, seed++));
    const QList<LegacySpelling> legacy = legacySpellings();
    // makeTexture gets either a legacy spelling with format -1, or a null spelling with a DXGI
    // format. The changing seed varies the pixel data from one texture to the next.
    for (int i = 0; i < legacy.size(); ++i)
        sources.insert(QStringLiteral("tex/legacy/l%1.dds").arg(i, 2, 10, QLatin1Char('0')),
                       makeTexture(64, 32, 7, &legacy[i], -1, seed++));
    // The count of formats here is tied to the multiChunk check at the end. The smallest top level
    // is that of 71 (BC1): 128 * 128 * 8 = 131072 bytes.
    for (int format : {61, 49, 28, 10, 6, 2, 68, 71, 97})
        sources.insert(QStringLiteral("tex/big/f%1.dds").arg(format, 3, 10, QLatin1Char('0')),
                       makeTexture(512, 512, 10, nullptr, format, seed++));
    for (auto it = sources.begin(); it != sources.end(); ++it)
        QVERIFY(writeWholeFile(dir.path() + "/src/" + it.key(), it.value()));

    auto list = sortedLooseList(dir.path() + "/src/tex");
    const QString first = dir.path() + "/first.ba2";
    ProgressRecorder rec;
    QCOMPARE(writeCodeNumber(writeArchive(list, first, true, 3, 0, 1, rec.hooks()).code), 1);
    Ba2Archive archive;
    ProgressRecorder readRec;
    QVERIFY2(archive.readArchive(first, readRec.hooks()), qPrintable(archive.readError));
    QCOMPARE(int(archive.fileCount), sources.size());
    QVERIFY(QDir().mkpath(dir.path() + "/x"));
    ProgressRecorder extractRec;
    QCOMPARE(extractCodeNumber(archive.extractAll(dir.path() + "/x/", extractRec.hooks())), 1);

    // Each extracted file has the source's pixel data behind a header that
    // describes the same texture.
    for (auto it = sources.begin(); it != sources.end(); ++it) {
        const QByteArray extracted = readWholeFile(dir.path() + "/x/" + it.key());
        const DdsImport in = importOf(it.value());
        const DdsImport out = importOf(extracted);
        QVERIFY2(in.chunkCount > 0 && out.chunkCount > 0, qPrintable(it.key() + ": " + in.problem + out.problem));
        QCOMPARE(out.dxgiFormat, in.dxgiFormat);
        QCOMPARE(out.width, in.width);
        QCOMPARE(out.height, in.height);
        QCOMPARE(out.mipCount, in.mipCount);
        // The first chunk's pointer less the start of the file gives the header length, which may
        // differ between source and extracted file. Reading chunks[0] relies on the chunkCount
        // check above.
        const int inStart = int(in.chunks[0].source - reinterpret_cast<const uint8_t *>(it.value().constData()));
        const int outStart = int(out.chunks[0].source - reinterpret_cast<const uint8_t *>(extracted.constData()));
        QCOMPARE(extracted.mid(outStart), it.value().mid(inStart));
    }

    // Packing the extracted files again gives the same entry records.
    auto again = sortedLooseList(dir.path() + "/x/tex");
    const QString second = dir.path() + "/second.ba2";
    // The settings must equal those of the first archive, or the records could differ for reasons
    // other than the extraction.
    QCOMPARE(writeCodeNumber(writeArchive(again, second, true, 3, 0, 1, rec.hooks()).code), 1);
    const Archive a = parse(readWholeFile(first));
    const Archive b = parse(readWholeFile(second));
    QVERIFY(a.ok && b.ok);
    QCOMPARE(b.entries.size(), a.entries.size());
    int multiChunk = 0;
    for (int i = 0; i < a.entries.size(); ++i) {
        const Entry &e = a.entries[i];
        const Entry &f = b.entries[i];
        QCOMPARE(f.name, e.name);
        QCOMPARE(f.nameHash, e.nameHash);
        QCOMPARE(f.dxgiFormat, e.dxgiFormat);
        QCOMPARE(f.width, e.width);
        QCOMPARE(f.height, e.height);
        QCOMPARE(f.mipCount, e.mipCount);
        QCOMPARE(f.textureFlags, e.textureFlags);
        QCOMPARE(f.chunkCount, e.chunkCount);
        // The chunkCount comparison comes before this loop so that the index c fits both entries.
        for (int c = 0; c < e.items.size(); ++c) {
            QCOMPARE(f.items[c].unpacked, e.items[c].unpacked);
            QCOMPARE(f.items[c].firstMip, e.items[c].firstMip);
            QCOMPARE(f.items[c].lastMip, e.items[c].lastMip);
        }
        // The decoded contents are compared, not the compressed bytes or their packed sizes.
        QCOMPARE(decodeEntry(b, f), decodeEntry(a, e));
        if (e.chunkCount > 1) {
            ++multiChunk;
            QCOMPARE(int(e.items[0].lastMip), 0); // 512 x 512: the top level alone
        }
    }
    // One for each of the nine 512 x 512 textures, which also proves that every 64 x 32 texture
    // stayed in a single chunk.
    QCOMPARE(multiChunk, 9);
}

// The guiless main creates a QCoreApplication, so the test needs no display. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestRoundTrip)
#include "test_roundtrip.moc"

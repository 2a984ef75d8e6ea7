// Archives written by writeArchive, read back and extracted by Ba2Archive:
// general files come back byte for byte, textures with their pixel data
// byte for byte behind the header the extraction rebuilds.
#include "test_writer_support.h"

#include "ba2archive.h"
#include "writer.h"
#if __has_include("ddsheader.h")
#include "ddsheader.h"
#define KORVO_HAVE_DDSHEADER 1
#endif

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

using namespace wt;

namespace {

const Crc32Table &crcTable()
{
    static const Crc32Table t;
    return t;
}

// Skips when this build has no reader yet.
bool readerMissing(const Ba2Archive &a)
{
    return a.readError.contains(QLatin1String("not available"));
}

QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        out.insert(p.mid(folder.size() + 1), readFile(p));
    }
    return out;
}

} // namespace

class TestRoundTrip : public QObject {
    Q_OBJECT
private slots:
    void general_data();
    void general();
    void texture_data();
    void texture();
};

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
    const QMap<QString, QByteArray> files = {
        {"mod/readme.txt", "hello\n"},
        {"mod/empty.bin", QByteArray()},
        {"mod/meshes/big.nif", pattern(300000, 5, true)},
        {"mod/meshes/noise.bin", pattern(80000, 6, false)},
        {"mod/meshes/sub_dir/a_b.txt", pattern(999, 7, true)},
        {"mod/z/deep/er/file", "no extension"},
    };
    for (auto it = files.begin(); it != files.end(); ++it)
        QVERIFY(writeFile(dir.path() + "/src/" + it.key(), it.value()));
    auto list = listFor(dir.path() + "/src/mod", crcTable());
    const QString out = dir.path() + "/out.ba2";
    Recorder rec;
    QCOMPARE(writeArchive(list, out, false, version, zlib, lz4, rec.hooks()), 1);

    Ba2Archive archive;
    Recorder readRec;
    const bool read = archive.readArchive(out, readRec.hooks());
    if (!read && readerMissing(archive))
        QSKIP("the archive reader is not in this build yet");
    QVERIFY2(read, qPrintable(archive.readError));
    QCOMPARE(int(archive.version), version);
    QVERIFY(!archive.isTexture);
    QCOMPARE(int(archive.fileCount), files.size());
    for (uint32_t i = 0; i < archive.fileCount; ++i)
        QCOMPARE(QByteArray(archive.entries[i].name), list[i].archiveName());

    QVERIFY(QDir().mkpath(dir.path() + "/x"));
    Recorder extractRec;
    QCOMPARE(archive.extractAll(dir.path() + "/x/", extractRec.hooks()), 1);
    QCOMPARE(filesBelow(dir.path() + "/x"), files);
}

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
    struct Tex {
        QString name;
        QByteArray dds;
        int dataStart;
    };
    const QList<Tex> texs = {
        {"tex/a_d.dds", makeDds(1024, 1024, 11, "DXT1", 699064), 128},
        {"tex/armor/b_n.dds", makeDds(512, 256, 10, "DXT5", 174800), 128},
        {"tex/c.dds", makeDds(128, 128, 1, "DX10", 16384, 0, 98), 148},
        {"tex/sky.dds", makeDds(64, 64, 7, "DXT5", 6 * 5488, 0xFE00), 128},
    };
    for (const Tex &t : texs)
        QVERIFY(writeFile(dir.path() + "/src/" + t.name, t.dds));
    auto list = listFor(dir.path() + "/src/tex", crcTable());
    const QString out = dir.path() + "/out.ba2";
    Recorder rec;
    QCOMPARE(writeArchive(list, out, true, version, zlib, lz4, rec.hooks()), 1);

    Ba2Archive archive;
    Recorder readRec;
    const bool read = archive.readArchive(out, readRec.hooks());
    if (!read && readerMissing(archive))
        QSKIP("the archive reader is not in this build yet");
    QVERIFY2(read, qPrintable(archive.readError));
    QVERIFY(archive.isTexture);
    QCOMPARE(int(archive.fileCount), texs.size());

    QVERIFY(QDir().mkpath(dir.path() + "/x"));
    Recorder extractRec;
    QCOMPARE(archive.extractAll(dir.path() + "/x/", extractRec.hooks()), 1);
    for (uint32_t i = 0; i < archive.fileCount; ++i) {
        const Ba2FileEntry &e = archive.entries[i];
        const QString name = QString::fromUtf8(e.name);
        const Tex *t = nullptr;
        for (const Tex &c : texs)
            if (c.name == name)
                t = &c;
        QVERIFY(t);
        const QByteArray extracted = readFile(dir.path() + "/x/" + name);
        const QByteArray pixels = t->dds.mid(t->dataStart);
        QVERIFY(extracted.size() > pixels.size());
        const int headerSize = extracted.size() - pixels.size();
        QVERIFY(extracted.mid(headerSize) == pixels);
        QCOMPARE(extracted.left(4), QByteArray("DDS "));
        QCOMPARE(int(e.textureFlags & 1), name.endsWith("sky.dds") ? 1 : 0);
#ifdef KORVO_HAVE_DDSHEADER
        uint8_t image[kDdsHeaderDx10Size];
        prepareDdsHeader(image);
        const int n = buildDdsHeader(e, image);
        QCOMPARE(n, headerSize);
        QCOMPARE(extracted.left(n), QByteArray(reinterpret_cast<const char *>(image), n));
#endif
    }
}

QTEST_GUILESS_MAIN(TestRoundTrip)
#include "test_roundtrip.moc"

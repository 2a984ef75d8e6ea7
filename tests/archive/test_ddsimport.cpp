// DDS import: pixel formats, data sizes, chunk plans, cube maps and the
// refusal of files that are damaged or do not fit a texture record.
#include "ba2format.h"
#include "ddsimport.h"
#include "test_writer_support.h"
#include "writeresult.h"

#include <QtTest>

#include <vector>

namespace {

struct PixelFormat {
    uint32_t flags = 0x4; // DDPF_FOURCC
    uint32_t fourCC = 0;
    uint32_t bits = 0;
    uint32_t r = 0, g = 0, b = 0, a = 0;
};

PixelFormat fourCC(const char (&tag)[5])
{
    PixelFormat f;
    f.fourCC = ba2::tag(tag);
    return f;
}

// A DDS header (plus DX10 extension when dxgi >= 0) followed by dataSize
// bytes of a recognisable pattern.
QByteArray makeDds(uint32_t width, uint32_t height, uint32_t mips, const PixelFormat &pf, uint64_t dataSize,
                   int dxgi = -1, uint32_t caps2 = 0, uint32_t miscFlag = 0)
{
    const int headerSize = dxgi >= 0 ? 148 : 128;
    std::vector<uint8_t> bytes(size_t(headerSize + dataSize), 0);
    uint8_t *p = bytes.data();
    ba2::writeU32(p, ba2::kDdsMagic);
    ba2::writeU32(p + 4, 124);
    ba2::writeU32(p + 8, 0x1007 | (mips > 1 ? 0x20000 : 0));
    ba2::writeU32(p + 12, height);
    ba2::writeU32(p + 16, width);
    ba2::writeU32(p + 28, mips);
    ba2::writeU32(p + 76, 32);
    ba2::writeU32(p + 80, pf.flags);
    ba2::writeU32(p + 84, dxgi >= 0 ? ba2::tag("DX10") : pf.fourCC);
    ba2::writeU32(p + 88, pf.bits);
    ba2::writeU32(p + 92, pf.r);
    ba2::writeU32(p + 96, pf.g);
    ba2::writeU32(p + 100, pf.b);
    ba2::writeU32(p + 104, pf.a);
    ba2::writeU32(p + 108, 0x1000);
    ba2::writeU32(p + 112, caps2);
    if (dxgi >= 0) {
        ba2::writeU32(p + 128, uint32_t(dxgi));
        ba2::writeU32(p + 132, 3);
        ba2::writeU32(p + 136, miscFlag);
        ba2::writeU32(p + 140, 1);
    }
    for (uint64_t i = 0; i < dataSize; ++i)
        p[headerSize + i] = uint8_t(i * 31 + 7);
    return QByteArray(reinterpret_cast<const char *>(p), int(bytes.size()));
}

int import(const QByteArray &d, DdsImport &out)
{
    return importDdsTexture(reinterpret_cast<const uint8_t *>(d.constData()), uint64_t(d.size()), out);
}

} // namespace

class TestDdsImport : public QObject {
    Q_OBJECT
private slots:
    void formats_data();
    void formats();
    void legacySpellings_data();
    void legacySpellings();
    void everyFixedSizeDxgiFormat_data();
    void everyFixedSizeDxgiFormat();
    void refusedFormats_data();
    void refusedFormats();
    void damagedFiles_data();
    void damagedFiles();
    void chunkPlans_data();
    void chunkPlans();
    void dxt5ChunkSizes();
    void dataSizes_data();
    void dataSizes();
    void cubeMaps_data();
    void cubeMaps();
    void planFromTheHeaderAlone_data();
    void planFromTheHeaderAlone();
    void samePlanSeesEveryRecordedValue();
};

void TestDdsImport::formats_data()
{
    QTest::addColumn<QByteArray>("dds");
    QTest::addColumn<int>("dxgi");
    QTest::addColumn<int>("dataStart");
    QTest::addColumn<int>("dataSize"); // 8 x 8, one level

    auto rgb = [](uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        PixelFormat f;
        f.flags = 0x41;
        f.bits = 32;
        f.r = r, f.g = g, f.b = b, f.a = a;
        return f;
    };
    PixelFormat lum;
    lum.flags = 0x20000;
    lum.bits = 8;
    lum.r = 0xFF;
    PixelFormat f36;
    f36.fourCC = 36;
    PixelFormat f113;
    f113.fourCC = 113;
    PixelFormat dxt1NoFlag = fourCC("DXT1");
    dxt1NoFlag.flags = 0;

    struct Row {
        const char *name;
        PixelFormat pf;
        int dx10;
        int dxgi;
        int size;
    };
    const Row rows[] = {
        {"DXT1", fourCC("DXT1"), -1, 71, 32},
        {"DXT1 without the FourCC flag", dxt1NoFlag, -1, 71, 32},
        {"DXT3", fourCC("DXT3"), -1, 74, 64},
        {"DXT5", fourCC("DXT5"), -1, 77, 64},
        {"BC4U", fourCC("BC4U"), -1, 80, 32},
        {"BC5U", fourCC("BC5U"), -1, 83, 64},
        {"BC5S", fourCC("BC5S"), -1, 84, 64},
        {"A16B16G16R16", f36, -1, 11, 512},
        {"A16B16G16R16F", f113, -1, 10, 512},
        {"luminance 8", lum, -1, 61, 64},
        {"RGBA 32, red 0xFF", rgb(0xFF, 0xFF00, 0xFF0000, 0xFF000000u), -1, 28, 256},
        {"BGRA 32, red 0xFF0000", rgb(0xFF0000, 0xFF00, 0xFF, 0xFF000000u), -1, 87, 256},
        {"DX10 R8G8B8A8_UNORM_SRGB", PixelFormat(), 29, 29, 256},
        {"DX10 R8G8B8A8_SNORM", PixelFormat(), 31, 31, 256},
        {"DX10 BC1_UNORM_SRGB", PixelFormat(), 72, 72, 32},
        {"DX10 BC4_UNORM", PixelFormat(), 80, 80, 32},
        {"DX10 BC3_UNORM_SRGB", PixelFormat(), 78, 78, 64},
        {"DX10 BC5_SNORM", PixelFormat(), 84, 84, 64},
        {"DX10 BC6H_UF16", PixelFormat(), 95, 95, 64},
        {"DX10 BC7_UNORM", PixelFormat(), 98, 98, 64},
        {"DX10 BC7_UNORM_SRGB", PixelFormat(), 99, 99, 64},
        // Beyond the formats above: DX10 headers that name what a legacy
        // header would spell otherwise.
        {"DX10 BC1_UNORM", PixelFormat(), 71, 71, 32},
        {"DX10 R8G8B8A8_UNORM", PixelFormat(), 28, 28, 256},
        {"DX10 BC7_TYPELESS", PixelFormat(), 97, 97, 64},
    };
    for (const Row &r : rows)
        QTest::newRow(r.name) << makeDds(8, 8, 1, r.pf, uint64_t(r.size), r.dx10) << r.dxgi << (r.dx10 >= 0 ? 148 : 128)
                              << r.size;
}

void TestDdsImport::formats()
{
    QFETCH(QByteArray, dds);
    QFETCH(int, dxgi);
    QFETCH(int, dataStart);
    QFETCH(int, dataSize);
    DdsImport t;
    QCOMPARE(import(dds, t), 1);
    QCOMPARE(int(t.dxgiFormat), dxgi);
    QCOMPARE(int(t.width), 8);
    QCOMPARE(int(t.height), 8);
    QCOMPARE(int(t.mipCount), 1);
    QCOMPARE(t.chunkCount, 1);
    QCOMPARE(t.chunks[0].source, reinterpret_cast<const uint8_t *>(dds.constData()) + dataStart);
    QCOMPARE(int(t.chunks[0].unpackedSize), dataSize);
    QVERIFY(!t.cubeMap);
}

namespace {

PixelFormat layout(uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    PixelFormat f;
    f.flags = flags;
    f.bits = bits;
    f.r = r, f.g = g, f.b = b, f.a = a;
    return f;
}

PixelFormat numericFourCC(uint32_t value)
{
    PixelFormat f;
    f.fourCC = value;
    return f;
}

} // namespace

void TestDdsImport::legacySpellings_data()
{
    // Headers without the DX10 extension, as extraction and texture tools
    // write them; 8 x 8 with 4 levels.
    QTest::addColumn<QByteArray>("dds");
    QTest::addColumn<int>("dxgi");
    QTest::addColumn<int>("dataSize");
    for (const wt::LegacySpelling &l : wt::legacySpellings())
        QTest::newRow(l.name) << wt::makeTexture(8, 8, 4, &l, -1, 3) << l.dxgi
                              << int(wt::mipChainBytes(wt::sizeOfDxgi(l.dxgi), 8, 8, 4));
}

void TestDdsImport::legacySpellings()
{
    QFETCH(QByteArray, dds);
    QFETCH(int, dxgi);
    QFETCH(int, dataSize);
    QVERIFY(dataSize > 0);
    DdsImport t;
    QCOMPARE(import(dds, t), 1);
    QCOMPARE(int(t.dxgiFormat), dxgi);
    QCOMPARE(int(t.mipCount), 4);
    QCOMPARE(t.chunkCount, 1);
    QCOMPARE(t.chunks[0].source, reinterpret_cast<const uint8_t *>(dds.constData()) + 128);
    QCOMPARE(int(t.chunks[0].unpackedSize), dataSize);
}

void TestDdsImport::everyFixedSizeDxgiFormat_data()
{
    QTest::addColumn<int>("dxgi");
    QTest::addColumn<int>("total");
    // 5 x 3 with 3 levels: rounding up to whole pairs and blocks on every
    // level, and one block at least.
    for (const wt::DxgiSize &f : wt::fixedSizeDxgiFormats())
        QTest::newRow(qPrintable(QStringLiteral("DXGI %1").arg(f.format)))
            << f.format << int(wt::mipChainBytes(f, 5, 3, 3));
}

void TestDdsImport::everyFixedSizeDxgiFormat()
{
    QFETCH(int, dxgi);
    QFETCH(int, total);
    const QByteArray dds = makeDds(5, 3, 3, PixelFormat(), uint64_t(total), dxgi);
    DdsImport t;
    QCOMPARE(import(dds, t), 1);
    QCOMPARE(int(t.dxgiFormat), dxgi);
    QCOMPARE(int(t.mipCount), 3);
    QCOMPARE(t.chunkCount, 1);
    QCOMPARE(t.chunks[0].source, reinterpret_cast<const uint8_t *>(dds.constData()) + 148);
    QCOMPARE(int(t.chunks[0].unpackedSize), total);
    QCOMPARE(import(dds.left(dds.size() - 1), t), writecode::kDdsFileError);
    QVERIFY2(t.problem.startsWith("truncated: "), qPrintable(t.problem));
}

void TestDdsImport::refusedFormats_data()
{
    QTest::addColumn<QByteArray>("dds");
    QTest::addColumn<QString>("problem");
    QTest::newRow("DXT2") << makeDds(8, 8, 1, fourCC("DXT2"), 64)
                          << "FourCC \"DXT2\" (premultiplied alpha, which a texture entry cannot record)";
    QTest::newRow("DXT4") << makeDds(8, 8, 1, fourCC("DXT4"), 64)
                          << "FourCC \"DXT4\" (premultiplied alpha, which a texture entry cannot record)";
    QTest::newRow("YUY2") << makeDds(8, 8, 1, fourCC("YUY2"), 128) << "FourCC \"YUY2\"";
    QTest::newRow("CxV8U8 (117)") << makeDds(8, 8, 1, numericFourCC(117), 128) << "FourCC 117";
    QTest::newRow("24-bit RGB") << makeDds(8, 8, 1, layout(0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0), 192)
                                << "24-bit RGB layout (flags 0x40, masks R 0xff0000 G 0xff00 B 0xff A 0x0)";
    QTest::newRow("32-bit RGBX") << makeDds(8, 8, 1, layout(0x40, 32, 0xFF, 0xFF00, 0xFF0000, 0), 256)
                                 << "32-bit RGB layout (flags 0x40, masks R 0xff G 0xff00 B 0xff0000 A 0x0)";
    QTest::newRow("X1R5G5B5") << makeDds(8, 8, 1, layout(0x40, 16, 0x7C00, 0x3E0, 0x1F, 0), 128)
                              << "16-bit RGB layout (flags 0x40, masks R 0x7c00 G 0x3e0 B 0x1f A 0x0)";
    QTest::newRow("8-bit palettised") << makeDds(8, 8, 1, layout(0x20, 8, 0, 0, 0, 0), 64)
                                      << "8-bit palettised layout (flags 0x20, masks R 0x0 G 0x0 B 0x0 A 0x0)";
    QTest::newRow("8-bit without luminance flag") << makeDds(8, 8, 1, layout(0, 8, 0xFF, 0, 0, 0), 64)
                                                  << "8-bit layout (flags 0x0, masks R 0xff G 0x0 B 0x0 A 0x0)";
    QTest::newRow("DX10 UNKNOWN") << makeDds(8, 8, 1, PixelFormat(), 256, 0)
                                  << "DXGI format 0 (UNKNOWN), which has no fixed size per pixel or per 4x4 block";
    QTest::newRow("DX10 R1_UNORM") << makeDds(8, 8, 1, PixelFormat(), 8, 66)
                                   << "DXGI format 66 (R1_UNORM), which has no fixed size per pixel or per 4x4 block";
    QTest::newRow("DX10 NV12, planar") << makeDds(8, 8, 1, PixelFormat(), 96, 103)
                                       << "DXGI format 103 (NV12), which has no fixed size per pixel or per 4x4 block";
    QTest::newRow("DX10 P8, palettised") << makeDds(8, 8, 1, PixelFormat(), 64, 113)
                                         << "DXGI format 113 (P8), which has no fixed size per pixel or per 4x4 block";
    QTest::newRow("DX10 116, no DXGI format")
        << makeDds(8, 8, 1, PixelFormat(), 64, 116) << "DXGI format 116, which is not a DXGI format";
    // The entry keeps the format in one byte: 256 + 71 is not BC1.
    QTest::newRow("DX10 327") << makeDds(8, 8, 1, PixelFormat(), 32, 327)
                              << "DXGI format 327, which is not a DXGI format";
}

void TestDdsImport::refusedFormats()
{
    QFETCH(QByteArray, dds);
    QFETCH(QString, problem);
    DdsImport t;
    QCOMPARE(import(dds, t), writecode::kDdsFormatError);
    QCOMPARE(t.problem, "unsupported pixel format: " + problem);
}

void TestDdsImport::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("dds");
    QTest::addColumn<QString>("problem");
    const QByteArray dxt1 = makeDds(64, 64, 7, fourCC("DXT1"), 2744);
    const QByteArray bc7 = makeDds(64, 64, 1, PixelFormat(), 4096, 98);
    QByteArray wrongMagic = dxt1;
    wrongMagic[3] = 'X';
    const QString notDds = "not a DDS file (it does not begin with \"DDS \")";
    QTest::newRow("wrong magic") << wrongMagic << notDds;
    QTest::newRow("empty") << QByteArray() << notDds;
    QTest::newRow("three bytes") << QByteArray("DDS") << notDds;
    QTest::newRow("header cut at 127") << dxt1.left(127) << "truncated: 127 bytes, shorter than its 128-byte header";
    QTest::newRow("DX10 header cut at 147")
        << bc7.left(147) << "truncated: 147 bytes, shorter than its 148-byte header";
    QTest::newRow("last mip one byte short")
        << dxt1.left(dxt1.size() - 1) << "truncated: the header and pixel data need 2872 bytes, the file has 2871";
    QTest::newRow("DX10 data one byte short")
        << bc7.left(bc7.size() - 1) << "truncated: the header and pixel data need 4244 bytes, the file has 4243";
    QTest::newRow("width 65536") << makeDds(65536, 4, 1, fourCC("DXT1"), 16384 * 8)
                                 << "65536 x 4 pixels: archives hold at most 65535 a side";
    QTest::newRow("height 65536") << makeDds(4, 65536, 1, fourCC("DXT1"), 16384 * 8)
                                  << "4 x 65536 pixels: archives hold at most 65535 a side";
    QTest::newRow("256 mip levels") << makeDds(1, 1, 256, fourCC("DXT1"), 256 * 8)
                                    << "256 mip levels: archives hold at most 255";
    // A size that would wrap in 32 bits: 65535 x 65535 x 8 bytes per pixel.
    PixelFormat f113;
    f113.fourCC = 113;
    QTest::newRow("data size past 4 GiB") << makeDds(65535, 65535, 1, f113, 16)
                                          << "34358689800 bytes of pixel data: archives hold less than 4 GiB per "
                                             "texture";
}

void TestDdsImport::damagedFiles()
{
    QFETCH(QByteArray, dds);
    QFETCH(QString, problem);
    DdsImport t;
    QCOMPARE(import(dds, t), writecode::kDdsFileError);
    QCOMPARE(t.problem, problem);
}

void TestDdsImport::chunkPlans_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("mips");
    QTest::addColumn<QString>("ranges");
    QTest::newRow("4096 x 4096, 13 levels") << 4096 << 4096 << 13 << "0 1 2 3-12";
    QTest::newRow("2048 x 2048, 12 levels") << 2048 << 2048 << 12 << "0 1 2 3-11";
    QTest::newRow("1024 x 1024, 11 levels") << 1024 << 1024 << 11 << "0 1 2-10";
    QTest::newRow("1024 x 512, 11 levels") << 1024 << 512 << 11 << "0 1-10";
    QTest::newRow("512 x 512, 10 levels") << 512 << 512 << 10 << "0 1-9";
    QTest::newRow("256 x 256, 9 levels") << 256 << 256 << 9 << "0-8";
    QTest::newRow("2048 x 2048, 2 levels") << 2048 << 2048 << 2 << "0 1";
    QTest::newRow("2048 x 2048, 1 level") << 2048 << 2048 << 1 << "0";
    QTest::newRow("mip count 0 means one level") << 1024 << 1024 << 0 << "0";
}

void TestDdsImport::chunkPlans()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, mips);
    QFETCH(QString, ranges);
    // BC1: per level max(1, ceil(w/4)) x max(1, ceil(h/4)) x 8 bytes.
    uint64_t total = 0;
    for (int m = 0, w = width, h = height; m < qMax(mips, 1); ++m, w = qMax(1, w / 2), h = qMax(1, h / 2))
        total += uint64_t(qMax(1, (w + 3) / 4)) * uint64_t(qMax(1, (h + 3) / 4)) * 8;
    const QByteArray dds = makeDds(uint32_t(width), uint32_t(height), uint32_t(mips), fourCC("DXT1"), total);
    DdsImport t;
    QCOMPARE(import(dds, t), 1);
    QCOMPARE(int(t.mipCount), qMax(mips, 1));
    QStringList got;
    uint64_t sum = 0;
    const uint8_t *next = reinterpret_cast<const uint8_t *>(dds.constData()) + 128;
    for (int c = 0; c < t.chunkCount; ++c) {
        const ChunkPlan &p = t.chunks[c];
        got << (p.firstMip == p.lastMip ? QString::number(p.firstMip)
                                        : QStringLiteral("%1-%2").arg(p.firstMip).arg(p.lastMip));
        QCOMPARE(p.source, next); // the pieces are back to back
        next += p.unpackedSize;
        sum += p.unpackedSize;
    }
    QCOMPARE(got.join(' '), ranges);
    QCOMPARE(sum, total);
}

void TestDdsImport::dxt5ChunkSizes()
{
    const QByteArray dds = makeDds(1024, 1024, 11, fourCC("DXT5"), 1048576 + 262144 + 87408);
    DdsImport t;
    QCOMPARE(import(dds, t), 1);
    QCOMPARE(t.chunkCount, 3);
    QCOMPARE(t.chunks[0].unpackedSize, 1048576u);
    QCOMPARE(t.chunks[1].unpackedSize, 262144u);
    QCOMPARE(t.chunks[2].unpackedSize, 87408u);
    // Extra bytes after the mip chain are not part of the texture.
    const QByteArray longer = dds + QByteArray(100, 'x');
    QCOMPARE(import(longer, t), 1);
    QCOMPARE(t.chunks[2].unpackedSize, 87408u);
}

void TestDdsImport::dataSizes_data()
{
    QTest::addColumn<QByteArray>("dds");
    QTest::addColumn<int>("total");
    QTest::newRow("4 x 4 BC1, 3 levels") << makeDds(4, 4, 3, fourCC("DXT1"), 24) << 24;
    QTest::newRow("6 x 6 BC3, 1 level") << makeDds(6, 6, 1, fourCC("DXT5"), 64) << 64;
    PixelFormat lum;
    lum.flags = 0x20000;
    lum.bits = 8;
    lum.r = 0xFF;
    QTest::newRow("5 x 3 luminance, 3 levels") << makeDds(5, 3, 3, lum, 15 + 2 + 1) << 18;
}

void TestDdsImport::dataSizes()
{
    QFETCH(QByteArray, dds);
    QFETCH(int, total);
    DdsImport t;
    QCOMPARE(import(dds, t), 1);
    uint64_t sum = 0;
    for (int c = 0; c < t.chunkCount; ++c)
        sum += t.chunks[c].unpackedSize;
    QCOMPARE(int(sum), total);
    QCOMPARE(import(dds.left(dds.size() - 1), t), writecode::kDdsFileError);
}

void TestDdsImport::cubeMaps_data()
{
    QTest::addColumn<QByteArray>("dds");
    QTest::addColumn<int>("faceSize");
    QTest::addColumn<int>("mips");
    // 512 x 512 BC3, 10 levels: 349552 bytes per face.
    QTest::newRow("legacy header, caps2 cube map")
        << makeDds(512, 512, 10, fourCC("DXT5"), 6 * 349552, -1, 0xFE00) << 349552 << 10;
    QTest::newRow("DX10 TEXTURECUBE") << makeDds(256, 256, 1, PixelFormat(), 6 * 65536, 98, 0, 0x4) << 65536 << 1;
    QTest::newRow("DX10 cube flag in caps2 only")
        << makeDds(64, 64, 7, PixelFormat(), 6 * 2744, 72, 0x200, 0) << 2744 << 7;
}

void TestDdsImport::cubeMaps()
{
    QFETCH(QByteArray, dds);
    QFETCH(int, faceSize);
    QFETCH(int, mips);
    DdsImport t;
    QCOMPARE(import(dds, t), 1);
    QVERIFY(t.cubeMap);
    QCOMPARE(t.chunkCount, 1);
    QCOMPARE(int(t.chunks[0].unpackedSize), 6 * faceSize);
    QCOMPARE(int(t.chunks[0].firstMip), 0);
    QCOMPARE(int(t.chunks[0].lastMip), mips - 1);
    // Five faces are not enough.
    QCOMPARE(import(dds.left(dds.size() - faceSize), t), writecode::kDdsFileError);
}

void TestDdsImport::planFromTheHeaderAlone_data()
{
    damagedFiles_data(); // the refusals, each with its reason
    QTest::newRow("DXT1, 7 levels") << makeDds(64, 64, 7, fourCC("DXT1"), 2744) << QString();
    QTest::newRow("DXT1 with bytes after the chain") << makeDds(64, 64, 7, fourCC("DXT1"), 3000) << QString();
    QTest::newRow("BC7 behind a DX10 extension") << makeDds(1024, 512, 11, PixelFormat(), 699064, 98) << QString();
    QTest::newRow("cube map") << makeDds(8, 8, 1, fourCC("DXT5"), 6 * 64, -1, 0xFE00) << QString();
    QTest::newRow("4 x 4 BC1, one level: shorter than a DX10 header")
        << makeDds(4, 4, 1, fourCC("DXT1"), 8) << QString();
}

void TestDdsImport::planFromTheHeaderAlone()
{
    // The plan made from the first bytes and the file's size is the one the
    // whole file gives, refusals and their reasons included.
    QFETCH(QByteArray, dds);
    DdsImport whole;
    const int code = import(dds, whole);
    const QByteArray head = dds.left(int(kDdsHeaderReadSize));
    DdsImport planned;
    QCOMPARE(planDdsTexture(reinterpret_cast<const uint8_t *>(head.constData()), uint64_t(head.size()),
                            uint64_t(dds.size()), planned),
             code);
    QCOMPARE(planned.problem, whole.problem);
    if (code != 1)
        return;
    QVERIFY(planned.samePlan(whole));
    QCOMPARE(planned.dataStart, uint32_t(ba2::readU32(dds.constData() + 84) == ba2::tag("DX10") ? 148 : 128));
    uint64_t sum = 0;
    for (int c = 0; c < planned.chunkCount; ++c) {
        QVERIFY(!planned.chunks[c].source);
        QCOMPARE(whole.chunks[c].source, reinterpret_cast<const uint8_t *>(dds.constData()) + planned.dataStart + sum);
        sum += planned.chunks[c].unpackedSize;
    }
    QCOMPARE(planned.dataSize, sum);
}

void TestDdsImport::samePlanSeesEveryRecordedValue()
{
    const QByteArray base = makeDds(1024, 1024, 11, fourCC("DXT5"), 1048576 + 262144 + 87408);
    DdsImport a;
    QCOMPARE(import(base, a), 1);
    DdsImport same;
    QCOMPARE(import(base + QByteArray(10, 'x'), same), 1);
    QVERIFY(a.samePlan(same)); // trailing bytes are not part of the texture
    const QList<QPair<const char *, QByteArray>> changed = {
        {"width", makeDds(1024, 512, 11, fourCC("DXT5"), 1048576)},
        {"mip count", makeDds(1024, 1024, 10, fourCC("DXT5"), 1048576 + 262144 + 87392)},
        {"format", makeDds(1024, 1024, 11, fourCC("DXT3"), 1048576 + 262144 + 87408)},
        {"extension", makeDds(1024, 1024, 11, PixelFormat(), 1048576 + 262144 + 87408, 77)},
        {"cube map", makeDds(1024, 1024, 11, fourCC("DXT5"), 6 * (1048576 + 262144 + 87408), -1, 0xFE00)},
    };
    for (const auto &c : changed) {
        DdsImport b;
        QVERIFY2(import(c.second, b) == 1, c.first);
        QVERIFY2(!a.samePlan(b), c.first);
        QVERIFY2(!b.samePlan(a), c.first);
    }
}

QTEST_GUILESS_MAIN(TestDdsImport)
#include "test_ddsimport.moc"

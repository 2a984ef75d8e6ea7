// DDS import: pixel formats, data sizes, chunk plans, cube maps and the
// refusal of files that are damaged or do not fit a texture record.
#include "format/ba2format.h"
#include "ddsbuilder.h"
#include "write/ddsimport.h"
#include "patterns.h"
#include "test_writer_support.h"
#include "format/writeresult.h"

#include <QtTest>

#include <vector>

namespace {

// The chunk sources in out point into d's own buffer, not into a copy, so d has to outlive any use
// of them. Passing a temporary such as dds.left(n) is fine where just the code, the problem text
// or the sizes are looked at afterwards.
WriteCode import(const QByteArray &d, DdsImport &out)
{
    return importDdsTexture(reinterpret_cast<const uint8_t *>(d.constData()), uint64_t(d.size()), out);
}

} // namespace

// Most slots are data driven: a _data slot builds DDS files with DdsBuilder, and the slot of the
// same name imports each row and compares the plan or the refusal. Qt Test pairs them by name, so
// both have to be renamed together. Accepted files are checked for code 1, refused ones for
// DdsFormatError or DdsFileError plus the reason text.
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

// Expected sizes follow from 8 x 8 pixels. A block format has 2 x 2 blocks, so 4 x 8 = 32 bytes
// for BC1 and 4 x 16 = 64 for BC3; 32-bit pixels give 64 x 4 = 256 and 64-bit ones 64 x 8 = 512.
void TestDdsImport::formats_data()
{
    QTest::addColumn<QByteArray>("dds");
    QTest::addColumn<int>("dxgi");
    QTest::addColumn<int>("dataStart");
    QTest::addColumn<int>("dataSize"); // 8 x 8, one level

    auto rgb = [](uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        DdsPixelFormat f;
        f.flags = 0x41;
        f.rgbBitCount = 32;
        f.rMask = r, f.gMask = g, f.bMask = b, f.aMask = a;
        return f;
    };
    DdsPixelFormat lum;
    lum.flags = 0x20000;
    lum.rgbBitCount = 8;
    lum.rMask = 0xFF;
    // FourCC fields may hold a plain number instead of four letters. 36 and 113 are such values,
    // and they have to map to DXGI 11 and 10.
    DdsPixelFormat f36;
    f36.fourCC = 36;
    DdsPixelFormat f113;
    f113.fourCC = 113;
    // The four letters stay while the flags are cleared, so the row proves that DXT1 is recognised
    // by its code even when the header does not announce one.
    DdsPixelFormat dxt1NoFlag = fourCCFormat("DXT1");
    dxt1NoFlag.flags = 0;

    struct Row {
        const char *name;
        DdsPixelFormat pf;
        // The DXGI number for the DX10 extension, or -1 for a header without one. It is signed for
        // that reason and is cast only once it is known to be 0 or more.
        int dx10;
        int dxgi;
        int size;
    };
    const Row rows[] = {
        {"DXT1", fourCCFormat("DXT1"), -1, 71, 32},
        {"DXT1 without the FourCC flag", dxt1NoFlag, -1, 71, 32},
        {"DXT3", fourCCFormat("DXT3"), -1, 74, 64},
        {"DXT5", fourCCFormat("DXT5"), -1, 77, 64},
        {"BC4U", fourCCFormat("BC4U"), -1, 80, 32},
        {"BC5U", fourCCFormat("BC5U"), -1, 83, 64},
        {"BC5S", fourCCFormat("BC5S"), -1, 84, 64},
        {"A16B16G16R16", f36, -1, 11, 512},
        {"A16B16G16R16F", f113, -1, 10, 512},
        {"luminance 8", lum, -1, 61, 64},
        {"RGBA 32, red 0xFF", rgb(0xFF, 0xFF00, 0xFF0000, 0xFF000000u), -1, 28, 256},
        {"BGRA 32, red 0xFF0000", rgb(0xFF0000, 0xFF00, 0xFF, 0xFF000000u), -1, 87, 256},
        {"DX10 R8G8B8A8_UNORM_SRGB", DdsPixelFormat(), 29, 29, 256},
        {"DX10 R8G8B8A8_SNORM", DdsPixelFormat(), 31, 31, 256},
        {"DX10 BC1_UNORM_SRGB", DdsPixelFormat(), 72, 72, 32},
        {"DX10 BC4_UNORM", DdsPixelFormat(), 80, 80, 32},
        {"DX10 BC3_UNORM_SRGB", DdsPixelFormat(), 78, 78, 64},
        {"DX10 BC5_SNORM", DdsPixelFormat(), 84, 84, 64},
        {"DX10 BC6H_UF16", DdsPixelFormat(), 95, 95, 64},
        {"DX10 BC7_UNORM", DdsPixelFormat(), 98, 98, 64},
        {"DX10 BC7_UNORM_SRGB", DdsPixelFormat(), 99, 99, 64},
        // Beyond the formats above: DX10 headers that name what a legacy
        // header would spell otherwise.
        {"DX10 BC1_UNORM", DdsPixelFormat(), 71, 71, 32},
        {"DX10 R8G8B8A8_UNORM", DdsPixelFormat(), 28, 28, 256},
        {"DX10 BC7_TYPELESS", DdsPixelFormat(), 97, 97, 64},
    };
    // The extension adds 20 bytes to the 128-byte header, so pixel data is expected at 148 in the
    // DX10 rows and at 128 in the others.
    for (const Row &r : rows) {
        DdsBuilder dds;
        dds.size(8, 8).pixelFormat(r.pf).data(patternBytes(r.size, 1));
        if (r.dx10 >= 0)
            dds.dx10(uint32_t(r.dx10));
        QTest::newRow(r.name) << dds.build() << r.dxgi << (r.dx10 >= 0 ? 148 : 128) << r.size;
    }
}

// One 8 x 8 level always makes a single chunk, so its size is the size of the whole texture.
void TestDdsImport::formats()
{
    QFETCH(QByteArray, dds);
    QFETCH(int, dxgi);
    QFETCH(int, dataStart);
    QFETCH(int, dataSize);
    DdsImport t;
    QCOMPARE(writeCodeNumber(import(dds, t)), 1);
    QCOMPARE(int(t.dxgiFormat), dxgi);
    QCOMPARE(int(t.width), 8);
    QCOMPARE(int(t.height), 8);
    QCOMPARE(int(t.mipCount), 1);
    QCOMPARE(t.chunkCount, 1);
    // Comparing addresses rather than bytes shows two things at once: the data start is right, and
    // the importer refers to the caller's buffer instead of copying it.
    QCOMPARE(t.chunks[0].source, reinterpret_cast<const uint8_t *>(dds.constData()) + dataStart);
    QCOMPARE(int(t.chunks[0].unpackedSize), dataSize);
    QVERIFY(!t.cubeMap);
}

namespace {

// Describes a pixel by bit count and masks, leaving the FourCC at its default. The refusal text
// repeats these same values, so the rows that use it can check them word for word.
DdsPixelFormat layout(uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    DdsPixelFormat f;
    f.flags = flags;
    f.rgbBitCount = bits;
    f.rMask = r, f.gMask = g, f.bMask = b, f.aMask = a;
    return f;
}

// For codes that are numbers and not letters. The reason then reads FourCC 117, without the quotes
// that a code made of letters gets.
DdsPixelFormat numericFourCC(uint32_t value)
{
    DdsPixelFormat f;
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
    // The expected size comes from the test helpers and not from the importer, so the two
    // calculations check each other. For BC1 at 8 x 8 with 4 levels it is 32 + 8 + 8 + 8 = 56
    // bytes, since the levels below 4 x 4 still take a whole block.
    for (const wt::LegacySpelling &l : wt::legacySpellings())
        QTest::newRow(l.name) << wt::makeTexture(8, 8, 4, &l, -1, 3) << l.dxgi
                              << int(wt::mipChainBytes(wt::sizeOfDxgi(l.dxgi), 8, 8, 4));
}

void TestDdsImport::legacySpellings()
{
    QFETCH(QByteArray, dds);
    QFETCH(int, dxgi);
    QFETCH(int, dataSize);
    // A size of zero from the helper would mean the row has nothing to check, so it fails here and
    // not in a less clear comparison below.
    QVERIFY(dataSize > 0);
    DdsImport t;
    QCOMPARE(writeCodeNumber(import(dds, t)), 1);
    QCOMPARE(int(t.dxgiFormat), dxgi);
    QCOMPARE(int(t.mipCount), 4);
    QCOMPARE(t.chunkCount, 1);
    QCOMPARE(t.chunks[0].source, reinterpret_cast<const uint8_t *>(dds.constData()) + 128);
    QCOMPARE(int(t.chunks[0].unpackedSize), dataSize);
}

// The levels are 5 x 3, 2 x 1 and 1 x 1. A format of 4 bytes per pixel needs (15 + 2 + 1) x 4 = 72
// bytes, while BC1 needs 2 + 1 + 1 blocks of 8, which is 32.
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
    // The data is exactly as long as the expected total. The import succeeding here and failing
    // with one byte less pins the size the importer works out from both sides.
    const QByteArray dds =
        DdsBuilder().size(5, 3).mips(3).dx10(uint32_t(dxgi)).data(patternBytes(int(total), 1)).build();
    DdsImport t;
    QCOMPARE(writeCodeNumber(import(dds, t)), 1);
    QCOMPARE(int(t.dxgiFormat), dxgi);
    QCOMPARE(int(t.mipCount), 3);
    QCOMPARE(t.chunkCount, 1);
    QCOMPARE(t.chunks[0].source, reinterpret_cast<const uint8_t *>(dds.constData()) + 148);
    QCOMPARE(int(t.chunks[0].unpackedSize), total);
    // The result object is used a second time, so the refusal has to set the problem text on an
    // object that held a good plan.
    QCOMPARE(import(dds.left(dds.size() - 1), t), WriteCode::DdsFileError);
    QVERIFY2(t.problem.startsWith("truncated: "), qPrintable(t.problem));
}

// The data in these rows is long enough for the named layout, so that the pixel format is the
// reason for the refusal and not a short file. The problem column leaves out the common prefix,
// which refusedFormats() puts in front.
void TestDdsImport::refusedFormats_data()
{
    QTest::addColumn<QByteArray>("dds");
    QTest::addColumn<QString>("problem");
    QTest::newRow("DXT2") << DdsBuilder().size(8, 8).fourCC("DXT2").data(patternBytes(64, 1)).build()
                          << "FourCC \"DXT2\" (premultiplied alpha, which a texture entry cannot record)";
    QTest::newRow("DXT4") << DdsBuilder().size(8, 8).fourCC("DXT4").data(patternBytes(64, 1)).build()
                          << "FourCC \"DXT4\" (premultiplied alpha, which a texture entry cannot record)";
    QTest::newRow("YUY2") << DdsBuilder().size(8, 8).fourCC("YUY2").data(patternBytes(128, 1)).build()
                          << "FourCC \"YUY2\"";
    QTest::newRow("CxV8U8 (117)")
        << DdsBuilder().size(8, 8).pixelFormat(numericFourCC(117)).data(patternBytes(128, 1)).build() << "FourCC 117";
    QTest::newRow("24-bit RGB") << DdsBuilder()
                                       .size(8, 8)
                                       .pixelFormat(layout(0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0))
                                       .data(patternBytes(192, 1))
                                       .build()
                                << "24-bit RGB layout (flags 0x40, masks R 0xff0000 G 0xff00 B 0xff A 0x0)";
    // The colour masks equal those of the accepted RGBA row in formats_data(); just the alpha mask
    // is 0. Treating this layout as RGBA would take the unused byte for alpha.
    QTest::newRow("32-bit RGBX") << DdsBuilder()
                                        .size(8, 8)
                                        .pixelFormat(layout(0x40, 32, 0xFF, 0xFF00, 0xFF0000, 0))
                                        .data(patternBytes(256, 1))
                                        .build()
                                 << "32-bit RGB layout (flags 0x40, masks R 0xff G 0xff00 B 0xff0000 A 0x0)";
    // The masks cover bits 10 to 14, 5 to 9 and 0 to 4. Bit 15 belongs to none of them, and the
    // layout has no alpha mask.
    QTest::newRow("X1R5G5B5") << DdsBuilder()
                                     .size(8, 8)
                                     .pixelFormat(layout(0x40, 16, 0x7C00, 0x3E0, 0x1F, 0))
                                     .data(patternBytes(128, 1))
                                     .build()
                              << "16-bit RGB layout (flags 0x40, masks R 0x7c00 G 0x3e0 B 0x1f A 0x0)";
    QTest::newRow("8-bit palettised")
        << DdsBuilder().size(8, 8).pixelFormat(layout(0x20, 8, 0, 0, 0, 0)).data(patternBytes(64, 1)).build()
        << "8-bit palettised layout (flags 0x20, masks R 0x0 G 0x0 B 0x0 A 0x0)";
    // Same bit count and red mask as the accepted luminance row, but with no flags. Unlike DXT1,
    // whose letters are enough, a layout given by masks is not accepted without its flag.
    QTest::newRow("8-bit without luminance flag")
        << DdsBuilder().size(8, 8).pixelFormat(layout(0, 8, 0xFF, 0, 0, 0)).data(patternBytes(64, 1)).build()
        << "8-bit layout (flags 0x0, masks R 0xff G 0x0 B 0x0 A 0x0)";
    // Format 0 is a listed DXGI value with a name, so the reason is its missing fixed size.
    // Numbers outside the list, such as 116 below, get a different reason.
    QTest::newRow("DX10 UNKNOWN") << DdsBuilder().size(8, 8).dx10(0).data(patternBytes(256, 1)).build()
                                  << "DXGI format 0 (UNKNOWN), which has no fixed size per pixel or per 4x4 block";
    QTest::newRow("DX10 R1_UNORM") << DdsBuilder().size(8, 8).dx10(66).data(patternBytes(8, 1)).build()
                                   << "DXGI format 66 (R1_UNORM), which has no fixed size per pixel or per 4x4 block";
    QTest::newRow("DX10 NV12, planar") << DdsBuilder().size(8, 8).dx10(103).data(patternBytes(96, 1)).build()
                                       << "DXGI format 103 (NV12), which has no fixed size per pixel or per 4x4 block";
    QTest::newRow("DX10 P8, palettised") << DdsBuilder().size(8, 8).dx10(113).data(patternBytes(64, 1)).build()
                                         << "DXGI format 113 (P8), which has no fixed size per pixel or per 4x4 block";
    QTest::newRow("DX10 116, no DXGI format") << DdsBuilder().size(8, 8).dx10(116).data(patternBytes(64, 1)).build()
                                              << "DXGI format 116, which is not a DXGI format";
    // The entry keeps the format in one byte: 256 + 71 is not BC1.
    QTest::newRow("DX10 327") << DdsBuilder().size(8, 8).dx10(327).data(patternBytes(32, 1)).build()
                              << "DXGI format 327, which is not a DXGI format";
}

// The code has to be DdsFormatError, which keeps an unsupported layout apart from the DdsFileError
// of a damaged or oversized file.
void TestDdsImport::refusedFormats()
{
    QFETCH(QByteArray, dds);
    QFETCH(QString, problem);
    DdsImport t;
    QCOMPARE(import(dds, t), WriteCode::DdsFormatError);
    QCOMPARE(t.problem, "unsupported pixel format: " + problem);
}

// Each row breaks one rule, and the reason text shows which check caught it. Where a file breaks
// more than one, the expected text also fixes the order of the checks.
void TestDdsImport::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("dds");
    QTest::addColumn<QString>("problem");
    // 64 x 64 in BC1 with 7 levels is 2048 + 512 + 128 + 32 + 8 + 8 + 8 = 2744 bytes, so the whole
    // file is 128 + 2744 = 2872 bytes.
    const QByteArray dxt1 = DdsBuilder().size(64, 64).mips(7).fourCC("DXT1").data(patternBytes(2744, 1)).build();
    // One BC7 level of 64 x 64 is 16 x 16 blocks of 16 bytes, or 4096 bytes. With the 148 bytes
    // before it the file has 4244.
    const QByteArray bc7 = DdsBuilder().size(64, 64).dx10(98).data(patternBytes(4096, 1)).build();
    QByteArray wrongMagic = dxt1;
    // Index 3 is the space that ends the four-byte magic, so a check of the three letters alone
    // would let this file through.
    wrongMagic[3] = 'X';
    const QString notDds = "not a DDS file (it does not begin with \"DDS \")";
    QTest::newRow("wrong magic") << wrongMagic << notDds;
    // Files shorter than the magic are reported as not being DDS rather than as truncated, which
    // means the magic is judged before the header length.
    QTest::newRow("empty") << QByteArray() << notDds;
    QTest::newRow("three bytes") << QByteArray("DDS") << notDds;
    QTest::newRow("header cut at 127") << dxt1.left(127) << "truncated: 127 bytes, shorter than its 128-byte header";
    // 147 bytes are enough for the plain header but not for the extension it announces, so the
    // required length has to be decided from the header's own content.
    QTest::newRow("DX10 header cut at 147")
        << bc7.left(147) << "truncated: 147 bytes, shorter than its 148-byte header";
    QTest::newRow("last mip one byte short")
        << dxt1.left(dxt1.size() - 1) << "truncated: the header and pixel data need 2872 bytes, the file has 2871";
    QTest::newRow("DX10 data one byte short")
        << bc7.left(bc7.size() - 1) << "truncated: the header and pixel data need 4244 bytes, the file has 4243";
    // The pixel data is complete, 16384 blocks of 8 bytes, so the side length is the one thing
    // wrong. The largest side allowed, 65535, is also the largest 16-bit value.
    QTest::newRow("width 65536") << DdsBuilder().size(65536, 4).fourCC("DXT1").data(patternBytes(16384 * 8, 1)).build()
                                 << "65536 x 4 pixels: archives hold at most 65535 a side";
    QTest::newRow("height 65536") << DdsBuilder().size(4, 65536).fourCC("DXT1").data(patternBytes(16384 * 8, 1)).build()
                                  << "4 x 65536 pixels: archives hold at most 65535 a side";
    // 256 levels of a 1 x 1 texture are 256 blocks of 8 bytes, and the file holds them. The limit
    // of 255 is the largest value one byte can hold.
    QTest::newRow("256 mip levels")
        << DdsBuilder().size(1, 1).mips(256).fourCC("DXT1").data(patternBytes(256 * 8, 1)).build()
        << "256 mip levels: archives hold at most 255";
    // A size that would wrap in 32 bits: 65535 x 65535 x 8 bytes per pixel.
    DdsPixelFormat f113;
    f113.fourCC = 113;
    // In 32 bits the size would wrap to 4293918728, which is below 4 GiB and would pass the limit.
    // The file has 16 bytes of data, so the limit also has to be checked before the file's length,
    // or the reason would be truncation.
    QTest::newRow("data size past 4 GiB")
        << DdsBuilder().size(65535, 65535).pixelFormat(f113).data(patternBytes(16, 1)).build()
        << "34358689800 bytes of pixel data: archives hold less than 4 GiB per "
           "texture";
}

void TestDdsImport::damagedFiles()
{
    QFETCH(QByteArray, dds);
    QFETCH(QString, problem);
    DdsImport t;
    QCOMPARE(import(dds, t), WriteCode::DdsFileError);
    QCOMPARE(t.problem, problem);
}

// Ranges are the first and last level of each chunk. In these rows a level of 512 x 512 or larger
// gets its own chunk until there are three, and the next chunk takes the rest. So 4096 x 4096 ends
// in 3-12, although level 3 is still 512 x 512.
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
    // The importer has to report one level here, and chunkPlans() builds the data to match by
    // raising the count to 1.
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
    // Both sides stop at 1 when halved. For 1024 x 512 with 11 levels the last level would
    // otherwise have height 512 / 1024 = 0.
    for (int m = 0, w = width, h = height; m < qMax(mips, 1); ++m, w = qMax(1, w / 2), h = qMax(1, h / 2))
        total += uint64_t(qMax(1, (w + 3) / 4)) * uint64_t(qMax(1, (h + 3) / 4)) * 8;
    const QByteArray dds = DdsBuilder()
                               .size(uint32_t(width), uint32_t(height))
                               .mips(uint32_t(mips))
                               .fourCC("DXT1")
                               .data(patternBytes(int(total), 1))
                               .build();
    DdsImport t;
    QCOMPARE(writeCodeNumber(import(dds, t)), 1);
    QCOMPARE(int(t.mipCount), qMax(mips, 1));
    QStringList got;
    uint64_t sum = 0;
    // Starts at the end of the plain header and moves on by each chunk's size, so a gap, an
    // overlap or a wrong order shows up at the first chunk it affects.
    const uint8_t *next = reinterpret_cast<const uint8_t *>(dds.constData()) + 128;
    for (int c = 0; c < t.chunkCount; ++c) {
        const ChunkPlan &p = t.chunks[c];
        // A chunk of one level is written as a single number, which is the form the expected
        // strings use.
        got << (p.firstMip == p.lastMip ? QString::number(p.firstMip)
                                        : QStringLiteral("%1-%2").arg(p.firstMip).arg(p.lastMip));
        QCOMPARE(p.source, next); // the pieces are back to back
        next += p.unpackedSize;
        sum += p.unpackedSize;
    }
    QCOMPARE(got.join(' '), ranges);
    // Matching level ranges do not prove the sizes. The sum shows that the chunks together cover
    // the whole mip chain.
    QCOMPARE(sum, total);
}

// The three sizes are level 0, level 1 and levels 2 to 10. The last is 65536 + 16384 + 4096 + 1024
// + 256 + 64 + 16 + 16 + 16 = 87408, with the three smallest levels taking one 16-byte block each.
void TestDdsImport::dxt5ChunkSizes()
{
    const QByteArray dds =
        DdsBuilder().size(1024, 1024).mips(11).fourCC("DXT5").data(patternBytes(1048576 + 262144 + 87408, 1)).build();
    DdsImport t;
    QCOMPARE(writeCodeNumber(import(dds, t)), 1);
    QCOMPARE(t.chunkCount, 3);
    QCOMPARE(t.chunks[0].unpackedSize, 1048576u);
    QCOMPARE(t.chunks[1].unpackedSize, 262144u);
    QCOMPARE(t.chunks[2].unpackedSize, 87408u);
    // Extra bytes after the mip chain are not part of the texture.
    const QByteArray longer = dds + QByteArray(100, 'x');
    QCOMPARE(writeCodeNumber(import(longer, t)), 1);
    QCOMPARE(t.chunks[2].unpackedSize, 87408u);
}

// Small cases of rounding. Levels of 4 x 4, 2 x 2 and 1 x 1 take one block each, so 3 x 8 = 24
// bytes; 6 x 6 rounds up to 2 x 2 blocks of 16, which is 64; luminance is 15 + 2 + 1 = 18 without
// any rounding.
void TestDdsImport::dataSizes_data()
{
    QTest::addColumn<QByteArray>("dds");
    QTest::addColumn<int>("total");
    QTest::newRow("4 x 4 BC1, 3 levels")
        << DdsBuilder().size(4, 4).mips(3).fourCC("DXT1").data(patternBytes(24, 1)).build() << 24;
    QTest::newRow("6 x 6 BC3, 1 level") << DdsBuilder().size(6, 6).fourCC("DXT5").data(patternBytes(64, 1)).build()
                                        << 64;
    DdsPixelFormat lum;
    lum.flags = 0x20000;
    lum.rgbBitCount = 8;
    lum.rMask = 0xFF;
    QTest::newRow("5 x 3 luminance, 3 levels")
        << DdsBuilder().size(5, 3).mips(3).pixelFormat(lum).data(patternBytes(15 + 2 + 1, 1)).build() << 18;
    QTest::newRow("4 x 4 BC1, 7 bytes after its level")
        << DdsBuilder().size(4, 4).fourCC("DXT1").data(patternBytes(8 + 7, 1)).build() << 8;
}

void TestDdsImport::dataSizes()
{
    QFETCH(QByteArray, dds);
    QFETCH(int, total);
    DdsImport t;
    QCOMPARE(writeCodeNumber(import(dds, t)), 1);
    uint64_t sum = 0;
    for (int c = 0; c < t.chunkCount; ++c)
        sum += t.chunks[c].unpackedSize;
    QCOMPARE(int(sum), total);
    // What follows the last level is counted, for the save to name.
    QCOMPARE(t.trailingBytes, uint64_t(dds.size()) - t.dataStart - uint64_t(total));
    // Cutting a byte damages the texture only when nothing follows it. In the row with 7 extra
    // bytes the cut would fall in those, and the import would still succeed.
    if (t.trailingBytes == 0)
        QCOMPARE(import(dds.left(dds.size() - 1), t), WriteCode::DdsFileError);
}

// Sizes are per face with all its levels, and the file holds six of them. The last row sets 0x200
// without the other bits of 0xFE00, so that value alone has to mark a DX10 file as a cube map.
void TestDdsImport::cubeMaps_data()
{
    QTest::addColumn<QByteArray>("dds");
    QTest::addColumn<int>("faceSize");
    QTest::addColumn<int>("mips");
    // 512 x 512 BC3, 10 levels: 349552 bytes per face.
    QTest::newRow("legacy header, caps2 cube map")
        << DdsBuilder().size(512, 512).mips(10).fourCC("DXT5").caps2(0xFE00).data(patternBytes(6 * 349552, 1)).build()
        << 349552 << 10;
    QTest::newRow("DX10 TEXTURECUBE")
        << DdsBuilder().size(256, 256).dx10(98).miscFlag(0x4).data(patternBytes(6 * 65536, 1)).build() << 65536 << 1;
    QTest::newRow("DX10 cube flag in caps2 only")
        << DdsBuilder().size(64, 64).mips(7).dx10(72).caps2(0x200).data(patternBytes(6 * 2744, 1)).build() << 2744 << 7;
}

void TestDdsImport::cubeMaps()
{
    QFETCH(QByteArray, dds);
    QFETCH(int, faceSize);
    QFETCH(int, mips);
    DdsImport t;
    QCOMPARE(writeCodeNumber(import(dds, t)), 1);
    QVERIFY(t.cubeMap);
    // A cube map stays in one chunk that covers all levels and faces. A flat 512 x 512 texture
    // with 10 levels would be split into 0 and 1-9, so the first row shows that the split is
    // skipped for cube maps.
    QCOMPARE(t.chunkCount, 1);
    QCOMPARE(int(t.chunks[0].unpackedSize), 6 * faceSize);
    QCOMPARE(int(t.chunks[0].firstMip), 0);
    QCOMPARE(int(t.chunks[0].lastMip), mips - 1);
    // Five faces are not enough.
    QCOMPARE(import(dds.left(dds.size() - faceSize), t), WriteCode::DdsFileError);
}

void TestDdsImport::planFromTheHeaderAlone_data()
{
    // This also adds the two columns, dds and problem. The rows below therefore have to supply a
    // problem value too, although planFromTheHeaderAlone() does not fetch it.
    damagedFiles_data(); // the refusals, each with its reason
    // The data length is given separately from the level count so that a row can have more bytes
    // than its chain: 3000 against 2744 leaves 256 after it.
    const auto dxt1 = [](int mips, int data) {
        return DdsBuilder().size(64, 64).mips(uint32_t(mips)).fourCC("DXT1").data(patternBytes(data, 3)).build();
    };
    QTest::newRow("DXT1, 7 levels") << dxt1(7, 2744) << QString();
    QTest::newRow("DXT1 with bytes after the chain") << dxt1(7, 3000) << QString();
    QTest::newRow("BC7 behind a DX10 extension")
        << DdsBuilder().size(1024, 512).mips(11).dx10(98).data(patternBytes(699088, 4)).build() << QString();
    QTest::newRow("cube map")
        << DdsBuilder().size(8, 8).fourCC("DXT5").caps2(0xFE00).data(patternBytes(6 * 64, 5)).build() << QString();
    // The whole file is 136 bytes, less than the 148 an extended header takes. Planning must not
    // ask for 148 bytes unless the header names the extension.
    QTest::newRow("4 x 4 BC1, one level: shorter than a DX10 header") << dxt1(1, 8).left(128 + 8) << QString();
}

void TestDdsImport::planFromTheHeaderAlone()
{
    // The plan made from the first bytes and the file's size is the one the
    // whole file gives, refusals and their reasons included.
    QFETCH(QByteArray, dds);
    DdsImport whole;
    const int code = writeCodeNumber(import(dds, whole));
    // For a file shorter than the read size, left() gives the whole file, so the head is never
    // padded.
    const QByteArray head = dds.left(int(kDdsHeaderReadSize));
    DdsImport planned;
    // The head's length and the file's length are separate arguments. Truncation has to be judged
    // by the second, since the head by itself is nearly always too short for the pixel data.
    QCOMPARE(writeCodeNumber(planDdsTexture(reinterpret_cast<const uint8_t *>(head.constData()), uint64_t(head.size()),
                            uint64_t(dds.size()), planned)),
             code);
    QCOMPARE(planned.problem, whole.problem);
    // A refused file has no plan to compare; its code and reason have been matched above.
    if (code != 1)
        return;
    // The sources differ between the two plans, null in one and set in the other, so this also
    // requires samePlan() to leave them out.
    QVERIFY(planned.samePlan(whole));
    // The FourCC is at byte 84 of the file, and DX10 there means the extension follows. Reading it
    // is within bounds because an accepted file has at least its 128-byte header.
    QCOMPARE(planned.dataStart, uint32_t(ba2::readU32(dds.constData() + 84) == ba2::tag("DX10") ? 148 : 128));
    uint64_t sum = 0;
    for (int c = 0; c < planned.chunkCount; ++c) {
        // The planner was not given the pixel data, so it has no address to hand out. The caller
        // has to find a chunk through dataStart and the sizes of the chunks before it, as the next
        // check does.
        QVERIFY(!planned.chunks[c].source);
        QCOMPARE(whole.chunks[c].source, reinterpret_cast<const uint8_t *>(dds.constData()) + planned.dataStart + sum);
        sum += planned.chunks[c].unpackedSize;
    }
    // Bytes after the mip chain do not count towards dataSize, which the row with 3000 bytes of
    // data shows.
    QCOMPARE(planned.dataSize, sum);
}

void TestDdsImport::samePlanSeesEveryRecordedValue()
{
    const int chain = 1048576 + 262144 + 87408; // 1024 x 1024 BC3, 11 levels
    // More data than the size needs is allowed, since the surplus counts as trailing bytes. That
    // lets the 1024 x 512 variant reuse the full chain length and still import.
    const auto bc3 = [](uint32_t w, uint32_t h, uint32_t mips, int data) {
        return DdsBuilder().size(w, h).mips(mips).fourCC("DXT5").data(patternBytes(data, 6)).build();
    };
    const QByteArray base = bc3(1024, 1024, 11, chain);
    DdsImport a;
    QCOMPARE(writeCodeNumber(import(base, a)), 1);
    DdsImport same;
    QCOMPARE(writeCodeNumber(import(base + QByteArray(10, 'x'), same)), 1);
    QVERIFY(a.samePlan(same)); // trailing bytes are not part of the texture
    // Each variant imports without error but must not equal the base. Dropping one level takes 16
    // bytes, a single BC3 block. DXT3 has the same sizes as DXT5, so just the format tells them
    // apart; DXGI 77 behind the extension is the same format, but its data starts at 148 instead
    // of 128.
    const QList<QPair<const char *, QByteArray>> changed = {
        {"width", bc3(1024, 512, 11, chain)},
        {"mip count", bc3(1024, 1024, 10, chain - 16)},
        {"format", DdsBuilder().size(1024, 1024).mips(11).fourCC("DXT3").data(patternBytes(chain, 6)).build()},
        {"extension", DdsBuilder().size(1024, 1024).mips(11).dx10(77).data(patternBytes(chain, 6)).build()},
        {"cube map",
         DdsBuilder().size(1024, 1024).mips(11).fourCC("DXT5").caps2(0xFE00).data(patternBytes(6 * chain, 6)).build()},
    };
    // These cases are not data rows, so the messages carry the name of the variant. The comparison
    // is made in both directions because it has to be symmetric.
    for (const auto &c : changed) {
        DdsImport b;
        QVERIFY2(import(c.second, b) == WriteCode::Complete, c.first);
        QVERIFY2(!a.samePlan(b), c.first);
        QVERIFY2(!b.samePlan(a), c.first);
    }
}

// Runs without a GUI application. The .moc file has to be included after the class because a class
// with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDdsImport)
#include "test_ddsimport.moc"

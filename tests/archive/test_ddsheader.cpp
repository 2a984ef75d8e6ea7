// The DDS header rebuilt in front of a texture entry's pixel data.
#include "format/ba2format.h"
#include "format/ddsheader.h"
#include "format/dxgiformats.h"

#include <QtTest>

namespace {

// Sets just the fields these tests vary. The default flags 0x0800 give a plain 2D texture, while
// the cube map tests pass 0x0801, so the low bit makes the difference.
Ba2FileEntry texture(uint8_t format, uint16_t width, uint16_t height, uint8_t mips, uint16_t flags = 0x0800)
{
    Ba2FileEntry e;
    e.dxgiFormat = format;
    e.width = width;
    e.height = height;
    e.mipCount = mips;
    e.textureFlags = flags;
    return e;
}

// Offsets are bytes from the start of the image, magic included, so a DDS_HEADER member sits 4
// bytes beyond its place in the struct: the flags at 8, the pixel format at 76, its FourCC at 84.
uint32_t at(const uint8_t *image, int offset)
{
    return ba2::readU32(image + offset);
}

} // namespace

// Each test follows the order callers need: prepareDdsHeader() fills a 148-byte image once, then
// buildDdsHeader() writes one entry's values into it and returns how many bytes count, 128 or 148
// with the DX10 extension, or 0 when the format has no size. Results are read back by raw offset,
// so the tests pin the file layout and not a struct.
class DdsHeaderTest : public QObject {
    Q_OBJECT
private slots:
    void prepareSetsTheFixedFields()
    {
        uint8_t image[148];
        // The filler is nonzero so that a zero found later must have been written by
        // prepareDdsHeader().
        std::memset(image, 0xAB, sizeof image);
        prepareDdsHeader(image);
        QCOMPARE(at(image, 0), ba2::kDdsMagic);
        QCOMPARE(at(image, 4), 124u);
        QCOMPARE(at(image, 76), 32u);
        // Bytes 0 to 7 were checked above and 76 to 79 hold the pixel format's own size;
        // everything else has to be zero, the 20 extension bytes from 128 on included.
        for (int i = 8; i < 148; ++i) {
            if (i < 76 || i >= 80)
                QCOMPARE(int(image[i]), 0);
        }
    }

    void workedExamples_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("mips");
        QTest::addColumn<int>("length");
        QTest::addColumn<uint>("flags");
        QTest::addColumn<uint>("pitch");
        QTest::addColumn<uint>("pfFlags");
        QTest::addColumn<QByteArray>("fourCC");
        QTest::addColumn<uint>("caps");
        // The pitch field holds the whole top level for block formats: 256 x 256 blocks of 8 bytes
        // is 524288. Flag 0x80000 marks it as a linear size, and caps gain 0x400008 because there
        // is more than one level.
        QTest::addRow("BC1 1024x1024 11 mips")
            << 71 << 1024 << 1024 << 11 << 128 << 0xA1007u << 524288u << 0x4u << QByteArray("DXT1") << 0x401008u;
        QTest::addRow("BC7 512x256 10 mips")
            << 98 << 512 << 256 << 10 << 148 << 0xA1007u << 131072u << 0x4u << QByteArray("DX10") << 0x401008u;
        // Uncompressed formats store the bytes of one row instead, 256 x 4 = 1024, marked by flag
        // 0x8. With a single level, caps stay at 0x1000.
        QTest::addRow("RGBA 256x128 1 mip")
            << 28 << 256 << 128 << 1 << 128 << 0x2100Fu << 1024u << 0x41u << QByteArray(4, '\0') << 0x1000u;
        // A mip count of 0 drops flag 0x20000, turning 0xA1007 into 0x81007, and the count field
        // itself keeps the 0.
        QTest::addRow("BC3 mip count 0") << 77 << 64 << 64 << 0 << 128 << 0x81007u << 4096u << 0x4u
                                         << QByteArray("DXT5") << 0x1000u;
        QTest::addRow("RGBA mip count 0")
            << 28 << 64 << 64 << 0 << 128 << 0x0100Fu << 256u << 0x41u << QByteArray(4, '\0') << 0x1000u;
        // A side shorter than a block still takes a whole one, hence 8 bytes.
        QTest::addRow("BC1 2x2") << 71 << 2 << 2 << 1 << 128 << 0xA1007u << 8u << 0x4u << QByteArray("DXT1") << 0x1000u;
        // Rounding up gives 2 x 1 blocks of 16 bytes, so 32.
        QTest::addRow("BC5 signed 5x3") << 84 << 5 << 3 << 2 << 128 << 0xA1007u << 32u << 0x4u << QByteArray("BC5S")
                                        << 0x401008u;
        // Rows are not padded to a multiple of 4: ten one-byte pixels give 10.
        QTest::addRow("R8 luminance") << 61 << 10 << 10 << 1 << 128 << 0x2100Fu << 10u << 0x20000u
                                      << QByteArray(4, '\0') << 0x1000u;
        // Here the FourCC is the number 113, whose low byte is the letter q. The explicit length
        // keeps the zero bytes in the expected value.
        QTest::addRow("half float RGBA") << 10 << 16 << 16 << 1 << 128 << 0x2100Fu << 128u << 0x4u
                                         << QByteArray("q\0\0\0", 4) << 0x1000u;
        // Formats beyond the legacy rows get the DX10 extension.
        QTest::addRow("R32G32B32A32_FLOAT")
            << 2 << 16 << 8 << 1 << 148 << 0x2100Fu << 256u << 0x4u << QByteArray("DX10") << 0x1000u;
        QTest::addRow("R32G32B32_FLOAT") << 6 << 3 << 3 << 1 << 148 << 0x2100Fu << 36u << 0x4u << QByteArray("DX10")
                                         << 0x1000u;
        QTest::addRow("BC4 signed") << 81 << 8 << 8 << 1 << 148 << 0xA1007u << 32u << 0x4u << QByteArray("DX10")
                                    << 0x1000u;
        // Two pixels share 4 bytes, so a width of 5 rounds up to 3 pairs, 12 bytes.
        QTest::addRow("R8G8_B8G8 odd width")
            << 68 << 5 << 2 << 1 << 148 << 0x2100Fu << 12u << 0x4u << QByteArray("DX10") << 0x1000u;
        QTest::addRow("B4G4R4A4") << 115 << 7 << 1 << 1 << 148 << 0x2100Fu << 14u << 0x4u << QByteArray("DX10")
                                  << 0x1000u;
        // 16384 x 16384 blocks of 16 bytes is 4 GiB: the field holds its largest value.
        QTest::addRow("BC7 65535x65535") << 98 << 65535 << 65535 << 1 << 148 << 0xA1007u << 0xFFFFFFFFu << 0x4u
                                         << QByteArray("DX10") << 0x1000u;
    }
    void workedExamples()
    {
        QFETCH(int, format);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, mips);
        QFETCH(int, length);
        QFETCH(uint, flags);
        QFETCH(uint, pitch);
        QFETCH(uint, pfFlags);
        QFETCH(QByteArray, fourCC);
        QFETCH(uint, caps);
        // The buffer has room for the extension even when the header turns out to be 128 bytes
        // long.
        uint8_t image[148];
        prepareDdsHeader(image);
        QCOMPARE(buildDdsHeader(texture(uint8_t(format), uint16_t(width), uint16_t(height), uint8_t(mips)), image),
                 length);
        QCOMPARE(at(image, 0), ba2::kDdsMagic);
        QCOMPARE(at(image, 8), flags);
        QCOMPARE(at(image, 12), uint32_t(height));
        QCOMPARE(at(image, 16), uint32_t(width));
        QCOMPARE(at(image, 20), pitch);
        QCOMPARE(at(image, 24), 1u);
        QCOMPARE(at(image, 28), uint32_t(mips));
        QCOMPARE(at(image, 80), pfFlags);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(image + 84), 4), fourCC);
        QCOMPARE(at(image, 108), caps);
        QCOMPARE(at(image, 112), 0u);
        // The extension holds the DXGI number, dimension 3 for a 2D texture, no misc flags, an
        // array size of 1 and a zero last field. In a 128-byte header these bytes do not belong to
        // the result, so they are not compared.
        if (length == 148) {
            QCOMPARE(at(image, 128), uint32_t(format));
            QCOMPARE(at(image, 132), 3u);
            QCOMPARE(at(image, 136), 0u);
            QCOMPARE(at(image, 140), 1u);
            QCOMPARE(at(image, 144), 0u);
        }
    }

    void masksOfTheRgbRows()
    {
        uint8_t image[148];
        prepareDdsHeader(image);
        QCOMPARE(buildDdsHeader(texture(28, 4, 4, 1), image), 128);
        QCOMPARE(at(image, 88), 32u);
        QCOMPARE(at(image, 92), 0x000000FFu);
        QCOMPARE(at(image, 96), 0x0000FF00u);
        QCOMPARE(at(image, 100), 0x00FF0000u);
        QCOMPARE(at(image, 104), 0xFF000000u);
        QCOMPARE(buildDdsHeader(texture(87, 4, 4, 1), image), 128);
        // Against format 28 the red and blue masks trade places.
        QCOMPARE(at(image, 92), 0x00FF0000u);
        QCOMPARE(at(image, 100), 0x000000FFu);
        QCOMPARE(buildDdsHeader(texture(63, 4, 4, 1), image), 128);
        QCOMPARE(at(image, 80), 0x40u);
        QCOMPARE(at(image, 88), 8u);
        QCOMPARE(at(image, 92), 0xFFu);
        // The image held alpha mask 0xFF000000 after the first build, so this zero also shows that
        // the mask is rewritten.
        QCOMPARE(at(image, 104), 0u);
    }

    // The image is reused for every entry of a run: nothing of one entry's
    // pixel format may leak into the next.
    void successiveEntriesInOneRun()
    {
        uint8_t image[148];
        prepareDdsHeader(image);
        QCOMPARE(buildDdsHeader(texture(28, 8, 8, 1), image), 128);
        QCOMPARE(buildDdsHeader(texture(77, 8, 8, 1), image), 128);
        // The RGBA build before this one left a bit count of 32 and four masks, all of which a
        // FourCC format must clear.
        QCOMPARE(at(image, 88), 0u);
        for (int off = 92; off <= 104; off += 4)
            QCOMPARE(at(image, off), 0u);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(image + 84), 4), QByteArray("DXT5"));

        QCOMPARE(buildDdsHeader(texture(98, 8, 8, 1), image), 148);
        // Going back from an extended header must shorten the length to 128 and replace the DX10
        // FourCC.
        QCOMPARE(buildDdsHeader(texture(71, 8, 8, 1), image), 128);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(image + 84), 4), QByteArray("DXT1"));

        // A cube map with the extension followed by a plain one.
        QCOMPARE(buildDdsHeader(texture(98, 8, 8, 1, 0x0801), image), 148);
        QCOMPARE(at(image, 136), 4u);
        // Format 99 also uses the extension, so a cube flag left at offset 136 would be part of
        // this header.
        QCOMPARE(buildDdsHeader(texture(99, 8, 8, 1), image), 148);
        QCOMPARE(at(image, 136), 0u);
        QCOMPARE(at(image, 112), 0u);
        QCOMPARE(at(image, 108), 0x1000u);
    }

    void cubeMaps_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("mips");
        QTest::addColumn<int>("length");
        QTest::addColumn<uint>("caps");
        QTest::addRow("BC3 10 mips") << 77 << 10 << 128 << 0x401008u;
        // One level still sets the complex bit 0x8 for the six faces, but not the mipmap bit
        // 0x400000.
        QTest::addRow("BC1 one mip") << 71 << 1 << 128 << 0x1008u;
        QTest::addRow("BC7 with extension") << 98 << 4 << 148 << 0x401008u;
    }
    void cubeMaps()
    {
        QFETCH(int, format);
        QFETCH(int, mips);
        QFETCH(int, length);
        QFETCH(uint, caps);
        uint8_t image[148];
        prepareDdsHeader(image);
        QCOMPARE(buildDdsHeader(texture(uint8_t(format), 512, 512, uint8_t(mips), 0x0801), image), length);
        // 0x200 marks a cube map and 0xFC00 sets the bits of all six faces.
        QCOMPARE(at(image, 112), 0xFE00u);
        QCOMPARE(at(image, 108), caps);
        if (length == 148) {
            QCOMPARE(at(image, 136), 4u); // DDS_RESOURCE_MISC_TEXTURECUBE
            // The six faces count as one cube, so the array size stays 1.
            QCOMPARE(at(image, 140), 1u);
        }
    }

    void formatsWithoutSizeHaveNoHeader_data()
    {
        QTest::addColumn<int>("format");
        // Several values sit right beside the described ranges: 66 between 65 and 67, 100 after
        // 99, and 114 and 116 around 115.
        for (int f : {0, 66, 100, 103, 107, 114, 116, 130, 200, 255})
            QTest::addRow("format %d", f) << f;
    }
    void formatsWithoutSizeHaveNoHeader()
    {
        QFETCH(int, format);
        uint8_t image[148];
        prepareDdsHeader(image);
        uint8_t before[148];
        std::memcpy(before, image, sizeof image);
        QCOMPARE(buildDdsHeader(texture(uint8_t(format), 16, 16, 1), image), 0);
        // A refusal must leave the prepared image untouched, so the next entry can use it without
        // preparing it again.
        QVERIFY(std::memcmp(before, image, sizeof image) == 0);
    }

    // Every format with a size gets a header whose pitch or linear size
    // agrees with the format table.
    void everyDescribedFormatBuilds()
    {
        int described = 0;
        // The entry keeps its format in one byte, so 0 to 255 covers every value it can hold.
        for (int f = 0; f < 256; ++f) {
            const DxgiFormatInfo info = dxgiFormatInfo(uint32_t(f));
            uint8_t image[148];
            prepareDdsHeader(image);
            const int n = buildDdsHeader(texture(uint8_t(f), 8, 8, 1), image);
            if (info.kind == DxgiKind::None) {
                QCOMPARE(n, 0);
                continue;
            }
            ++described;
            QVERIFY(n == 128 || n == 148);
            // At 8 x 8 a block format has 2 x 2 blocks, a pair format 4 pairs per row, and the
            // rest 8 pixels per row. With 16-byte blocks that is 64.
            const uint32_t expected = info.kind == DxgiKind::Block  ? 4u * info.size
                                      : info.kind == DxgiKind::Pair ? 4u * info.size
                                                                    : 8u * info.size;
            QCOMPARE(at(image, 20), expected);
            if (n == 148)
                QCOMPARE(at(image, 128), uint32_t(f));
        }
        // 1..65, 67..99 and 115.
        QCOMPARE(described, 65 + 33 + 1);
    }
};

QTEST_GUILESS_MAIN(DdsHeaderTest)
#include "test_ddsheader.moc"

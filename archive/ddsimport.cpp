/*
 * Turns a DDS file held in memory into the record values and piece list of a texture, copying no
 * pixel data: each piece points into the caller's buffer, which must stay alive while the plan is
 * in use. importDdsTexture settles the header length first, because selectFormat and
 * describePixelFormat read fixed offsets without checking them. The chosen format's unit and byte
 * count then drive levelSize, whose sum over the mip chain is compared with the file size before
 * pieces are cut.
 */
#include "ddsimport.h"

#include "ba2format.h"
#include "writeresult.h"

namespace {

constexpr uint32_t kHeaderSize = 128;
constexpr uint32_t kDx10HeaderSize = 148;
constexpr uint32_t kFlagRgb = 0x40;
constexpr uint32_t kFlagLuminance = 0x20000;
constexpr uint32_t kCaps2CubeMap = 0x200;
constexpr uint32_t kMiscTextureCube = 0x4;
constexpr int kCubeFaces = 6;

enum class Unit { Pixel, Block };

struct Format {
    uint8_t dxgi = 0;
    Unit unit = Unit::Pixel;
    uint32_t bytes = 0; // per pixel or per 4x4 block
};

// For a DX10 FourCC this reads the four bytes at offset 128, so the caller must already have
// checked for the longer header. When it returns false, f is unchanged.
bool selectFormat(const uint8_t *b, Format &f)
{
    const uint32_t fourCC = ba2::readU32(b + 84);
    struct Known {
        uint32_t fourCC;
        Format format;
    };
    // The last two rows are matched as plain numbers rather than as four characters.
    static const Known known[] = {
        {ba2::tag("DXT1"), {71, Unit::Block, 8}},
        {ba2::tag("DXT3"), {74, Unit::Block, 16}},
        {ba2::tag("DXT5"), {77, Unit::Block, 16}},
        {ba2::tag("BC4U"), {80, Unit::Block, 8}},
        {ba2::tag("BC5U"), {83, Unit::Block, 16}},
        {ba2::tag("BC5S"), {84, Unit::Block, 16}},
        {36, {11, Unit::Pixel, 8}},
        {113, {10, Unit::Pixel, 8}},
    };
    for (const Known &k : known) {
        if (fourCC == k.fourCC) {
            f = k.format;
            return true;
        }
    }
    if (fourCC == 0) {
        const uint32_t flags = ba2::readU32(b + 80);
        const uint32_t bits = ba2::readU32(b + 88);
        const uint32_t r = ba2::readU32(b + 92);
        const uint32_t g = ba2::readU32(b + 96);
        const uint32_t bl = ba2::readU32(b + 100);
        const uint32_t a = ba2::readU32(b + 104);
        if ((flags & kFlagLuminance) && bits == 8 && r == 0xFF && g == 0 && bl == 0 && a == 0) {
            f = {61, Unit::Pixel, 1};
            return true;
        }
        // The masks apply to a little-endian pixel: red 0xFF is the first byte in memory, giving
        // 28 (R8G8B8A8_UNORM), and red 0xFF0000 is the third, giving 87 (B8G8R8A8_UNORM). The
        // alpha mask must match too, so a 32-bit layout without alpha is refused.
        if ((flags & kFlagRgb) && bits == 32 && g == 0xFF00 && a == 0xFF000000u) {
            if (r == 0xFF && bl == 0xFF0000) {
                f = {28, Unit::Pixel, 4};
                return true;
            }
            if (r == 0xFF0000 && bl == 0xFF) {
                f = {87, Unit::Pixel, 4};
                return true;
            }
        }
        return false;
    }
    if (fourCC == ba2::tag("DX10")) {
        switch (ba2::readU32(b + 128)) {
        case 29:
        case 31:
            f = {uint8_t(ba2::readU32(b + 128)), Unit::Pixel, 4};
            return true;
        case 72:
        case 80:
            f = {uint8_t(ba2::readU32(b + 128)), Unit::Block, 8};
            return true;
        case 78:
        case 84:
        case 95:
        case 98:
        case 99:
            f = {uint8_t(ba2::readU32(b + 128)), Unit::Block, 16};
            return true;
        default:
            return false;
        }
    }
    return false;
}

uint64_t levelSize(const Format &f, uint64_t w, uint64_t h)
{
    if (f.unit == Unit::Pixel)
        return w * h * f.bytes;
    // A partly filled block is stored whole: 5 x 1 pixels at 8 bytes a block take 2 * 1 * 8 = 16
    // bytes. A zero side counts as one block here, whereas the per-pixel branch gives 0.
    const uint64_t bw = w ? (w + 3) / 4 : 1;
    const uint64_t bh = h ? (h + 3) / 4 : 1;
    return bw * bh * f.bytes;
}

uint64_t halve(uint64_t v)
{
    // Stopping at 1 lets the longer side go on shrinking alone: 8 x 2, 4 x 1, 2 x 1, 1 x 1.
    return v > 1 ? v / 2 : v;
}

int refuse(DdsImport &out, int code, const QString &problem)
{
    out.problem = problem;
    return code;
}

// A FourCC as its four characters when they are printable, else its number.
QString fourCCText(uint32_t fourCC)
{
    QString text;
    for (int i = 0; i < 4; ++i) {
        // The first character is in the lowest byte: 0x32545844 reads "DXT2". A number such as 114
        // has zero bytes above the first, so it is shown as a number.
        const char c = char(fourCC >> (8 * i));
        if (c < 0x20 || c > 0x7E)
            return QStringLiteral("FourCC %1").arg(fourCC);
        text += QLatin1Char(c);
    }
    return QStringLiteral("FourCC \"%1\"").arg(text);
}

QString describePixelFormat(const uint8_t *b)
{
    const uint32_t fourCC = ba2::readU32(b + 84);
    if (fourCC == ba2::tag("DX10"))
        return QStringLiteral("DXGI format %1").arg(ba2::readU32(b + 128));
    if (fourCC != 0)
        return fourCCText(fourCC);
    return QStringLiteral("%1-bit layout, flags 0x%2, masks R 0x%3 G 0x%4 B 0x%5 A 0x%6")
        .arg(ba2::readU32(b + 88))
        .arg(ba2::readU32(b + 80), 0, 16)
        .arg(ba2::readU32(b + 92), 0, 16)
        .arg(ba2::readU32(b + 96), 0, 16)
        .arg(ba2::readU32(b + 100), 0, 16)
        .arg(ba2::readU32(b + 104), 0, 16);
}

QString truncatedHeader(uint64_t size, uint32_t headerSize)
{
    return QStringLiteral("truncated: %1 bytes, shorter than its %2-byte header").arg(size).arg(headerSize);
}

} // namespace

int importDdsTexture(const uint8_t *buffer, uint64_t size, DdsImport &out)
{
    out = DdsImport();
    // The order matters: the null and length tests must pass before the four magic bytes are read.
    if (!buffer || size < 4 || ba2::readU32(buffer) != ba2::kDdsMagic)
        return refuse(out, writecode::kDdsFileError,
                      QStringLiteral("not a DDS file (it does not begin with \"DDS \")"));
    if (size < kHeaderSize)
        return refuse(out, writecode::kDdsFileError, truncatedHeader(size, kHeaderSize));
    const bool dx10 = ba2::readU32(buffer + 84) == ba2::tag("DX10");
    // The pixel data begins after the extension when there is one, so this is both the least file
    // size and the offset of the first level.
    const uint32_t dataStart = dx10 ? kDx10HeaderSize : kHeaderSize;
    if (size < dataStart)
        return refuse(out, writecode::kDdsFileError, truncatedHeader(size, dataStart));

    Format format;
    if (!selectFormat(buffer, format))
        return refuse(out, writecode::kDdsFormatError,
                      QStringLiteral("unsupported pixel format: ") + describePixelFormat(buffer));

    const uint32_t height = ba2::readU32(buffer + 12);
    const uint32_t width = ba2::readU32(buffer + 16);
    uint32_t mips = ba2::readU32(buffer + 28);
    if (mips == 0)
        mips = 1;
    // The entry keeps 16-bit dimensions and an 8-bit mip count.
    if (height > 0xFFFF || width > 0xFFFF)
        return refuse(out, writecode::kDdsFileError,
                      QStringLiteral("%1 x %2 pixels: archives hold at most 65535 a side").arg(width).arg(height));
    if (mips > 0xFF)
        return refuse(out, writecode::kDdsFileError,
                      QStringLiteral("%1 mip levels: archives hold at most 255").arg(mips));
    // A cube map can be flagged in either header. Offset 136 exists only in the longer one, hence
    // the dx10 test before that read.
    out.cubeMap = (ba2::readU32(buffer + 112) & kCaps2CubeMap) != 0 ||
                  (dx10 && (ba2::readU32(buffer + 136) & kMiscTextureCube) != 0);

    uint64_t faceSize = 0;
    {
        // The sides are widened to 64 bits so that the products cannot wrap, as 65535 * 65535 * 8
        // would in 32. With 8-byte blocks, 256 x 256 and 9 levels add up to 32768 + 8192 + 2048 +
        // 512 + 128 + 32 + 8 + 8 + 8 = 43704 bytes.
        uint64_t w = width;
        uint64_t h = height;
        for (uint32_t m = 0; m < mips; ++m) {
            faceSize += levelSize(format, w, h);
            w = halve(w);
            h = halve(h);
        }
    }
    const uint64_t total = out.cubeMap ? faceSize * kCubeFaces : faceSize;
    if (total > 0xFFFFFFFFu)
        return refuse(out, writecode::kDdsFileError,
                      QStringLiteral("%1 bytes of pixel data: archives hold less than 4 GiB per texture").arg(total));
    // The subtraction cannot wrap because size was found to be at least dataStart. Bytes beyond
    // the needed total are accepted and ignored.
    if (total > size - dataStart)
        return refuse(out, writecode::kDdsFileError,
                      QStringLiteral("truncated: the header and pixel data need %1 bytes, the file has %2")
                          .arg(dataStart + total)
                          .arg(size));

    out.height = uint16_t(height);
    out.width = uint16_t(width);
    out.mipCount = uint8_t(mips);
    out.dxgiFormat = format.dxgi;

    const uint8_t *data = buffer + dataStart;
    auto setChunk = [&out](int c, const uint8_t *src, uint64_t bytes, uint32_t first, uint32_t last) {
        ChunkPlan &p = out.chunks[c];
        p.source = src;
        p.unpackedSize = uint32_t(bytes);
        p.firstMip = uint16_t(first);
        p.lastMip = uint16_t(last);
    };

    // A cube map keeps all six faces, each with its whole mip chain, in one
    // piece; so does a texture with a single level.
    if (mips == 1 || out.cubeMap) {
        setChunk(0, data, total, 0, mips - 1);
        out.chunkCount = 1;
        return 1;
    }

    int c = 0;
    uint32_t m = 0;
    uint64_t w = width;
    uint64_t h = height;
    uint64_t area = uint64_t(width) * height;
    uint64_t remaining = total;
    for (;;) {
        // The last slot is held back for all the levels that remain. With 2048 x 2048 and 12
        // levels, the areas 4194304, 1048576 and 262144 each reach the limit and take pieces 0 to
        // 2; piece 3 then holds levels 3 to 11.
        if (area >= kSingleMipChunkArea && c < kMaxTextureChunks - 1) {
            const uint64_t bytes = levelSize(format, w, h);
            setChunk(c, data, bytes, m, m);
            data += bytes;
            remaining -= bytes;
            // This ends a chain whose last level got its own piece, such as 2048 x 2048 with 2
            // levels. Going on would describe data past the end.
            if (remaining == 0) {
                out.chunks[c].lastMip = uint16_t(mips - 1);
                break;
            }
            area /= 4;
            w = halve(w);
            h = halve(h);
            ++m;
            ++c;
            continue;
        }
        setChunk(c, data, remaining, m, mips - 1);
        break;
    }
    out.chunkCount = c + 1;
    return 1;
}

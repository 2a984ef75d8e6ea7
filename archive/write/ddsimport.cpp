#include "write/ddsimport.h"

#include "format/ba2format.h"
#include "format/dxgiformats.h"
#include "format/writeresult.h"

#include <algorithm>

namespace {

constexpr uint32_t kHeaderSize = 128;
constexpr uint32_t kDx10HeaderSize = kDdsHeaderReadSize;
constexpr uint32_t kCaps2CubeMap = 0x200;
constexpr uint32_t kMiscTextureCube = 0x4;
constexpr int kCubeFaces = 6;

DdsPixelFormat pixelFormatOf(const uint8_t *b)
{
    DdsPixelFormat pf;
    pf.flags = ba2::readU32(b + 80);
    pf.fourCC = ba2::readU32(b + 84);
    pf.bits = ba2::readU32(b + 88);
    pf.r = ba2::readU32(b + 92);
    pf.g = ba2::readU32(b + 96);
    pf.b = ba2::readU32(b + 100);
    pf.a = ba2::readU32(b + 104);
    return pf;
}

uint64_t halve(uint64_t v)
{
    return v > 1 ? v / 2 : v;
}

WriteCode refuse(DdsImport &out, WriteCode code, const QString &problem)
{
    out.problem = problem;
    return code;
}

// A FourCC as its four characters when they are printable, else its number.
QString fourCCText(uint32_t fourCC)
{
    QString text;
    for (int i = 0; i < 4; ++i) {
        const char c = char(fourCC >> (8 * i));
        if (c < 0x20 || c > 0x7E)
            return QStringLiteral("FourCC %1").arg(fourCC);
        text += QLatin1Char(c);
    }
    return QStringLiteral("FourCC \"%1\"").arg(text);
}

// What a refused pixel format is, in the header's own terms.
QString describeRefusedFormat(const uint8_t *b)
{
    const DdsPixelFormat pf = pixelFormatOf(b);
    if (pf.fourCC == ba2::tag("DX10")) {
        const uint32_t n = ba2::readU32(b + 128);
        const DxgiFormatInfo info = dxgiFormatInfo(n);
        if (!info.name)
            return QStringLiteral("DXGI format %1, which is not a DXGI format").arg(n);
        return QStringLiteral("DXGI format %1 (%2), which has no fixed size per pixel or per 4x4 block")
            .arg(n)
            .arg(QLatin1String(info.name));
    }
    if (pf.fourCC == ba2::tag("DXT2") || pf.fourCC == ba2::tag("DXT4"))
        return fourCCText(pf.fourCC) + QStringLiteral(" (premultiplied alpha, which a texture entry cannot record)");
    if (pf.fourCC != 0)
        return fourCCText(pf.fourCC);
    QString kind = QStringLiteral("layout");
    if (pf.flags & ddspf::kPalette8)
        kind = QStringLiteral("palettised layout");
    else if (pf.flags & ddspf::kYuv)
        kind = QStringLiteral("YUV layout");
    else if (pf.flags & ddspf::kLuminance)
        kind = QStringLiteral("luminance layout");
    else if (pf.flags & ddspf::kRgb)
        kind = QStringLiteral("RGB layout");
    return QStringLiteral("%1-bit %2 (flags 0x%3, masks R 0x%4 G 0x%5 B 0x%6 A 0x%7)")
        .arg(pf.bits)
        .arg(kind)
        .arg(pf.flags, 0, 16)
        .arg(pf.r, 0, 16)
        .arg(pf.g, 0, 16)
        .arg(pf.b, 0, 16)
        .arg(pf.a, 0, 16);
}

QString truncatedHeader(uint64_t size, uint32_t headerSize)
{
    return QStringLiteral("truncated: %1 bytes, shorter than its %2-byte header").arg(size).arg(headerSize);
}

} // namespace

bool DdsImport::samePlan(const DdsImport &o) const
{
    if (height != o.height || width != o.width || mipCount != o.mipCount || dxgiFormat != o.dxgiFormat ||
        cubeMap != o.cubeMap || chunkCount != o.chunkCount || dataStart != o.dataStart || dataSize != o.dataSize)
        return false;
    for (int c = 0; c < chunkCount; ++c) {
        const ChunkPlan &a = chunks[c];
        const ChunkPlan &b = o.chunks[c];
        if (a.unpackedSize != b.unpackedSize || a.firstMip != b.firstMip || a.lastMip != b.lastMip)
            return false;
    }
    return true;
}

WriteCode importDdsTexture(const uint8_t *buffer, uint64_t size, DdsImport &out)
{
    const WriteCode r = planDdsTexture(buffer, size, size, out);
    if (r != WriteCode::Complete)
        return r;
    const uint8_t *data = buffer + out.dataStart;
    for (int c = 0; c < out.chunkCount; ++c) {
        out.chunks[c].source = data;
        data += out.chunks[c].unpackedSize;
    }
    return WriteCode::Complete;
}

namespace {

// The header's own checks: the magic, and room for the header the FourCC
// asks for. Returns Complete and sets out.dataStart, or the refusal.
WriteCode checkHeader(const uint8_t *header, uint64_t headerBytes, uint64_t size, DdsImport &out)
{
    const bool tooShort = !header || size < 4;
    if (!tooShort && headerBytes < std::min<uint64_t>(size, kDdsHeaderReadSize))
        return refuse(out, WriteCode::DdsFileError, QStringLiteral("the header could not be read"));
    if (tooShort || ba2::readU32(header) != ba2::kDdsMagic)
        return refuse(out, WriteCode::DdsFileError,
                      QStringLiteral("not a DDS file (it does not begin with \"DDS \")"));
    if (size < kHeaderSize)
        return refuse(out, WriteCode::DdsFileError, truncatedHeader(size, kHeaderSize));
    const bool dx10 = ba2::readU32(header + 84) == ba2::tag("DX10");
    out.dataStart = dx10 ? kDx10HeaderSize : kHeaderSize;
    if (size < out.dataStart)
        return refuse(out, WriteCode::DdsFileError, truncatedHeader(size, uint32_t(out.dataStart)));
    return WriteCode::Complete;
}

// The DXGI format the entry stores: named by a DX10 extension, otherwise
// spelled as a FourCC or as bit masks. The entry holds it in one byte.
WriteCode selectFormat(const uint8_t *header, DdsImport &out, DxgiFormatInfo &format)
{
    const bool dx10 = out.dataStart == kDx10HeaderSize;
    const uint32_t named = dx10 ? ba2::readU32(header + 128) : 0;
    const int dxgi = !dx10 ? dxgiFormatOfLegacy(pixelFormatOf(header)) : named <= 0xFF ? int(named) : -1;
    format = dxgi < 0 ? DxgiFormatInfo() : dxgiFormatInfo(uint32_t(dxgi));
    if (format.kind == DxgiKind::None)
        return refuse(out, WriteCode::DdsFormatError,
                      QStringLiteral("unsupported pixel format: ") + describeRefusedFormat(header));
    out.dxgiFormat = uint8_t(dxgi);
    out.cubeMap = (ba2::readU32(header + 112) & kCaps2CubeMap) != 0 ||
                  (dx10 && (ba2::readU32(header + 136) & kMiscTextureCube) != 0);
    return WriteCode::Complete;
}

// Dimensions and mip count, within what an entry holds (16-bit sides, an
// 8-bit mip count; a count of 0 means one level), and the size of the mip
// chain (of all six faces for a cube map), which the file must hold.
WriteCode readSizes(const uint8_t *header, uint64_t size, const DxgiFormatInfo &format, DdsImport &out)
{
    const uint32_t height = ba2::readU32(header + 12);
    const uint32_t width = ba2::readU32(header + 16);
    const uint32_t mips = std::max<uint32_t>(ba2::readU32(header + 28), 1);
    if (height > 0xFFFF || width > 0xFFFF)
        return refuse(out, WriteCode::DdsFileError,
                      QStringLiteral("%1 x %2 pixels: archives hold at most 65535 a side").arg(width).arg(height));
    if (mips > 0xFF)
        return refuse(out, WriteCode::DdsFileError,
                      QStringLiteral("%1 mip levels: archives hold at most 255").arg(mips));
    uint64_t faceSize = 0;
    for (uint64_t m = 0, w = width, h = height; m < mips; ++m, w = halve(w), h = halve(h))
        faceSize += dxgiLevelSize(format, w, h);
    const uint64_t total = out.cubeMap ? faceSize * kCubeFaces : faceSize;
    if (total > 0xFFFFFFFFu)
        return refuse(out, WriteCode::DdsFileError,
                      QStringLiteral("%1 bytes of pixel data: archives hold less than 4 GiB per texture").arg(total));
    if (total > size - out.dataStart)
        return refuse(out, WriteCode::DdsFileError,
                      QStringLiteral("truncated: the header and pixel data need %1 bytes, the file has %2")
                          .arg(out.dataStart + total)
                          .arg(size));
    out.height = uint16_t(height);
    out.width = uint16_t(width);
    out.mipCount = uint8_t(mips);
    out.dataSize = total;
    out.trailingBytes = size - out.dataStart - total;
    return WriteCode::Complete;
}

// The chunk plan: while a level's area is at least kSingleMipChunkArea
// pixels it gets a chunk of its own, up to kMaxTextureChunks - 1 of them;
// the last chunk takes every remaining level. A cube map keeps all six
// faces with their whole mip chains in one chunk; so does a single level.
void planChunks(const DxgiFormatInfo &format, DdsImport &out)
{
    const uint32_t lastMip = uint32_t(out.mipCount) - 1;
    auto setChunk = [&out](int c, uint64_t bytes, uint32_t first, uint32_t last) {
        ChunkPlan &p = out.chunks[c];
        p.unpackedSize = uint32_t(bytes);
        p.firstMip = uint16_t(first);
        p.lastMip = uint16_t(last);
    };
    if (out.mipCount == 1 || out.cubeMap) {
        setChunk(0, out.dataSize, 0, lastMip);
        out.chunkCount = 1;
        return;
    }
    int c = 0;
    uint32_t m = 0;
    uint64_t w = out.width;
    uint64_t h = out.height;
    uint64_t area = w * h;
    uint64_t remaining = out.dataSize;
    while (area >= kSingleMipChunkArea && c < kMaxTextureChunks - 1) {
        const uint64_t bytes = dxgiLevelSize(format, w, h);
        setChunk(c, bytes, m, m);
        remaining -= bytes;
        if (remaining == 0) {
            out.chunks[c].lastMip = uint16_t(lastMip);
            out.chunkCount = c + 1;
            return;
        }
        area /= 4;
        w = halve(w);
        h = halve(h);
        ++m;
        ++c;
    }
    setChunk(c, remaining, m, lastMip);
    out.chunkCount = c + 1;
}

} // namespace

WriteCode planDdsTexture(const uint8_t *header, uint64_t headerBytes, uint64_t fileSize, DdsImport &out)
{
    out = DdsImport();
    DxgiFormatInfo format;
    WriteCode r = checkHeader(header, headerBytes, fileSize, out);
    if (r == WriteCode::Complete)
        r = selectFormat(header, out, format);
    if (r == WriteCode::Complete)
        r = readSizes(header, fileSize, format, out);
    if (r != WriteCode::Complete) {
        // A refusal leaves nothing of a half-made plan, only its reason.
        const QString problem = out.problem;
        out = DdsImport();
        out.problem = problem;
        return r;
    }
    planChunks(format, out);
    return WriteCode::Complete;
}

#include "ddsheader.h"
#include "ba2format.h"
#include "dxgiformats.h"

namespace {

// The formats with a header of their own (FourCC code or bit masks); every
// other format that dxgiFormatInfo() knows gets the DX10 extension.
struct LegacyRow {
    uint8_t format;
    uint32_t pfFlags;
    uint32_t fourCC;
    uint32_t bits;
    uint32_t r, g, b, a;
};

constexpr uint32_t kPfFourCC = 0x4;
constexpr uint32_t kPfRgb = 0x40;
constexpr uint32_t kPfRgba = 0x41;
constexpr uint32_t kPfLuminance = 0x20000;

const LegacyRow kLegacy[] = {
    {10, kPfFourCC, 113, 0, 0, 0, 0, 0},
    {11, kPfFourCC, 36, 0, 0, 0, 0, 0},
    {28, kPfRgba, 0, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
    {61, kPfLuminance, 0, 8, 0x000000FF, 0, 0, 0},
    {63, kPfRgb, 0, 8, 0x000000FF, 0, 0, 0},
    {71, kPfFourCC, ba2::tag("DXT1"), 0, 0, 0, 0, 0},
    {74, kPfFourCC, ba2::tag("DXT3"), 0, 0, 0, 0, 0},
    {77, kPfFourCC, ba2::tag("DXT5"), 0, 0, 0, 0, 0},
    {80, kPfFourCC, ba2::tag("BC4U"), 0, 0, 0, 0, 0},
    {83, kPfFourCC, ba2::tag("BC5U"), 0, 0, 0, 0, 0},
    {84, kPfFourCC, ba2::tag("BC5S"), 0, 0, 0, 0, 0},
    {87, kPfRgba, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
};

constexpr uint32_t kFlagsPitch = 0x2100F; // caps, height, width, pitch, pixel format, mip count
constexpr uint32_t kFlagsBlock = 0xA1007; // caps, height, width, pixel format, mip count, linear size
constexpr uint32_t kFlagMipCount = 0x20000;
constexpr uint32_t kCapsTexture = 0x1000;
constexpr uint32_t kCapsMipmapped = 0x401008; // complex, texture, mip-map
constexpr uint32_t kCapsComplex = 0x8;
constexpr uint32_t kCaps2CubeAllFaces = 0xFE00;
constexpr uint32_t kMiscTextureCube = 0x4;

} // namespace

void prepareDdsHeader(uint8_t image[kDdsHeaderDx10Size])
{
    for (int i = 0; i < kDdsHeaderDx10Size; ++i)
        image[i] = 0;
    ba2::writeU32(image, ba2::kDdsMagic);
    ba2::writeU32(image + 4, 124);
    ba2::writeU32(image + 76, 32);
}

int buildDdsHeader(const Ba2FileEntry &entry, uint8_t image[kDdsHeaderDx10Size])
{
    const DxgiFormatInfo info = dxgiFormatInfo(entry.dxgiFormat);
    if (info.kind == DxgiKind::None)
        return 0;
    const LegacyRow *legacy = nullptr;
    for (const LegacyRow &r : kLegacy) {
        if (r.format == entry.dxgiFormat)
            legacy = &r;
    }

    const bool block = info.kind == DxgiKind::Block;
    uint32_t flags = block ? kFlagsBlock : kFlagsPitch;
    if (entry.mipCount == 0)
        flags &= ~kFlagMipCount;
    ba2::writeU32(image + 8, flags);
    ba2::writeU32(image + 12, entry.height);
    ba2::writeU32(image + 16, entry.width);

    uint64_t pitchOrSize = 0;
    if (block)
        pitchOrSize = uint64_t((entry.width + 3u) / 4u) * ((entry.height + 3u) / 4u) * info.size;
    else if (info.kind == DxgiKind::Pair)
        pitchOrSize = uint64_t((entry.width + 1u) / 2u) * info.size;
    else
        pitchOrSize = uint64_t(entry.width) * info.size;
    // A top level of 4 GiB or more does not fit the 32-bit field; readers
    // compute sizes from the dimensions, so the largest value stands in.
    ba2::writeU32(image + 20, pitchOrSize > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(pitchOrSize));
    ba2::writeU32(image + 24, 1);
    ba2::writeU32(image + 28, entry.mipCount);

    ba2::writeU32(image + 80, legacy ? legacy->pfFlags : kPfFourCC);
    ba2::writeU32(image + 84, legacy ? legacy->fourCC : ba2::tag("DX10"));
    ba2::writeU32(image + 88, legacy ? legacy->bits : 0);
    ba2::writeU32(image + 92, legacy ? legacy->r : 0);
    ba2::writeU32(image + 96, legacy ? legacy->g : 0);
    ba2::writeU32(image + 100, legacy ? legacy->b : 0);
    ba2::writeU32(image + 104, legacy ? legacy->a : 0);

    // A cube map holds all six faces; DDS readers require the complex bit
    // beside the cube-map bits.
    const bool cube = (entry.textureFlags & ba2::kTextureFlagCubeMap) != 0;
    uint32_t caps = entry.mipCount <= 1 ? kCapsTexture : kCapsMipmapped;
    if (cube)
        caps |= kCapsComplex;
    ba2::writeU32(image + 108, caps);
    ba2::writeU32(image + 112, cube ? kCaps2CubeAllFaces : 0);

    if (legacy)
        return kDdsHeaderSize;
    ba2::writeU32(image + 128, entry.dxgiFormat);
    ba2::writeU32(image + 132, 3); // two-dimensional texture
    ba2::writeU32(image + 136, cube ? kMiscTextureCube : 0);
    ba2::writeU32(image + 140, 1);
    ba2::writeU32(image + 144, 0);
    return kDdsHeaderDx10Size;
}

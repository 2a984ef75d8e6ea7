#include "format/ddsheader.h"
#include "format/ba2format.h"
#include "format/dxgiformats.h"

namespace {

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
    const DdsPixelFormat *legacy = info.legacyHeader;

    uint32_t flags = info.kind == DxgiKind::Block ? kFlagsBlock : kFlagsPitch;
    if (entry.mipCount == 0)
        flags &= ~kFlagMipCount;
    ba2::writeU32(image + 8, flags);
    ba2::writeU32(image + 12, entry.height);
    ba2::writeU32(image + 16, entry.width);

    // A top level of 4 GiB or more does not fit the 32-bit field; readers
    // compute sizes from the dimensions, so the largest value stands in.
    const uint64_t pitchOrSize = dxgiPitchOrLinearSize(info, entry.width, entry.height);
    ba2::writeU32(image + 20, pitchOrSize > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(pitchOrSize));
    ba2::writeU32(image + 24, 1);
    ba2::writeU32(image + 28, entry.mipCount);

    ba2::writeU32(image + 80, legacy ? legacy->flags : ddspf::kFourCC);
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

// The texture-format facts in one place: for every DXGI format a texture
// entry may name, how many bytes a pixel, a 4 x 4 block or a 2 x 1 pixel
// pair takes, its name, and the DDS pixel formats without the DX10
// extension that stand for it (the one extraction writes, and the other
// spellings that texture tools write and the import reads). Formats
// without a fixed size (0, the planar and palettised video formats,
// R1_UNORM) and numbers with no DXGI meaning have kind None.
#pragma once

#include <cstdint>

enum class DxgiKind : uint8_t {
    None, // cannot be described by a size per pixel or per block
    Pitch, // `size` bytes per pixel
    Block, // `size` bytes per 4 x 4 block (BC1..BC7)
    Pair, // `size` bytes per 2 x 1 pixel pair (R8G8_B8G8, G8R8_G8B8)
};

// The pixel format fields of a DDS header (ddspf).
struct DdsPixelFormat {
    uint32_t flags = 0;
    uint32_t fourCC = 0;
    uint32_t bits = 0;
    uint32_t r = 0, g = 0, b = 0, a = 0;
};

namespace ddspf {
constexpr uint32_t kAlpha = 0x2; // alpha only
constexpr uint32_t kFourCC = 0x4;
constexpr uint32_t kPalette8 = 0x20;
constexpr uint32_t kRgb = 0x40;
constexpr uint32_t kRgba = 0x41;
constexpr uint32_t kYuv = 0x200;
constexpr uint32_t kLuminance = 0x20000;
constexpr uint32_t kBumpDuDv = 0x80000;
} // namespace ddspf

struct DxgiFormatInfo {
    DxgiKind kind = DxgiKind::None;
    uint8_t size = 0;
    const char *name = nullptr; // the DXGI name without its DXGI_FORMAT_ prefix; null: no DXGI format
    // The header without extension that extraction writes for the format;
    // null: the format gets the DX10 extension.
    const DdsPixelFormat *legacyHeader = nullptr;
};

DxgiFormatInfo dxgiFormatInfo(uint32_t dxgiFormat);

// Bytes of one mip level of w x h pixels: pixels x size, pairs per row x
// rows x size, or max(1, blocks across) x max(1, blocks down) x size.
uint64_t dxgiLevelSize(const DxgiFormatInfo &info, uint64_t w, uint64_t h);

// The DDS header's dwPitchOrLinearSize for a top level of width x height:
// the row pitch, or for block formats the level's size in whole blocks.
uint64_t dxgiPitchOrLinearSize(const DxgiFormatInfo &info, uint32_t width, uint32_t height);

// The DXGI format a pixel format without the DX10 extension stands for, or
// -1. A non-zero FourCC decides alone, whatever the flags say; with FourCC
// 0 the bit count and the four masks must match a layout exactly, and the
// flags must have the layout's kind (luminance, RGB, alpha or bump map),
// luminance layouts being tried first.
int dxgiFormatOfLegacy(const DdsPixelFormat &pf);

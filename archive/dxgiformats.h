// Storage facts of the DXGI formats a texture entry may name: how many bytes
// a pixel, a 4 x 4 block or a 2 x 1 pixel pair takes. Formats without a
// fixed size (0, the planar and palettised video formats, R1_UNORM) and
// numbers with no DXGI meaning have kind None.
#pragma once

#include <cstdint>

enum class DxgiKind : uint8_t {
    None, // cannot be described by a size per pixel or per block
    Pitch, // `size` bytes per pixel
    Block, // `size` bytes per 4 x 4 block (BC1..BC7)
    Pair, // `size` bytes per 2 x 1 pixel pair (R8G8_B8G8, G8R8_G8B8)
};

struct DxgiFormatInfo {
    DxgiKind kind = DxgiKind::None;
    uint8_t size = 0;
    const char *name = nullptr; // the DXGI name without its DXGI_FORMAT_ prefix
};

DxgiFormatInfo dxgiFormatInfo(uint32_t dxgiFormat);

/*
 * Maps a DXGI format number to its storage kind, byte size and name by searching one constant
 * table. It keeps no changing state, and the names it returns are string literals, so they remain
 * valid for the whole run.
 */
#include "dxgiformats.h"

namespace {

// The unit of size depends on kind: 8 means 8 bytes per pixel in a Pitch row but 8 bytes per 4 x 4
// block in a Block row. The largest size is 16, so a byte is enough.
struct Row {
    uint8_t format;
    DxgiKind kind;
    uint8_t size;
    const char *name;
};

// These short names keep the table rows narrow; the two Pair rows spell their kind out.
constexpr DxgiKind P = DxgiKind::Pitch;
constexpr DxgiKind B = DxgiKind::Block;

// Every DXGI format up to B4G4R4A4_UNORM (115) that has a fixed size.
const Row kRows[] = {
    {1, P, 16, "R32G32B32A32_TYPELESS"},
    {2, P, 16, "R32G32B32A32_FLOAT"},
    {3, P, 16, "R32G32B32A32_UINT"},
    {4, P, 16, "R32G32B32A32_SINT"},
    {5, P, 12, "R32G32B32_TYPELESS"},
    {6, P, 12, "R32G32B32_FLOAT"},
    {7, P, 12, "R32G32B32_UINT"},
    {8, P, 12, "R32G32B32_SINT"},
    {9, P, 8, "R16G16B16A16_TYPELESS"},
    {10, P, 8, "R16G16B16A16_FLOAT"},
    {11, P, 8, "R16G16B16A16_UNORM"},
    {12, P, 8, "R16G16B16A16_UINT"},
    {13, P, 8, "R16G16B16A16_SNORM"},
    {14, P, 8, "R16G16B16A16_SINT"},
    {15, P, 8, "R32G32_TYPELESS"},
    {16, P, 8, "R32G32_FLOAT"},
    {17, P, 8, "R32G32_UINT"},
    {18, P, 8, "R32G32_SINT"},
    {19, P, 8, "R32G8X24_TYPELESS"},
    {20, P, 8, "D32_FLOAT_S8X24_UINT"},
    {21, P, 8, "R32_FLOAT_X8X24_TYPELESS"},
    {22, P, 8, "X32_TYPELESS_G8X24_UINT"},
    {23, P, 4, "R10G10B10A2_TYPELESS"},
    {24, P, 4, "R10G10B10A2_UNORM"},
    {25, P, 4, "R10G10B10A2_UINT"},
    {26, P, 4, "R11G11B10_FLOAT"},
    {27, P, 4, "R8G8B8A8_TYPELESS"},
    {28, P, 4, "R8G8B8A8_UNORM"},
    {29, P, 4, "R8G8B8A8_UNORM_SRGB"},
    {30, P, 4, "R8G8B8A8_UINT"},
    {31, P, 4, "R8G8B8A8_SNORM"},
    {32, P, 4, "R8G8B8A8_SINT"},
    {33, P, 4, "R16G16_TYPELESS"},
    {34, P, 4, "R16G16_FLOAT"},
    {35, P, 4, "R16G16_UNORM"},
    {36, P, 4, "R16G16_UINT"},
    {37, P, 4, "R16G16_SNORM"},
    {38, P, 4, "R16G16_SINT"},
    {39, P, 4, "R32_TYPELESS"},
    {40, P, 4, "D32_FLOAT"},
    {41, P, 4, "R32_FLOAT"},
    {42, P, 4, "R32_UINT"},
    {43, P, 4, "R32_SINT"},
    {44, P, 4, "R24G8_TYPELESS"},
    {45, P, 4, "D24_UNORM_S8_UINT"},
    {46, P, 4, "R24_UNORM_X8_TYPELESS"},
    {47, P, 4, "X24_TYPELESS_G8_UINT"},
    {48, P, 2, "R8G8_TYPELESS"},
    {49, P, 2, "R8G8_UNORM"},
    {50, P, 2, "R8G8_UINT"},
    {51, P, 2, "R8G8_SNORM"},
    {52, P, 2, "R8G8_SINT"},
    {53, P, 2, "R16_TYPELESS"},
    {54, P, 2, "R16_FLOAT"},
    {55, P, 2, "D16_UNORM"},
    {56, P, 2, "R16_UNORM"},
    {57, P, 2, "R16_UINT"},
    {58, P, 2, "R16_SNORM"},
    {59, P, 2, "R16_SINT"},
    {60, P, 1, "R8_TYPELESS"},
    {61, P, 1, "R8_UNORM"},
    {62, P, 1, "R8_UINT"},
    {63, P, 1, "R8_SNORM"},
    {64, P, 1, "R8_SINT"},
    {65, P, 1, "A8_UNORM"},
    // 66 R1_UNORM packs eight pixels in a byte: no whole-byte size.
    {67, P, 4, "R9G9B9E5_SHAREDEXP"},
    {68, DxgiKind::Pair, 4, "R8G8_B8G8_UNORM"},
    {69, DxgiKind::Pair, 4, "G8R8_G8B8_UNORM"},
    {70, B, 8, "BC1_TYPELESS"},
    {71, B, 8, "BC1_UNORM"},
    {72, B, 8, "BC1_UNORM_SRGB"},
    {73, B, 16, "BC2_TYPELESS"},
    {74, B, 16, "BC2_UNORM"},
    {75, B, 16, "BC2_UNORM_SRGB"},
    {76, B, 16, "BC3_TYPELESS"},
    {77, B, 16, "BC3_UNORM"},
    {78, B, 16, "BC3_UNORM_SRGB"},
    {79, B, 8, "BC4_TYPELESS"},
    {80, B, 8, "BC4_UNORM"},
    {81, B, 8, "BC4_SNORM"},
    {82, B, 16, "BC5_TYPELESS"},
    {83, B, 16, "BC5_UNORM"},
    {84, B, 16, "BC5_SNORM"},
    {85, P, 2, "B5G6R5_UNORM"},
    {86, P, 2, "B5G5R5A1_UNORM"},
    {87, P, 4, "B8G8R8A8_UNORM"},
    {88, P, 4, "B8G8R8X8_UNORM"},
    {89, P, 4, "R10G10B10_XR_BIAS_A2_UNORM"},
    {90, P, 4, "B8G8R8A8_TYPELESS"},
    {91, P, 4, "B8G8R8A8_UNORM_SRGB"},
    {92, P, 4, "B8G8R8X8_TYPELESS"},
    {93, P, 4, "B8G8R8X8_UNORM_SRGB"},
    {94, B, 16, "BC6H_TYPELESS"},
    {95, B, 16, "BC6H_UF16"},
    {96, B, 16, "BC6H_SF16"},
    {97, B, 16, "BC7_TYPELESS"},
    {98, B, 16, "BC7_UNORM"},
    {99, B, 16, "BC7_UNORM_SRGB"},
    // 100..114 are video and palettised formats (planar or subsampled).
    {115, P, 2, "B4G4R4A4_UNORM"},
};

} // namespace

// For 71 the answer is Block, 8 and "BC1_UNORM", so a 256 x 256 level takes 64 * 64 * 8 = 32768
// bytes. For 68 it is Pair and 4, which averages 2 bytes a pixel.
DxgiFormatInfo dxgiFormatInfo(uint32_t dxgiFormat)
{
    // Each number occurs once, so the first match is the answer and the row order does not affect
    // it.
    for (const Row &r : kRows) {
        // The row's byte is widened for the comparison, not the argument narrowed, so 327 does not
        // pass for 71.
        if (r.format == dxgiFormat)
            return {r.kind, r.size, r.name};
    }
    // Numbers in the table's gaps (0, 66 and 100 to 114) and those above 115 end here with kind
    // None, size 0 and a null name. A caller has to test kind before it computes with size or
    // prints name.
    return {};
}

/*
 * Answers questions about texture formats from two constant tables. kRows gives a DXGI number its
 * kind, size and name. kLegacy is used in both directions: from number to header through the row
 * marked written, and from header to number through the first row that matches. Callers get a
 * DxgiFormatInfo from dxgiFormatInfo and pass it to the two size functions, which look only at its
 * kind and size and so need no further lookup.
 */
#include "format/dxgiformats.h"

#include "format/ba2format.h"

namespace {

// One DXGI format. What size counts depends on kind: bytes per pixel, per block or per pixel pair,
// and 0 for kind None.
struct Row {
    uint32_t format;
    DxgiKind kind;
    uint8_t size;
    const char *name;
};

constexpr DxgiKind N = DxgiKind::None;
constexpr DxgiKind P = DxgiKind::Pitch;
constexpr DxgiKind B = DxgiKind::Block;

// Every DXGI format up to B4G4R4A4_UNORM (115) and the three after it.
const Row kRows[] = {
    {0, N, 0, "UNKNOWN"},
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
    {66, N, 0, "R1_UNORM"}, // eight pixels in a byte: no whole-byte size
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
    // Video and palettised formats: planar, subsampled or indexed.
    {100, N, 0, "AYUV"},
    {101, N, 0, "Y410"},
    {102, N, 0, "Y416"},
    {103, N, 0, "NV12"},
    {104, N, 0, "P010"},
    {105, N, 0, "P016"},
    {106, N, 0, "420_OPAQUE"},
    {107, N, 0, "YUY2"},
    {108, N, 0, "Y210"},
    {109, N, 0, "Y216"},
    {110, N, 0, "NV11"},
    {111, N, 0, "AI44"},
    {112, N, 0, "IA44"},
    {113, N, 0, "P8"},
    {114, N, 0, "A8P8"},
    {115, P, 2, "B4G4R4A4_UNORM"},
    {130, N, 0, "P208"},
    {131, N, 0, "V208"},
    {132, N, 0, "V408"},
};

// A DDS pixel format without the DX10 extension that stands for a DXGI
// format. `written`: the one extraction writes for the format (at most one
// per format; the others get the DX10 extension). The rest are the
// spellings texture tools write: the import reads them all. With FourCC 0
// the flags name the layout's kind; a file must have that bit set. Mask
// layouts are listed luminance first, the order in which they are tried.
struct Legacy {
    uint32_t format;
    // Must be true for at most one row of a format: dxgiFormatInfo does not stop at the first such
    // row, so a second one would replace it.
    bool written;
    DdsPixelFormat pf;
};

using namespace ddspf;

constexpr uint32_t fourCC(const char (&s)[5])
{
    return ba2::tag(s);
}

// Row order matters to dxgiFormatOfLegacy, which takes the first match. The 8-bit rows for 61 and
// 63 have the same masks and differ only in their flags; a file that sets both the luminance and
// the RGB bit is read as 61 because that row comes first.
const Legacy kLegacy[] = {
    // FourCC codes.
    {71, true, {kFourCC, fourCC("DXT1")}},
    {74, true, {kFourCC, fourCC("DXT3")}},
    {77, true, {kFourCC, fourCC("DXT5")}},
    {80, true, {kFourCC, fourCC("BC4U")}},
    {80, false, {kFourCC, fourCC("ATI1")}},
    {81, false, {kFourCC, fourCC("BC4S")}},
    {83, true, {kFourCC, fourCC("BC5U")}},
    {83, false, {kFourCC, fourCC("ATI2")}},
    {84, true, {kFourCC, fourCC("BC5S")}},
    {68, false, {kFourCC, fourCC("RGBG")}},
    {69, false, {kFourCC, fourCC("GRGB")}},
    // Direct3D 9 format numbers as FourCC values.
    {11, true, {kFourCC, 36}}, // A16B16G16R16
    {13, false, {kFourCC, 110}}, // Q16W16V16U16
    {54, false, {kFourCC, 111}}, // R16F
    {34, false, {kFourCC, 112}}, // G16R16F
    {10, true, {kFourCC, 113}}, // A16B16G16R16F
    {41, false, {kFourCC, 114}}, // R32F
    {16, false, {kFourCC, 115}}, // G32R32F
    {2, false, {kFourCC, 116}}, // A32B32G32R32F
    // Luminance layouts.
    {61, true, {kLuminance, 0, 8, 0xFF, 0, 0, 0}},
    {56, false, {kLuminance, 0, 16, 0xFFFF, 0, 0, 0}},
    {49, false, {kLuminance | 0x1, 0, 16, 0xFF, 0, 0, 0xFF00}},
    // RGB layouts.
    {28, true, {kRgba, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
    {87, true, {kRgba, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {63, true, {kRgb, 0, 8, 0xFF, 0, 0, 0}},
    {88, false, {kRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0}},
    {24, false, {kRgba, 0, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000}},
    {35, false, {kRgb, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0}},
    {41, false, {kRgb, 0, 32, 0xFFFFFFFF, 0, 0, 0}},
    {85, false, {kRgb, 0, 16, 0xF800, 0x7E0, 0x1F, 0}},
    {86, false, {kRgba, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000}},
    {115, false, {kRgba, 0, 16, 0xF00, 0xF0, 0xF, 0xF000}},
    // Alpha only.
    {65, false, {kAlpha, 0, 8, 0, 0, 0, 0xFF}},
    // Signed bump-map layouts.
    {51, false, {kBumpDuDv, 0, 16, 0xFF, 0xFF00, 0, 0}},
    {31, false, {kBumpDuDv, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
    {37, false, {kBumpDuDv, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0}},
};

// The bits that tell layout kinds apart. Bit 0x1, which kRgba and the row for format 49 also
// carry, is left out, so it can neither make nor prevent a match: an RGB row accepts flags 0x40
// and 0x41 alike, and the alpha mask has to tell the layouts apart.
constexpr uint32_t kLayoutKinds = kRgb | kLuminance | kAlpha | kBumpDuDv;

} // namespace

// Searches by number instead of indexing, since the table jumps from 115 to 130. A format of kind
// None still comes back with its name, while a number without a row gives a null name; that is how
// a caller can tell the two apart.
DxgiFormatInfo dxgiFormatInfo(uint32_t dxgiFormat)
{
    for (const Row &r : kRows) {
        if (r.format != dxgiFormat)
            continue;
        DxgiFormatInfo info{r.kind, r.size, r.name, nullptr};
        if (r.kind == DxgiKind::None)
            return info;
        for (const Legacy &l : kLegacy) {
            // The pointer refers to the static table, so it stays valid however long the caller
            // keeps it. Rows that are not marked written serve only the reverse lookup; format 41,
            // for example, has two rows here and still ends up with a null legacyHeader.
            if (l.format == dxgiFormat && l.written)
                info.legacyHeader = &l.pf;
        }
        return info;
    }
    return {};
}

uint64_t dxgiLevelSize(const DxgiFormatInfo &info, uint64_t w, uint64_t h)
{
    switch (info.kind) {
    case DxgiKind::Pitch:
        return w * h * info.size;
    case DxgiKind::Pair:
        // An odd last pixel takes a whole pair: 5 x 2 pixels make 3 pairs in each of 2 rows, 24
        // bytes at 4 bytes a pair.
        return (w + 1) / 2 * h * info.size;
    case DxgiKind::Block: {
        // Partial blocks count as whole ones, so a 5 x 5 level of BC1 has 2 x 2 blocks of 8 bytes,
        // 32 in all. A dimension of 0 counts as one block, whereas the other kinds give 0 bytes
        // for it.
        const uint64_t across = w ? (w + 3) / 4 : 1;
        const uint64_t down = h ? (h + 3) / 4 : 1;
        return across * down * info.size;
    }
    case DxgiKind::None:
        break;
    }
    return 0;
}

// Only block formats use the height. At a width of 256 a 4-byte pixel format gives a pitch of
// 1024, and BC1 at 256 x 256 gives 64 x 64 x 8 = 32768. The dimensions are widened to 64 bits
// before the rounding is added, because a width near the 32-bit limit would otherwise wrap to a
// small number.
uint64_t dxgiPitchOrLinearSize(const DxgiFormatInfo &info, uint32_t width, uint32_t height)
{
    switch (info.kind) {
    case DxgiKind::Pitch:
        return uint64_t(width) * info.size;
    case DxgiKind::Pair:
        return (uint64_t(width) + 1) / 2 * info.size;
    case DxgiKind::Block:
        return (uint64_t(width) + 3) / 4 * ((uint64_t(height) + 3) / 4) * info.size;
    case DxgiKind::None:
        break;
    }
    return 0;
}

int dxgiFormatOfLegacy(const DdsPixelFormat &pf)
{
    for (const Legacy &l : kLegacy) {
        const DdsPixelFormat &k = l.pf;
        // With a FourCC set, neither masks nor flags are compared, and a code that no row has runs
        // through to -1 without trying the mask layouts.
        if (pf.fourCC != 0) {
            if (k.fourCC == pf.fourCC)
                return int(l.format);
            continue;
        }
        // Rows with a FourCC have no masks to compare. For the rest, one kind bit shared by file
        // and row is enough.
        if (k.fourCC != 0 || !(pf.flags & k.flags & kLayoutKinds))
            continue;
        // The alpha mask counts too: 32 bits with masks FF0000, FF00 and FF are format 87 when
        // alpha is FF000000, but 88 when it is 0.
        if (pf.bits == k.bits && pf.r == k.r && pf.g == k.g && pf.b == k.b && pf.a == k.a)
            return int(l.format);
    }
    return -1;
}

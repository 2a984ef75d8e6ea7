/*
 * Looks up how a texture with a given DXGI format number is uploaded to OpenGL. Each table row
 * pairs the number with a description built by plain() or block(), which srgb() or snorm() may
 * wrap to set a flag, and glTextureFormat() copies out the matching one. The driver is not asked
 * here: version and extension needs are only recorded, for the caller to check.
 */
#include "glformats.h"

namespace {

struct Row {
    uint32_t dxgi;
    GlTextureFormat gl;
};

// The descriptions hold bare pointers to these names; copies stay valid because the arrays live as
// long as the program.
const char kS3tc[] = "GL_EXT_texture_compression_s3tc";
const char kSrgb[] = "GL_EXT_texture_sRGB";
const char kRgtc[] = "GL_ARB_texture_compression_rgtc";
const char kBptc[] = "GL_ARB_texture_compression_bptc";
const char kFloat[] = "GL_ARB_texture_float";
const char kRg[] = "GL_ARB_texture_rg";
const char kSnorm[] = "GL_EXT_texture_snorm";

// Describes an uncompressed format. Without the last arguments it asks for OpenGL 1.1 and no
// extension; a later version can be given with the extension that may stand in for it.
GlTextureFormat plain(GLenum internal, GLenum format, GLenum type, int components, int major = 1, int minor = 1,
                      const char *orExtension = nullptr)
{
    GlTextureFormat f;
    f.internalFormat = internal;
    f.format = format;
    f.type = type;
    f.components = components;
    f.major = major;
    f.minor = minor;
    f.orExtension = orExtension;
    return f;
}

// Sets the flag alone; the row must already name an sRGB internal format.
GlTextureFormat srgb(GlTextureFormat f)
{
    f.srgb = true;
    return f;
}

GlTextureFormat snorm(GlTextureFormat f)
{
    f.snorm = true;
    return f;
}

// format and type stay 0, since a compressed upload is described by its internal format.
// orExtension can replace the core version, whereas extension is needed in addition: row 72 needs
// kS3tc and also either OpenGL 2.1 or kSrgb, while row 71, with kNoCoreVersion, is met through
// kS3tc alone.
GlTextureFormat block(GLenum internal, int components, int major, int minor, const char *orExtension,
                      const char *extension = nullptr)
{
    GlTextureFormat f;
    f.internalFormat = internal;
    f.compressed = true;
    f.components = components;
    f.major = major;
    f.minor = minor;
    f.orExtension = orExtension;
    f.extension = extension;
    return f;
}

// The pixel types follow the stored bit and byte order, so texels need no rearranging. Rows 88 and
// 93 read four bytes per texel as BGRA but keep three components, so the fourth byte is dropped.
// The helpers are not constexpr, so the table may be filled during start-up, and static
// initialisers elsewhere must not rely on it.
const Row kRows[] = {
    {2, plain(GL_RGBA32F, GL_RGBA, GL_FLOAT, 4, 3, 0, kFloat)},
    {6, plain(GL_RGB32F, GL_RGB, GL_FLOAT, 3, 3, 0, kFloat)},
    {10, plain(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 4, 3, 0, kFloat)},
    {11, plain(GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 4)},
    {13, snorm(plain(GL_RGBA16_SNORM, GL_RGBA, GL_SHORT, 4, 3, 1, kSnorm))},
    {16, plain(GL_RG32F, GL_RG, GL_FLOAT, 2, 3, 0, kRg)},
    {24, plain(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 1, 2)},
    {26, plain(GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 3, 3, 0, "GL_EXT_packed_float")},
    {28, plain(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4)},
    {29, srgb(plain(GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 2, 1, kSrgb))},
    {31, snorm(plain(GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, 4, 3, 1, kSnorm))},
    {34, plain(GL_RG16F, GL_RG, GL_HALF_FLOAT, 2, 3, 0, kRg)},
    {35, plain(GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 2, 3, 0, kRg)},
    {37, snorm(plain(GL_RG16_SNORM, GL_RG, GL_SHORT, 2, 3, 1, kSnorm))},
    {41, plain(GL_R32F, GL_RED, GL_FLOAT, 1, 3, 0, kRg)},
    {49, plain(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, 3, 0, kRg)},
    {51, snorm(plain(GL_RG8_SNORM, GL_RG, GL_BYTE, 2, 3, 1, kSnorm))},
    {54, plain(GL_R16F, GL_RED, GL_HALF_FLOAT, 1, 3, 0, kRg)},
    {56, plain(GL_R16, GL_RED, GL_UNSIGNED_SHORT, 1, 3, 0, kRg)},
    {58, snorm(plain(GL_R16_SNORM, GL_RED, GL_SHORT, 1, 3, 1, kSnorm))},
    {61, plain(GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 3, 0, kRg)},
    {63, snorm(plain(GL_R8_SNORM, GL_RED, GL_BYTE, 1, 3, 1, kSnorm))},
    {65, plain(GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, 0)},
    {67, plain(GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, 3, 3, 0, "GL_EXT_texture_shared_exponent")},
    {71, block(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 4, kNoCoreVersion, 0, kS3tc)},
    {72, srgb(block(GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 4, 2, 1, kSrgb, kS3tc))},
    {74, block(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 4, kNoCoreVersion, 0, kS3tc)},
    {75, srgb(block(GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 4, 2, 1, kSrgb, kS3tc))},
    {77, block(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, kNoCoreVersion, 0, kS3tc)},
    {78, srgb(block(GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 4, 2, 1, kSrgb, kS3tc))},
    {80, block(GL_COMPRESSED_RED_RGTC1, 1, 3, 0, kRgtc)},
    {81, snorm(block(GL_COMPRESSED_SIGNED_RED_RGTC1, 1, 3, 0, kRgtc))},
    {83, block(GL_COMPRESSED_RG_RGTC2, 2, 3, 0, kRgtc)},
    {84, snorm(block(GL_COMPRESSED_SIGNED_RG_RGTC2, 2, 3, 0, kRgtc))},
    {85, plain(GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 3, 1, 2)},
    {86, plain(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 4, 1, 2)},
    {87, plain(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 1, 2)},
    {88, plain(GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, 3, 1, 2)},
    {91, srgb(plain(GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 2, 1, kSrgb))},
    {93, srgb(plain(GL_SRGB8, GL_BGRA, GL_UNSIGNED_BYTE, 3, 2, 1, kSrgb))},
    {95, block(GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 3, 4, 2, kBptc)},
    {96, block(GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, 3, 4, 2, kBptc)},
    {98, block(GL_COMPRESSED_RGBA_BPTC_UNORM, 4, 4, 2, kBptc)},
    {99, srgb(block(GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, 4, 4, 2, kBptc))},
    {115, plain(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 4, 1, 2)},
};

} // namespace

// For a format without a row, out keeps what it held, so check the result before using it.
bool glTextureFormat(uint32_t dxgiFormat, GlTextureFormat &out)
{
    for (const Row &row : kRows) {
        if (row.dxgi == dxgiFormat) {
            out = row.gl;
            return true;
        }
    }
    return false;
}

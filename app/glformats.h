// How each DXGI format a texture may have is handed to OpenGL as it is
// stored, so that the driver decodes it: block-compressed formats as the
// matching compressed texture (S3TC for BC1-BC3, RGTC for BC4 and BC5, BPTC
// for BC6H and BC7), the others as the OpenGL format and pixel type of the
// same layout. sRGB formats get sRGB textures.
#pragma once

#include <qopengl.h>

#include <cstdint>

constexpr int kNoCoreVersion = 99;

struct GlTextureFormat {
    GLenum internalFormat = 0;
    GLenum format = 0; // uncompressed formats: the layout of the bytes
    GLenum type = 0;
    bool compressed = false;
    bool srgb = false; // sampling gives linear values of sRGB-encoded texels
    bool snorm = false; // components from -1 to 1
    // Components the format stores, from red: 1 R, 2 RG, 3 RGB, 4 RGBA; 0
    // for alpha alone. The others read as OpenGL fills them (0, and 1 for
    // alpha), which is how DXGI defines them.
    int components = 4;
    // What the driver must offer: `extension`, when there is one, and this
    // OpenGL version or, failing that, `orExtension` (kNoCoreVersion: the
    // extension at any version, as for S3TC).
    int major = 1;
    int minor = 1;
    const char *orExtension = nullptr;
    const char *extension = nullptr;
};

// False for formats that cannot be handed over as they are (typeless,
// integer, depth, video and packed-pair formats).
bool glTextureFormat(uint32_t dxgiFormat, GlTextureFormat &out);

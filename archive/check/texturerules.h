// The texture rules, on the facts a DDS header or a texture record gives:
// block-compressed sides a multiple of 4, no edge over the limit, no more
// mips than the full chain, all six faces of a cube map, sides that are
// powers of two, and the formats normal and specular maps are expected in.
#pragma once

#include "check/findings.h"

#include <cstdint>

struct TextureFacts {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t mipCount = 1;
    uint32_t dxgiFormat = 0;
    bool cubeMap = false;
    bool allFaces = true; // for a cube map: all six faces are there
};

// Adds what the texture breaks; name is its archive name (lower case or
// not), which decides whether it is a normal or a specular map.
void checkTexture(const TextureFacts &t, const QString &name, uint32_t edgeLimit, const QString &file,
                  const QString &entry, CheckReport &report);

// The mip levels of the full chain of a w x h texture: down to 1 x 1.
uint32_t fullMipChain(uint32_t width, uint32_t height);

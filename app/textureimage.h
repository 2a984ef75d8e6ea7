// A texture held in memory for the preview: its DXGI format, its size, and
// where each mip level of each face lies in its pixel data. The data is laid
// out as it follows a DDS file's header: face after face (one face, or the
// six of a cube map in the order +X, -X, +Y, -Y, +Z, -Z), each face with its
// mip levels from the largest down.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

struct TextureLevel {
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t offset = 0; // in the data of face 0
    uint64_t size = 0;
};

struct TextureImage {
    uint32_t dxgiFormat = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int faces = 1; // 6 for a cube map
    int declaredMips = 1; // what the record or the header says (0 counts as 1)
    QByteArray data;

    // Filled by layOutTexture: the levels present, those whose bytes are
    // all in data, and the distance from one face's data to the next.
    std::vector<TextureLevel> levels;
    uint64_t faceStride = 0;

    int mipCount() const { return int(levels.size()); }
    bool isCube() const { return faces == 6; }
    const char *levelData(int face, int level) const
    {
        return data.constData() + levels[size_t(level)].offset + uint64_t(face) * faceStride;
    }
};

// The mip levels a texture of that size declaring that many has: at least
// one, and a count above the full chain down to 1 x 1 cut to the full chain.
int mipsToLayOut(uint32_t width, uint32_t height, int declared);

// Lays out image.data: "" when it can be shown, otherwise why not. A texture
// whose data ends inside its mip chain keeps the levels that are whole; a
// cube map needs every level of every face; bytes past the last level are
// not used.
QString layOutTexture(TextureImage &image);

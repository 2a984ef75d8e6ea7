// Reads a DDS file held in memory for a texture archive: the values of the
// texture record and the pieces its pixel data is stored in.
#pragma once

#include "writer.h"

#include <QString>

#include <cstdint>

struct DdsImport {
    uint16_t height = 0;
    uint16_t width = 0;
    uint8_t mipCount = 0; // at least 1
    uint8_t dxgiFormat = 0;
    bool cubeMap = false; // all six faces are in the one piece
    int chunkCount = 0; // 1..4
    ChunkPlan chunks[4];
    QString problem; // why the file was refused
};

// At most this many pieces per texture; a mip level gets a piece of its own
// while its area is at least kSingleMipChunkArea pixels.
constexpr int kMaxTextureChunks = 4;
constexpr uint32_t kSingleMipChunkArea = 512 * 512;

// Fills out from the size bytes at buffer. The format is the DXGI format a
// DX10 extension names, or the one a header without the extension spells
// as a FourCC or as bit masks (dxgiformats.h); any format with a fixed size
// per pixel, per 2 x 1 pair or per 4 x 4 block is taken. Returns 1, or
// writecode::kDdsFileError (not a DDS file; shorter than its header or its
// pixel data; width or height above 65535 or more than 255 mip levels) or
// writecode::kDdsFormatError (a format that cannot be described that way,
// such as 24-bit RGB, palettised and video formats), with out.problem
// saying which. The pieces' source pointers lie in buffer.
int importDdsTexture(const uint8_t *buffer, uint64_t size, DdsImport &out);

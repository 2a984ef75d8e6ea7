// Reads a DDS file held in memory for a texture archive: the values of the
// texture record and the pieces its pixel data is stored in.
#pragma once

#include "format/writeresult.h"
#include "write/chunkplan.h"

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
    uint32_t dataStart = 0; // where the pixel data begins in the file: 128, or 148 behind a DX10 extension
    uint64_t dataSize = 0; // bytes of pixel data taken, the pieces back to back from dataStart
    // Bytes of the file after its last mip level. A texture entry holds its
    // mip levels only, and a reader or a game takes every piece for the
    // levels its record names, so these are left out of the archive.
    uint64_t trailingBytes = 0;
    QString problem; // why the file was refused

    // The same texture record and the same pieces (sizes and mip ranges),
    // wherever the pieces' bytes are.
    bool samePlan(const DdsImport &o) const;
};

// At most this many pieces per texture; a mip level gets a piece of its own
// while its area is at least kSingleMipChunkArea pixels.
constexpr int kMaxTextureChunks = 4;
constexpr uint32_t kSingleMipChunkArea = 512 * 512;

// Fills out from the size bytes at buffer. The format is the DXGI format a
// DX10 extension names, or the one a header without the extension spells
// as a FourCC or as bit masks (dxgiformats.h); any format with a fixed size
// per pixel, per 2 x 1 pair or per 4 x 4 block is taken. Returns Complete, or
// WriteCode::DdsFileError (not a DDS file; shorter than its header or its
// pixel data; width or height above 65535 or more than 255 mip levels) or
// WriteCode::DdsFormatError (a format that cannot be described that way,
// such as 24-bit RGB, palettised and video formats), with out.problem
// saying which. The pieces' source pointers lie in buffer.
WriteCode importDdsTexture(const uint8_t *buffer, uint64_t size, DdsImport &out);

// The bytes a header is read from: the DX10 extension ends here.
constexpr uint32_t kDdsHeaderReadSize = 148;

// The same decision from the start of the file alone: header holds the
// first headerBytes bytes of a file of fileSize bytes, headerBytes being at
// least min(fileSize, kDdsHeaderReadSize). The result and the refusals are
// those of importDdsTexture over the whole file; the pieces' source
// pointers stay null (their bytes follow each other from out.dataStart).
WriteCode planDdsTexture(const uint8_t *header, uint64_t headerBytes, uint64_t fileSize, DdsImport &out);

// The DDS file header that extraction puts in front of a texture entry's
// pixel data, rebuilt from the entry's record (docs/format.md).
#pragma once

#include "format/ba2entry.h"

#include <cstdint>

constexpr int kDdsHeaderSize = 128; // magic + DDS_HEADER
constexpr int kDdsHeaderDx10Size = 148; // with the DX10 extension

// Zeroes the 148-byte image and sets magic, dwSize and ddspf.dwSize.
void prepareDdsHeader(uint8_t image[kDdsHeaderDx10Size]);

// Fills the image (prepared once per run) for the entry and returns the
// bytes to write: 128, or 148 with the DX10 extension. Returns 0 and
// leaves the image alone when the entry's dxgiFormat cannot be described.
int buildDdsHeader(const Ba2FileEntry &entry, uint8_t image[kDdsHeaderDx10Size]);

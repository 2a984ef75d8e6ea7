// Single 4 x 4 blocks of the block-compressed texture formats, each of one
// solid colour (or, for BC1, the two colours of its endpoints in columns),
// built bit by bit from the formats' published layouts, for tests that
// have a driver decode them.
#pragma once

#include <QByteArray>

#include <cstdint>

// BC1 (DXT1): both endpoints rgb565, every texel endpoint 0: opaque.
QByteArray bc1Block(uint16_t rgb565);
// BC1 with endpoint 0 in columns 0 and 2 and endpoint 1 in columns 1 and 3
// (four-colour mode: c0 must be greater than c1).
QByteArray bc1Columns(uint16_t c0, uint16_t c1);
// BC2 (DXT3): explicit 4-bit alpha, then a BC1 colour block.
QByteArray bc2Block(uint16_t rgb565, uint8_t alpha4);
// BC3 (DXT5): an alpha block of value alpha, then a BC1 colour block.
QByteArray bc3Block(uint16_t rgb565, uint8_t alpha);
// BC4: one channel of value (as a signed byte for the SNORM format).
QByteArray bc4Block(uint8_t value);
// BC5: a BC4 block of red, then one of green.
QByteArray bc5Block(uint8_t red, uint8_t green);
// BC6H mode 11: both endpoints the 10-bit values, every index 0.
QByteArray bc6hBlock(uint16_t r10, uint16_t g10, uint16_t b10);
// BC7 mode 6: both endpoints the 7-bit values with the p-bit p, every
// index 0; the texels are (value << 1 | p) in each channel.
QByteArray bc7Block(uint8_t r7, uint8_t g7, uint8_t b7, uint8_t a7, bool p);

// The 8-bit channels of an rgb565 colour, as decoders expand them.
uint8_t red565(uint16_t c);
uint8_t green565(uint16_t c);
uint8_t blue565(uint16_t c);
uint16_t rgb565(uint8_t r, uint8_t g, uint8_t b); // rounded to the nearest

// The value a BC6H unsigned endpoint of 10 bits decodes to.
float bc6hUnsigned(uint16_t value10);

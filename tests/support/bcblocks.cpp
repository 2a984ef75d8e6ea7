/*
 * Builds compressed texture blocks whose decoded colours are known in advance, and computes the
 * values a decoder should give for them. Apart from bc1Columns, the block functions set both
 * endpoints alike and leave the indices 0, so all 16 texels get one colour. The 565 and half-float
 * helpers convert the values put into a block to what comes out.
 */
#include "bcblocks.h"

#include <QtEndian>
#include <cmath>

namespace {

float halfToFloat(uint16_t bits)
{
    // A half float: sign, 5 bits of exponent (bias 15), 10 of mantissa.
    const int exponent = bits >> 10 & 31;
    const int mantissa = bits & 1023;
    float v;
    // Exponent 0 has no implied leading 1, which also covers zero. Normal values add it as 1024:
    // 0x3C00 has exponent 15 and mantissa 0, giving 1024 * 2^-10 = 1.
    if (exponent == 0)
        v = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        v = mantissa ? NAN : INFINITY;
    else
        v = std::ldexp(float(mantissa | 1024), exponent - 25);
    return bits & 0x8000 ? -v : v;
}

// Fills a 16-byte block from its least significant bit up.
class BlockBits {
public:
    BlockBits() : m_bytes(16, '\0') {}
    // Fields follow each other without gaps: after put(3, 5) the next one starts at bit 5. The
    // total must not pass 128 bits.
    void put(uint32_t value, int bits)
    {
        for (int i = 0; i < bits; ++i, ++m_at) {
            if (value >> i & 1)
                m_bytes[m_at / 8] = char(uint8_t(m_bytes[m_at / 8]) | 1u << (m_at % 8));
        }
    }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    int m_at = 0;
};

QByteArray le16(uint16_t v)
{
    char b[2];
    qToLittleEndian(v, b);
    return QByteArray(b, 2);
}

QByteArray le32(uint32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

} // namespace

QByteArray bc1Block(uint16_t rgb565)
{
    return le16(rgb565) + le16(rgb565) + le32(0);
}

QByteArray bc1Columns(uint16_t c0, uint16_t c1)
{
    // Two bits per texel, the row's first texel lowest: 0, 1, 0, 1.
    return le16(c0) + le16(c1) + le32(0x44444444u);
}

QByteArray bc2Block(uint16_t rgb565, uint8_t alpha4)
{
    // alpha4 must be 0 to 15; it fills both halves of each byte, so 0xA becomes 0xAA.
    return QByteArray(8, char(alpha4 | alpha4 << 4)) + bc1Block(rgb565);
}

QByteArray bc3Block(uint16_t rgb565, uint8_t alpha)
{
    return bc4Block(alpha) + bc1Block(rgb565);
}

QByteArray bc4Block(uint8_t value)
{
    // Two equal endpoints, then 16 indices of 3 bits in six bytes.
    return QByteArray(1, char(value)) + QByteArray(1, char(value)) + QByteArray(6, '\0');
}

QByteArray bc5Block(uint8_t red, uint8_t green)
{
    return bc4Block(red) + bc4Block(green);
}

QByteArray bc6hBlock(uint16_t r10, uint16_t g10, uint16_t b10)
{
    BlockBits bits;
    bits.put(0x03, 5); // mode 11: two endpoints of 10 bits, no transform
    for (int endpoint = 0; endpoint < 2; ++endpoint) {
        bits.put(r10, 10);
        bits.put(g10, 10);
        bits.put(b10, 10);
    }
    return bits.bytes(); // the indices stay 0
}

QByteArray bc7Block(uint8_t r7, uint8_t g7, uint8_t b7, uint8_t a7, bool p)
{
    BlockBits bits;
    bits.put(1u << 6, 7); // mode 6
    // Each channel writes both endpoints before the next channel begins. The p bit becomes the
    // lowest bit of all four channels, so 127 with p set decodes to 255.
    for (uint8_t v : {r7, r7, g7, g7, b7, b7, a7, a7})
        bits.put(v, 7);
    bits.put(p, 1);
    bits.put(p, 1);
    return bits.bytes();
}

uint8_t red565(uint16_t c)
{
    const uint8_t v = c >> 11 & 31;
    // Repeating the top bits at the bottom spreads the range fully: 31 becomes 255, and 16 becomes
    // 128 + 4 = 132.
    return uint8_t(v << 3 | v >> 2);
}

uint8_t green565(uint16_t c)
{
    const uint8_t v = c >> 5 & 63;
    return uint8_t(v << 2 | v >> 4);
}

uint8_t blue565(uint16_t c)
{
    const uint8_t v = c & 31;
    return uint8_t(v << 3 | v >> 2);
}

uint16_t rgb565(uint8_t r, uint8_t g, uint8_t b)
{
    // Adding 127 rounds to nearest: a red of 128 gives 4095 / 255 = 16.
    return uint16_t((r * 31 + 127) / 255 << 11 | (g * 63 + 127) / 255 << 5 | (b * 31 + 127) / 255);
}

float bc6hUnsigned(uint16_t value10)
{
    // Unquantised to 16 bits, then scaled by 31/64 into a half float's bits.
    uint32_t q;
    // Both ends are special cases because the formula would give 32 for 0 and 65504 for 1023.
    if (value10 == 0)
        q = 0;
    else if (value10 == 1023)
        q = 0xFFFF;
    else
        q = ((uint32_t(value10) << 16) + 0x8000) >> 10;
    // The top value 0xFFFF becomes 0x7BFF, the largest finite half, so infinity is never reached.
    const uint16_t half = uint16_t(q * 31 >> 6);
    return halfToFloat(half);
}

/*
 * Gathers the fields of a DDS texture through setters that return the builder, then has build()
 * write them at their fixed offsets. Nothing is checked: the size, mip count and data may
 * contradict one another, and the caller supplies data of the right length.
 */
#include "ddsbuilder.h"

#include "format/ba2format.h"

DdsPixelFormat fourCCFormat(const char (&tag)[5])
{
    DdsPixelFormat f;
    f.fourCC = ba2::tag(tag);
    return f;
}

DdsBuilder &DdsBuilder::size(uint32_t width, uint32_t height)
{
    m_width = width;
    m_height = height;
    return *this;
}

DdsBuilder &DdsBuilder::mips(uint32_t mipCount)
{
    m_mipCount = mipCount;
    return *this;
}

DdsBuilder &DdsBuilder::flags(uint32_t headerFlags)
{
    m_flags = headerFlags;
    return *this;
}

DdsBuilder &DdsBuilder::fourCC(const char (&tag)[5])
{
    m_pixelFormat = fourCCFormat(tag);
    return *this;
}

DdsBuilder &DdsBuilder::pixelFormat(const DdsPixelFormat &format)
{
    m_pixelFormat = format;
    return *this;
}

DdsBuilder &DdsBuilder::dx10(uint32_t dxgiFormat)
{
    m_dxgiFormat = dxgiFormat;
    return *this;
}

DdsBuilder &DdsBuilder::miscFlag(uint32_t flag)
{
    m_miscFlag = flag;
    return *this;
}

DdsBuilder &DdsBuilder::caps(uint32_t caps)
{
    m_caps = caps;
    return *this;
}

DdsBuilder &DdsBuilder::caps2(uint32_t caps2)
{
    m_caps2 = caps2;
    return *this;
}

DdsBuilder &DdsBuilder::data(const QByteArray &bytes)
{
    m_data = bytes;
    return *this;
}

QByteArray DdsBuilder::build() const
{
    // The header is laid out in a plain array first: GCC's overflow warning
    // mistakes writes through a fresh QByteArray's data() for writes into its
    // bookkeeping.
    uint8_t header[148] = {};
    auto put = [&header](int at, uint32_t v) { ba2::writeU32(header + at, v); };
    put(0, ba2::kDdsMagic);
    // The header's own size, without the four bytes of the magic: 4 + 124 = 128. The 32 further
    // down is likewise the size of the pixel format block.
    put(4, 124);
    // One mip level gives 0x1007, seven give 0x21007. A value set through flags() is written as it
    // is, even 0.
    put(8, m_flags ? *m_flags : 0x1007u | (m_mipCount > 1 ? 0x20000u : 0u));
    put(12, m_height);
    put(16, m_width);
    put(28, m_mipCount);
    put(76, 32);
    put(80, m_pixelFormat.flags);
    // dx10() overrides the tag alone; the flags, bit count and masks around it still come from the
    // pixel format.
    put(84, m_dxgiFormat ? ba2::tag("DX10") : m_pixelFormat.fourCC);
    put(88, m_pixelFormat.rgbBitCount);
    put(92, m_pixelFormat.rMask);
    put(96, m_pixelFormat.gMask);
    put(100, m_pixelFormat.bMask);
    put(104, m_pixelFormat.aMask);
    put(108, m_caps);
    put(112, m_caps2);
    if (m_dxgiFormat) {
        put(128, *m_dxgiFormat);
        put(132, 3); // a 2D texture
        put(136, m_miscFlag);
        put(140, 1); // array size
    }
    // Without the extension the last 20 bytes of the array are dropped and the data starts at 128.
    return QByteArray(reinterpret_cast<const char *>(header), m_dxgiFormat ? 148 : 128) + m_data;
}

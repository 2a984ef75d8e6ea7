// A DDS file for tests, built field by field:
//
//     DdsBuilder().size(64, 64).mips(7).fourCC("DXT1").data(pixels).build()
//
// gives the 128-byte header (148 with the DX10 extension) followed by the
// data bytes. Fields left alone keep the values of a plain 4 x 4 DXT1
// texture with one mip level.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

// The pixel format block of the header (bytes 80 to 107).
struct DdsPixelFormat {
    uint32_t flags = 0x4; // DDPF_FOURCC
    uint32_t fourCC = 0;
    uint32_t rgbBitCount = 0;
    uint32_t rMask = 0;
    uint32_t gMask = 0;
    uint32_t bMask = 0;
    uint32_t aMask = 0;
};

// A FourCC pixel format such as "DXT1" or "ATI2".
DdsPixelFormat fourCCFormat(const char (&tag)[5]);

class DdsBuilder {
public:
    DdsBuilder &size(uint32_t width, uint32_t height);
    DdsBuilder &mips(uint32_t mipCount);
    // The header's flags; without this call DDSD_CAPS, HEIGHT, WIDTH and
    // PIXELFORMAT, with MIPMAPCOUNT when there is more than one mip level.
    DdsBuilder &flags(uint32_t headerFlags);
    DdsBuilder &fourCC(const char (&tag)[5]);
    DdsBuilder &pixelFormat(const DdsPixelFormat &format);
    // The FourCC "DX10" and the extension naming this DXGI format.
    DdsBuilder &dx10(uint32_t dxgiFormat);
    // The extension's miscFlag (0x4: a cube map); needs dx10().
    DdsBuilder &miscFlag(uint32_t flag);
    // caps (without this call DDSCAPS_TEXTURE alone; 0x401008 adds COMPLEX
    // and MIPMAP) and caps2 (0xFE00: a cube map with all six faces).
    DdsBuilder &caps(uint32_t caps);
    DdsBuilder &caps2(uint32_t caps2);
    DdsBuilder &data(const QByteArray &bytes);

    QByteArray build() const;

private:
    uint32_t m_width = 4;
    uint32_t m_height = 4;
    uint32_t m_mipCount = 1;
    std::optional<uint32_t> m_flags;
    DdsPixelFormat m_pixelFormat = fourCCFormat("DXT1");
    std::optional<uint32_t> m_dxgiFormat;
    uint32_t m_miscFlag = 0;
    uint32_t m_caps = 0x1000;
    uint32_t m_caps2 = 0;
    QByteArray m_data;
};

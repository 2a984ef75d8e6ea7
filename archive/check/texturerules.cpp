/*
 * Holds a texture's size, format, mip count and faces against the rules. Each rule is tested on
 * its own and adds its own finding, so one texture can give several. The facts come ready from the
 * caller, and the name serves only to tell normal and specular maps from the rest.
 */
#include "check/texturerules.h"

#include "format/dxgiformats.h"

namespace {

bool powerOfTwo(uint32_t n)
{
    // n & (n - 1) clears the lowest set bit: 8 & 7 is 0, but 12 & 11 leaves 8. Zero would pass
    // that test, so it is ruled out first.
    return n != 0 && (n & (n - 1)) == 0;
}

// BC1, BC3, BC5 and BC7 in their typeless, UNORM (and SNORM) and sRGB forms.
bool mapFormat(uint32_t dxgi)
{
    // In order these are BC1, BC3, BC5 and BC7. The gaps matter: 73 to 75 are BC2 and 79 to 81 are
    // BC4, which are not expected for these maps.
    return (dxgi >= 70 && dxgi <= 72) || (dxgi >= 76 && dxgi <= 78) || (dxgi >= 82 && dxgi <= 84) ||
           (dxgi >= 97 && dxgi <= 99);
}

QString formatName(uint32_t dxgi)
{
    const DxgiFormatInfo info = dxgiFormatInfo(dxgi);
    return info.name ? QLatin1String(info.name) : QStringLiteral("format %1").arg(dxgi);
}

} // namespace

uint32_t fullMipChain(uint32_t width, uint32_t height)
{
    // The longer side decides, as the shorter one stays at 1 once it gets there. 1024 x 256 halves
    // ten times and has 11 levels.
    uint32_t side = width > height ? width : height;
    uint32_t levels = 1;
    while (side > 1) {
        side /= 2;
        ++levels;
    }
    return levels;
}

void checkTexture(const TextureFacts &t, const QString &name, uint32_t edgeLimit, const QString &file,
                  const QString &entry, CheckReport &report)
{
    const QString size = QStringLiteral("%1 x %2 %3").arg(t.width).arg(t.height).arg(formatName(t.dxgiFormat));
    // Only block formats need this: a 30 x 30 BC1 texture is reported, as 30 % 4 is 2, but an
    // uncompressed one is not.
    const bool blocks = dxgiFormatInfo(t.dxgiFormat).kind == DxgiKind::Block;
    if (blocks && (t.width % 4 != 0 || t.height % 4 != 0))
        report.add(rule::kTextureBlockSize, file, entry,
                   size + QStringLiteral(": a block-compressed texture's width and height must be multiples "
                                         "of 4 (the game crashes on it)"));
    // An edge exactly at the limit passes.
    if (t.width > edgeLimit || t.height > edgeLimit)
        report.add(rule::kTextureEdge, file, entry,
                   size + QStringLiteral(": no edge may be over %1 pixels").arg(edgeLimit));
    const uint32_t chain = fullMipChain(t.width, t.height);
    if (t.mipCount > chain)
        report.add(rule::kTextureMips, file, entry,
                   size + QStringLiteral(": %1 mip levels, but the full chain has %2").arg(t.mipCount).arg(chain));
    if (t.cubeMap && !t.allFaces)
        report.add(rule::kCubeFaces, file, entry, size + QStringLiteral(": a cube map needs all six faces"));
    // Cube maps are exempt from this rule.
    if (!t.cubeMap && (!powerOfTwo(t.width) || !powerOfTwo(t.height)))
        report.add(rule::kTexturePowerOfTwo, file, entry,
                   size + QStringLiteral(": width or height is not a power of two"));
    const QString lower = name.toLower();
    const bool normal = lower.endsWith(QLatin1String("_n.dds"));
    if ((normal || lower.endsWith(QLatin1String("_s.dds"))) && !mapFormat(t.dxgiFormat))
        report.add(rule::kTextureMapFormat, file, entry,
                   size + (normal ? QStringLiteral(": a normal map") : QStringLiteral(": a specular map")) +
                       QStringLiteral(" is expected in BC5, BC1, BC3 or BC7"));
}

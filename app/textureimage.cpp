/*
 * Computes where the mip levels of a texture lie in its pixel data and compares that with the
 * bytes held. The chain is laid out for one face first, each level starting where the one before
 * ends. The faces of a cube map repeat that chain at a fixed distance.
 */
#include "textureimage.h"

#include "format/dxgiformats.h"

#include <algorithm>

namespace {

// The levels of a full mip chain, down to 1 x 1.
int fullMipChain(uint32_t width, uint32_t height)
{
    // The longer side sets the length: 256 x 64 halves from 256 to 1 in 8 steps, so 9 levels.
    uint32_t side = std::max(width, height);
    int levels = 1;
    while (side > 1) {
        side /= 2;
        ++levels;
    }
    return levels;
}

} // namespace

int mipsToLayOut(uint32_t width, uint32_t height, int declared)
{
    // For 256 x 64, a declared 0 gives 1 level and a declared 12 gives 9.
    return std::min(std::max(declared, 1), fullMipChain(width, height));
}

QString layOutTexture(TextureImage &image)
{
    // Cleared before the checks, so that after a refusal mipCount() is 0, which
    // TextureView::setImage takes as no image.
    image.levels.clear();
    image.faceStride = 0;
    const DxgiFormatInfo info = dxgiFormatInfo(image.dxgiFormat);
    if (info.kind == DxgiKind::None || info.size == 0)
        return QStringLiteral("DXGI format %1 has no size per pixel or block").arg(image.dxgiFormat);
    if (image.width == 0 || image.height == 0)
        return QStringLiteral("the texture is %1 × %2 pixels").arg(image.width).arg(image.height);

    const int count = mipsToLayOut(image.width, image.height, image.declaredMips);
    std::vector<TextureLevel> chain;
    uint64_t at = 0;
    for (int l = 0; l < count; ++l) {
        TextureLevel level;
        // The shorter side reaches 1 first and stays there: level 7 of 256 x 64 is 2 x 1.
        level.width = std::max(1u, image.width >> l);
        level.height = std::max(1u, image.height >> l);
        level.offset = at;
        level.size = dxgiLevelSize(info, level.width, level.height);
        at += level.size;
        chain.push_back(level);
    }
    const uint64_t have = uint64_t(image.data.size());
    if (image.faces > 1) {
        // After the loop, at is the size of one face's whole chain.
        const uint64_t need = at * uint64_t(image.faces);
        if (have < need)
            return QStringLiteral("the cube map's data holds %1 bytes; its six faces need %2").arg(have).arg(need);
        image.levels = chain;
        image.faceStride = at;
        return QString();
    }
    // Offsets grow along the chain, so dropping from the end stops at the last level that is
    // whole.
    while (!chain.empty() && chain.back().offset + chain.back().size > have)
        chain.pop_back();
    if (chain.empty())
        return QStringLiteral("the texture's data holds %1 bytes; its first mip level needs %2")
            .arg(have)
            .arg(dxgiLevelSize(info, image.width, image.height));
    image.levels = chain;
    // With one face the stride is only ever multiplied by face 0, so it may count levels dropped
    // above.
    image.faceStride = at;
    return QString();
}

/*
 * Builds one table of four presets on first use and answers lookups from it. Two helpers set an
 * archive's version, codec setting and suffix together, and a third joins a general and a texture
 * archive into a preset. The references handed out stay valid until the program ends, because the
 * table is a function-local static.
 */
#include "write/gamepresets.h"

namespace {

constexpr int kZlibDefaultLevel = 6; // zlib's own default
constexpr int kLz4Default = 1; // LZ4_compress_default
constexpr char kMainSuffix[] = " - Main.ba2";
constexpr char kTexturesSuffix[] = " - Textures.ba2";

PresetArchive zlibArchive(bool texture, int version)
{
    PresetArchive a;
    a.texture = texture;
    a.version = version;
    a.zlibLevel = kZlibDefaultLevel;
    a.suffix = texture ? kTexturesSuffix : kMainSuffix;
    return a;
}

PresetArchive lz4Archive(bool texture)
{
    PresetArchive a;
    a.texture = texture;
    // Fixed because lz4() goes by the version alone: with another number compressionName would say
    // zlib, whatever lz4Mode holds.
    a.version = 3;
    a.lz4Mode = kLz4Default;
    a.suffix = texture ? kTexturesSuffix : kMainSuffix;
    return a;
}

GamePreset preset(Game game, const char *option, const char *title, PresetArchive general, PresetArchive textures)
{
    GamePreset p;
    p.game = game;
    p.option = option;
    p.title = title;
    p.general = general;
    p.textures = textures;
    return p;
}

} // namespace

QString PresetArchive::compressionName() const
{
    return lz4() ? QStringLiteral("LZ4") : QStringLiteral("zlib");
}

const std::array<GamePreset, 4> &gamePresets()
{
    static const std::array<GamePreset, 4> table = {
        preset(Game::Fallout4, "fo4", "Fallout 4", zlibArchive(false, 1), zlibArchive(true, 1)),
        preset(Game::Fallout4V8, "fo4-v8", "Fallout 4 (current release)", zlibArchive(false, 8),
               zlibArchive(true, 8)),
        preset(Game::Fallout76, "fo76", "Fallout 76", zlibArchive(false, 1), zlibArchive(true, 1)),
        preset(Game::Starfield, "starfield", "Starfield", zlibArchive(false, 2), lz4Archive(true)),
    };
    return table;
}

const GamePreset &gamePreset(Game game)
{
    for (const GamePreset &p : gamePresets())
        if (p.game == game)
            return p;
    // A value that matches no row gets the first preset, Fallout 4, so the reference is bound to a
    // real entry.
    return gamePresets().front();
}

QStringList gamePresetOptions()
{
    QStringList options;
    for (const GamePreset &p : gamePresets())
        options << QLatin1String(p.option);
    return options;
}

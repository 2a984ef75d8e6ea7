// The archives each game loads from a mod, as one table: for every game the
// general archive and the texture archive a mod ships beside its plugin
// ("NAME - Main.ba2" and "NAME - Textures.ba2"), with the version and the
// compression the game reads. korvo-cli pack and the window's "Pack for
// game…" both take their settings from here.
//
//   game         option     archive                version  compression
//   Fallout 4    fo4        NAME - Main.ba2        1        zlib
//                           NAME - Textures.ba2    1        zlib
//   Fallout 4    fo4-v8     NAME - Main.ba2        8        zlib
//   (current)               NAME - Textures.ba2    8        zlib
//   Fallout 76   fo76       NAME - Main.ba2        1        zlib
//                           NAME - Textures.ba2    1        zlib
//   Starfield    starfield  NAME - Main.ba2        2        zlib
//                           NAME - Textures.ba2    3        LZ4
//
// Versions 7 and 8 have the layout of version 1; only releases of Fallout 4
// from the later updates on load them, so fo4 stays on version 1, which
// every release loads. zlib is used at its default level (6), LZ4 with the
// library's default compressor. Every preset stores the kinds of files that
// do not work compressed (sounds, Flash movies, compiled scripts, string
// tables: storedkinds.h) as they are, and files of the same content once.
#pragma once

#include "format/gameloading.h"

#include <QString>
#include <QStringList>

#include <array>

// The games are format/gameloading.h's.

// One archive of a preset and how it is written.
struct PresetArchive {
    bool texture = false; // "DX10" (every file a DDS texture) instead of "GNRL"
    int version = 1;
    int zlibLevel = 0; // versions other than 3; 0 would store
    int lz4Mode = 0; // version 3: 1 LZ4's default compressor
    const char *suffix = ""; // appended to NAME: " - Main.ba2"

    bool lz4() const { return version == 3; }
    // "zlib" or "LZ4".
    QString compressionName() const;
};

struct GamePreset {
    Game game = Game::Fallout4;
    const char *option = ""; // the value of --game: "fo4"
    const char *title = ""; // "Fallout 4"
    PresetArchive general;
    PresetArchive textures;
    bool shareData = true; // files of the same content stored once
    bool storeByKind = true; // sounds, movies, scripts and strings stored (storedkinds.h)
};

// The presets, in the order of the table above.
const std::array<GamePreset, 4> &gamePresets();
const GamePreset &gamePreset(Game game);
// Every option, in table order.
QStringList gamePresetOptions();

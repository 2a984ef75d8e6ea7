// What each game loads from its Data folder, by name, and the figures it
// stops at: the facts that decide whether an archive a mod ships is ever
// read (docs/format.md, "What the games load").
//
// Fallout 4 and Starfield load, for every active plugin P.esp, P.esm or
// P.esl, the archives "P - Main.ba2" and "P - Textures.ba2" and the voice
// archives "P - Voices_xx.ba2" (xx a language: en, de, ...); Starfield's own
// data also uses "P - Main01.ba2" and so on. Any other archive loads only
// when the game's INI lists it. Fallout 76 loads no plugins: an archive of
// a mod loads only when Fallout76Custom.ini lists it under [Archive] in
// sResourceArchive2List, names separated by commas.
//
// Names compare as Windows compares them: ignoring letter case.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

// The games, as --game names them: fo4, fo4-v8 (Fallout 4 from its
// next-generation update on), fo76, starfield.
enum class Game { Fallout4, Fallout4V8, Fallout76, Starfield };

// "fo4", "fo4-v8", "fo76", "starfield".
const char *gameOption(Game game);
// "Fallout 4", "Fallout 4 (current release)", "Fallout 76", "Starfield".
QString gameTitle(Game game);
// Every option, in the order of the enum.
QStringList gameOptions();
// The game an option names; false for none.
bool gameFromOption(const QString &option, Game &game);
// The game's own master file: "Fallout4.esm", "SeventySix.esm", "Starfield.esm".
QString gameMaster(Game game);
// False for Fallout 76, which loads no plugins.
bool gameLoadsPlugins(Game game);

// True for a name ending in .esp, .esm or .esl.
bool isPluginFileName(const QString &fileName);
// The name without its plugin extension: "MyMod.esp" gives "MyMod"; a name
// that is no plugin's comes back as it is.
QString pluginBaseName(const QString &fileName);

// The base name of the plugin that loads the archive of this file name
// ("MyMod - Main.ba2" gives "MyMod"), or "" when no plugin loads an archive
// of that name in this game (always "" for Fallout 76).
QString pluginLoadingArchive(Game game, const QString &archiveFileName);
// True for the game's own archives ("Fallout4 - Meshes.ba2",
// "SeventySix - Textures01.ba2", "Starfield - Voices01.ba2"), which the INI
// the game ships with lists.
bool isGameOwnArchive(Game game, const QString &archiveFileName);

// The INI files, beside the Data folder or in the user's folder of the
// game, whose archive lists the game reads: "Fallout4.ini",
// "Fallout4Custom.ini", ...
QStringList gameIniFiles(Game game);
// The archive names listed in INI text under the keys that load archives
// (sResourceArchiveList, sResourceArchiveList2, sResourceIndexFileList,
// sResourceStartUpArchiveList, and Fallout 76's sResourceArchive2List), in
// any section, as written (commas separate them; spaces around a name are
// dropped).
QStringList archivesListedInIni(const QByteArray &iniText);
// Where Fallout 76 takes a mod's archives from: the file, the section and
// the key of the line iniArchiveLine writes.
constexpr char kFallout76Ini[] = "Fallout76Custom.ini";
constexpr char kFallout76IniSection[] = "[Archive]";
constexpr char kFallout76IniKey[] = "sResourceArchive2List";
// "sResourceArchive2List=A - Main.ba2, A - Textures.ba2".
QString iniArchiveLine(const QStringList &archiveFileNames);

// How well the game reads an archive of this version.
enum class VersionFit { Reads, Warning, Refuses };
// The verdict, and for a warning or a refusal why, in one line ("Fallout
// 4 reads versions 1, 7 and 8").
VersionFit archiveVersionFit(Game game, uint32_t version, QString *why = nullptr);

// The figures the games stop at. They are settings: a caller may change
// them (korvo-cli check has options for the archive counts); these are
// the figures modders report, and "about" is part of them.
struct GameLimits {
    // Fallout 4 loads about this many general and texture archives in all,
    // its own included (a clean install has about 19); more crash the game
    // at the main menu or show wrong textures.
    int generalArchives = 256;
    int textureArchives = 255;
    // Past this an archive is more than the game's own tools write (they
    // stop at about 4,000 MiB).
    uint64_t archiveBytes = uint64_t(4) << 30;
    // No texture edge may be longer.
    uint32_t textureEdge = 16384;
};
// True where the archive counts of GameLimits apply (the two Fallout 4s).
bool gameHasArchiveCountLimits(Game game);

// The plan of packing a mod folder for a game: which archives are written
// where, with which settings, holding which files, and which files are left
// out and why. Nothing is written while planning; a plan with problems is
// one that must not be written at all.
//
// Every file below the mod folder, hidden ones too, is named relative to it
// (meshes/…, textures/…). Files of the kinds a game never loads from an archive and
// the desktop's own files are left out (packrules.h), as are those the
// patterns leave out; every .dds under textures/ goes into the texture
// archive, every other file into the general one. Every file is checked
// as far as can be before writing: that it can be read, is smaller than
// 4 GiB, and, for a texture, that its header is one the texture archive can
// hold. A file that cannot go where the preset puts it, and every file or
// folder the scan had to refuse, is a problem, named with its reason.
#pragma once

#include "format/crc32.h"
#include "write/gamepresets.h"
#include "write/packrules.h"
#include "write/pathrecord.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

struct PackRequest {
    QString modFolder;
    Game game = Game::Fallout4;
    QString name; // "" = the plugin's name when the folder holds exactly one, else the folder's name
    // The plugin that loads the archives, which names them ("MyMod.esp" or
    // "MyMod"): says which when the folder holds more than one. name wins.
    QString plugin;
    // Write NAME.esp, a light plugin (lightplugin.h), beside the archives.
    bool lightPlugin = false;
    QString outDir; // "" = the mod folder
    // A missing outDir is no problem: the caller makes it before writing
    // (korvo-cli pack -o, as mkdir -p would). Something else of that name is.
    bool outDirMayBeMissing = false;
    QStringList include; // patterns (namepatterns.h); none = every file
    QStringList exclude;
};

struct PackedArchive {
    QString fileName; // "NAME - Main.ba2"
    QString path; // in the output folder
    PresetArchive settings;
    std::vector<PathRecord> records; // in archive order
    uint64_t bytes = 0; // the files' sizes together
};

struct LeftOutFile {
    QString name; // relative to the mod folder, as spelt on disk
    LeftOutKind kind = LeftOutKind::Plugin;
};

struct PackProblem {
    QString file; // relative to the mod folder where it is below it, else as found
    QString reason;
};

struct PackPlan {
    const GamePreset *preset = nullptr;
    QString modFolder; // clean, absolute
    QString name;
    QString outDir; // clean, absolute
    std::vector<PackedArchive> archives; // Main, then Textures; only those with files
    std::vector<LeftOutFile> leftOut; // in the order of their names
    std::vector<PackProblem> problems;
    // What does not stop the pack but should be said: the game will not
    // load the archives (no plugin of their name).
    std::vector<PackProblem> warnings;
    QStringList plugins; // the plugins directly in the mod folder, as spelt there
    QString lightPluginPath; // the light plugin to write once the archives are in place; "" for none
    // Fallout 76 loads no plugins: the line its INI needs for these
    // archives ("sResourceArchive2List=..."); "" for the other games.
    QString iniLine;
    bool cancelled = false;

    bool writable() const { return !cancelled && problems.empty() && !archives.empty(); }
    size_t fileCount() const;
};

// Scans request.modFolder and plans the archives. beforeEntry is called
// before every entry of the scan (and every texture's check); answering
// false cancels the planning (plan.cancelled).
PackPlan planPack(const PackRequest &request, const Crc32Table &table,
                  const std::function<bool()> &beforeEntry = {});

// The name a mod folder's archives get by default: the base name of its one
// plugin (directly in the folder; names as in plan.leftOut), else the
// folder's own name.
QString defaultPackName(const QString &modFolder, const std::vector<LeftOutFile> &leftOut);

// The plugins directly in the mod folder, from plan.leftOut.
QStringList topLevelPlugins(const std::vector<LeftOutFile> &leftOut);

// Why NAME cannot name archives ("" when it can): it is empty, holds a
// folder separator, or is a name Windows cannot hold (windowsnames.h).
//
// The archives are named after request.name, else after request.plugin,
// else after the one plugin in the folder. Two or more plugins and neither
// given is a problem: which one loads the archives is the user's to say.
// No plugin of the name (and no light plugin asked for) is a warning, for
// the games that load archives by plugin; the light plugin is refused for
// games it is not written for, beside a plugin of its name, and where a
// file of its name is in the output folder.
QString packNameProblem(const QString &name);

// Where a file of a mod folder goes when the folder is packed for a game:
// into the texture archive, into the general one, nowhere (the kinds a game
// never loads from an archive, and the desktop's own files), or, for a file
// under textures/ that is no DDS texture, nowhere it could go.
//
// Names are archive names: relative to the mod folder, lower case, "/"
// between folders ("textures/armor/helmet_d.dds").
#pragma once

#include <QByteArray>
#include <QString>

enum class LeftOutKind {
    Plugin, // .esp, .esm, .esl: the game loads them from its data folder
    Archive, // .ba2
    ScriptSource, // .psc: only the compiled .pex is loaded
    DesktopFile, // Thumbs.db, desktop.ini, .DS_Store
    Excluded, // matched an --exclude pattern
    NotIncluded, // matched none of the --include patterns
};

// "plugin", "archive", "script source", "desktop file", "excluded",
// "not included"; with plural set "plugins", ... (the last two
// do not change).
QString leftOutKindName(LeftOutKind kind, bool plural = false);

enum class PackPlace {
    Textures, // a .dds under textures/
    Main, // every other file the game may load
    LeftOut, // see leftOutKind
    NotATexture, // under textures/ but not a .dds: it cannot go into the texture archive
};

// The place of the file by its archive name alone; for PackPlace::LeftOut,
// kind says why (patterns are the caller's).
PackPlace packPlaceFor(const QByteArray &archiveName, LeftOutKind *kind = nullptr);

// True for the desktop's own files (by the file name of the archive name).
bool isDesktopFile(const QByteArray &archiveName);
// True for a plugin directly in the mod folder (no folder in its name).
bool isTopLevelPlugin(const QByteArray &archiveName);

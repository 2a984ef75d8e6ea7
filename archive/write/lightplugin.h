// The smallest plugin that makes Fallout 4 load a mod's archives: a file
// NAME.esp holding nothing but its TES4 header record, flagged light, so
// that the game loads "NAME - Main.ba2" and "NAME - Textures.ba2" and the
// plugin takes no load-order slot of its own (docs/format.md, "The light
// plugin").
//
//   record header (24 bytes): "TES4", data size u32, flags u32 0x200
//     (light), form id u32 0, version control u32 0, form version u16 131,
//     u16 0
//   subrecords (type, u16 size, data), in this order:
//     HEDR 12: float 1.0, u32 records 0, u32 next object id 0x800
//     CNAM     the author, zero-ended
//     MAST     "Fallout4.esm", zero-ended
//     DATA 8:  u64 0 (the master's size, unused)
//     INTV 4:  u32 1
//
// Numbers are little-endian; the data size counts the subrecords. Only
// Fallout 4's header is known well enough to write: the other games are
// refused (lightPluginRefusal).
#pragma once

#include "format/gameloading.h"

#include <QByteArray>
#include <QString>

// Why no light plugin is written for the game ("" when one is).
QString lightPluginRefusal(Game game);

// The plugin's bytes, with author in CNAM (its UTF-8 bytes).
QByteArray lightPluginBytes(const QString &author = QStringLiteral("Korvo"));

// "NAME.esp".
QString lightPluginFileName(const QString &name);

// Writes the plugin to path through a safe save (the whole file or none);
// a file at path is never replaced (false, and why). False with why on
// any failure.
bool writeLightPlugin(const QString &path, QString *why);

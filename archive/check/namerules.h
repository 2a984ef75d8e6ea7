// The rules a file breaks by its name and size alone: junk that should
// never ship, sounds in a format the game does not play, images under
// textures/ that are no DDS file; and the kinds of files that belong
// stored in an archive.
#pragma once

#include "check/findings.h"

#include <cstdint>

// Adds what the file breaks. name is its archive name ("/" between
// folders, any letter case); size its bytes (unpacked, in an archive).
void checkFileName(const QString &name, uint64_t size, const QString &file, const QString &entry, CheckReport &report);

// True for a .wav file, by its name.
bool isWaveName(const QString &name);
// True for the files that belong stored: sounds (.wav .xwm .fuz), lip
// files (.lip) and string tables (.strings .dlstrings .ilstrings).
bool belongsStored(const QString &name);

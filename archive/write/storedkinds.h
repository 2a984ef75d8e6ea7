// The kinds of files that do not work compressed in an archive: the game
// streams sounds (wem, fuz, xwm, wav), lip-sync files (lip), Flash movies
// (swf) and compiled scripts (pex) straight from their bytes, and reads
// string tables (.strings, .dlstrings, .ilstrings) the same way. A save that stores by
// kind keeps these uncompressed and compresses the rest.
#pragma once

#include "write/pathrecord.h"

// True when the record's file is of such a kind (by its extension, in any
// letter case).
bool storedByKind(const PathRecord &rec);

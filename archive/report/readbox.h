// The box the window shows for an archive it could not read, where the
// refusal asks for one of its own: a version 3 archive of a compression
// method not yet supported, or a texture with more chunks than an entry
// can hold. Every other refusal is said in one line with its reason.
#pragma once

#include "read/ba2archive.h"
#include "report/resultbox.h"

// True, with box filled, when the last readArchive of archive was refused
// for a reason that has a box.
bool readRefusalBox(const Ba2Archive &archive, ResultBox &box);

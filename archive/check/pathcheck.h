// korvo-cli check's conductor: each path given is an archive (checked,
// with the plugins and INI files beside it), a loose file, or a folder (a
// mod folder before packing, or a game's Data folder): its archives at the
// top are checked, and whether the game loads them, and every other file
// below it as a loose file.
#pragma once

#include "check/checkoptions.h"
#include "check/findings.h"

#include <QStringList>

class Ba2Archive;

// The findings of every path, errors first. A path that is not there is an
// unreadable finding.
CheckReport checkPaths(const QStringList &paths, const CheckOptions &options);

// The same for an archive read already from path (the window's): its
// checks, and whether the game loads it from where it is. Errors first.
CheckReport checkReadArchive(Ba2Archive &archive, const QString &path, const CheckOptions &options);

// korvo-cli check's conductor: each path given is an archive (checked,
// with the plugins and INI files beside it), a loose file, or a folder (a
// mod folder before packing, or a game's Data folder): its archives at the
// top are checked, and whether the game loads them, and every other file
// below it as a loose file.
#pragma once

#include "check/checkoptions.h"
#include "check/findings.h"

#include <QStringList>

// The findings of every path, errors first. A path that is not there is an
// unreadable finding.
CheckReport checkPaths(const QStringList &paths, const CheckOptions &options);

// Opening an archive for the read commands of korvo-cli.
#pragma once

#include "read/ba2archive.h"

#include <QString>

// Reads the archive; on failure prints "cannot read PATH: REASON [CODE]"
// and returns false. Result boxes of the reader are not shown: its reason
// says the same in one line. An archive is read by seeking to its tables
// and items, so it must be a regular file: a pipe ("-", /dev/stdin fed by
// cat) or a device is refused before it is opened.
bool openArchiveForCli(Ba2Archive &archive, const QString &path);

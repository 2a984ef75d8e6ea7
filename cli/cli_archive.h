// Opening an archive for the read commands of korvo-cli.
#pragma once

#include "ba2archive.h"

#include <QString>

// Reads the archive; on failure prints "cannot read PATH: REASON [CODE]"
// and returns false. Result boxes of the reader are not shown: its reason says
// the same in one line.
bool openArchiveForCli(Ba2Archive &archive, const QString &path);

// Writes text and a newline to stdout (UTF-8).
void cliOut(const QString &text);

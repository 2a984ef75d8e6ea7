// Opening an archive for the read commands of korvo-cli.
#pragma once

#include "read/ba2archive.h"

#include <QString>

// Reads the archive; on failure prints "cannot read PATH: REASON [CODE]"
// and returns false. Result boxes of the reader are not shown: its reason says
// the same in one line.
bool openArchiveForCli(Ba2Archive &archive, const QString &path);

// Writes text and a newline to stdout (UTF-8).
void cliOut(const QString &text);

// Takes "--jobs N" or "--jobs=N" at args[i] (the threads that decode: 1 to
// 1024, 1 for everything on one thread), advancing i past its value. Returns
// false when args[i] is not the option; sets status to the usage error's
// exit status (after a message) when its value is missing or not a count.
bool takeJobsOption(const QStringList &args, int &i, int &jobs, int &status);

// The checks of one archive: its version against the game, its size, every
// entry against the name and texture rules and the kinds that belong
// stored, and every item decoded (read/verify.h).
#pragma once

#include "check/checkoptions.h"
#include "check/findings.h"

class Ba2Archive;

struct ArchiveCheckResult {
    bool read = false; // the reader took the archive
    bool texture = false; // "DX10"
};

// Opens and checks the archive at path; shown names it in findings.
ArchiveCheckResult checkArchiveFile(const QString &path, const QString &shown, const CheckOptions &options,
                                    CheckReport &report);
// The same for an archive read already (the window's).
void checkOpenArchive(Ba2Archive &archive, const QString &shown, const CheckOptions &options, CheckReport &report);

/*
 * Selects the kind of temporary file through a global switch, and finds out which kind a folder
 * gives by creating one.
 */
#include "tempfilemode.h"

#include "system/savefile.h"

TempFileMode::TempFileMode(bool named)
{
    setUnnamedTempFilesAllowed(!named);
}

TempFileMode::~TempFileMode()
{
    // Allows unnamed files outright instead of restoring an earlier setting, so these objects
    // should not be nested.
    setUnnamedTempFilesAllowed(true);
}

bool unnamedTempFilesIn(const QString &folder)
{
    PrivateTempFile probe;
    return probe.create(folder) && probe.isUnnamed();
}

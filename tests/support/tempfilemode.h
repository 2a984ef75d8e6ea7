// The two kinds of temporary file a save can make, for tests that run each:
// unnamed (where the file system has them) and named, as on systems
// without unnamed files.
#pragma once

#include <QString>

// Forces named temporary files for the life of the object when asked.
struct TempFileMode {
    explicit TempFileMode(bool named);
    ~TempFileMode();
    TempFileMode(const TempFileMode &) = delete;
    TempFileMode &operator=(const TempFileMode &) = delete;
};

// Whether a save's temporary in folder is an unnamed file (as it is unless
// named ones are forced or the file system has none).
bool unnamedTempFilesIn(const QString &folder);

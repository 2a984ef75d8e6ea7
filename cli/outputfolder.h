// The output folder of a command (extract's OUTDIR, pack's -o), made with
// the folders above it when it is missing, as mkdir -p does.
#pragma once

#include <QString>

// The folder at path, with the folders above it, unless it is there. False
// after a message naming the first folder that could not be made and why.
bool makeOutputFolder(const QString &path);

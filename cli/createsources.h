// The files korvo-cli create archives, and their names.
//
// Without a root folder a folder given is named from its own name (mymod/
// meshes/a.nif for MyMod) and a file by its bare name, as the window names
// what is dropped on it. With a root folder (-C DIR, --root DIR) every path
// is named by its path below the root, a file keeping its folders (meshes/
// a.nif for meshes/a.nif, whether it is given as a file or within the folder
// meshes or "."). Hidden files and folders are archived like any other.
// --include and --exclude patterns then choose among the names; a path that
// could not be added but that they leave out anyway is no refusal.
#pragma once

#include "read/namepatterns.h"
#include "write/loosefiles.h"

#include <QString>
#include <QStringList>

struct CreateSources {
    LooseFileList list; // the files to archive, unsorted
    QStringList missing; // paths given that do not exist (without a root folder)
    RefusedPaths refused; // paths that could not be added, and why
    QStringList leftOut; // files the patterns left out, as found on disk
};

// Gathers every path given (relative ones from the current folder, or from
// rootFolder when it is not empty). include: when not empty, only names
// that match one of them; exclude: never names that match one. A path with
// a NUL in it is refused, shown with the NUL as "\0": the system would
// open it only as far as the NUL.
void gatherCreateSources(const QStringList &paths, const QString &rootFolder, const NamePatternList &include,
                         const NamePatternList &exclude, const Crc32Table &table, CreateSources &out);

// Whether the game loads the archives of a folder at all: by the name of a
// plugin beside them, or by an INI list; for Fallout 76, which loads no
// plugins, the line its INI needs. And, for Fallout 4, whether the folder
// holds more archives than the game loads in all.
#pragma once

#include "check/checkoptions.h"
#include "check/findings.h"

#include <functional>

struct FolderArchives {
    QStringList archives; // file names, in the folder
    QStringList plugins; // file names of the plugins in the folder
    QStringList listed; // archive names the INI files list
    int general = 0; // archives read, by kind
    int textures = 0;
};

// The archive names INI files list; files that are not there are passed over.
QStringList archivesListedInIniFiles(const QStringList &paths);
// The INI files a game reads archive lists from, where they would be for a
// folder: in it, and in the folder above (the game's own folder, for a Data
// folder), with options.iniFiles.
QStringList iniFilesFor(const QString &folder, const CheckOptions &options);

// Adds a finding for each archive the game will not load (shown gives the
// name findings use for an archive's file name), the Fallout 76 INI line
// (as a finding on folderShown), and the count against the limits.
void checkFolderLoading(const FolderArchives &folder, const QString &folderShown,
                        const std::function<QString(const QString &)> &shown, const CheckOptions &options,
                        CheckReport &report);

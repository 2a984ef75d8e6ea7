// Whether a folder's file system tells names apart that differ only in
// letter case. It is asked of the folder itself: one machine can have both
// kinds (a FAT or NTFS drive beside ext4, an ext4 folder with casefolding).
#pragma once

#include <QString>

// True when folder (an existing folder) takes a name in other letter case
// for the same file. Found out with a hidden file of a fresh name made in
// the folder and removed again; false when none can be made there.
bool folderIgnoresCase(const QString &folder);

// The hidden temporaries of extraction (system/hiddentemps.h): a named
// file of an entry, and the name an unnamed one gets beside its
// destination before it is renamed over what is there, is
// ".korvo-extract-" followed by 16 lower-case hex digits and ".tmp". One
// is left behind when its run is killed between the link and the rename,
// or while a named file is written, and the next run into that folder
// removes it.
#pragma once

#include "system/hiddentemps.h"

#include <QByteArray>
#include <QString>

// ".korvo-extract-<16 random hex digits>.tmp", the file name alone.
QByteArray newExtractTempName();

// True for exactly the names newExtractTempName makes.
bool isExtractTempName(const QByteArray &fileName);

// Removes each temporary of extraction in the folder that no run has in
// use, and returns how many it removed. folderFd: an open folder (POSIX);
// folderPath: the same folder, which Windows uses instead.
int removeStaleExtractTemps(int folderFd, const QString &folderPath);

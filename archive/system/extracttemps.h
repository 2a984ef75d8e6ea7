// The hidden temporaries of extraction: their names, and the removal of
// those that a run killed before its end left behind.
//
// A named file of an entry, and the name an unnamed one gets beside its
// destination before it is renamed over what is there, is
// ".korvo-extract-" followed by 16 lower-case hex digits and ".tmp", a name
// only extraction makes. While its run goes on the file carries the mark
// of savetemps.h (markInUse: a lock on the open file, on Windows the share
// mode of its handle). One of those names without the mark is the leftover
// of a run that ended without placing or removing it (killed between the
// link and the rename, or while a named file was written), and the next
// run into that folder removes it.
#pragma once

#include <QByteArray>
#include <QString>

// ".korvo-extract-<16 random hex digits>.tmp", the file name alone.
QByteArray newExtractTempName();

// True for exactly the names newExtractTempName makes.
bool isExtractTempName(const QByteArray &fileName);

// Removes each temporary of extraction in the folder that no run has in
// use, and returns how many it removed. folderFd: an open folder (POSIX);
// folderPath: the same folder, which Windows uses instead. Anything it
// cannot check (not a regular file, a link, on a file system without
// locks) stays.
int removeStaleExtractTemps(int folderFd, const QString &folderPath);

// Moving a finished file to its place in the same file system: the
// destination is replaced in one step, never truncated or removed first, so
// it is at every moment either the old file or the new one.
#pragma once

#include <QString>

// Moves the file at from to to, replacing a file there. False, with the
// system's reason in error, when the move failed; the destination is then
// as it was.
bool moveReplacing(const QString &from, const QString &to, QString *error);

// Has the system put the folder's entries (new names) on the disk. Some
// file systems cannot flush a folder; their renames are as durable as they
// get, and that is no failure.
bool syncFolderEntries(const QString &folder, QString *error);

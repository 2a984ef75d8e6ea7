// The hidden temporaries of saves: their names, the mark that one is in use,
// and the removal of those that a save killed before its end left behind.
//
// A save's temporary is named ".korvo-save-" followed by 24 lower-case hex
// digits and ".tmp", a name that only a save makes (earlier builds used
// other lengths of the random part; files of those names are left alone,
// since they cannot be told from a user's). While its save runs, the
// temporary carries an advisory lock on its open file: an open file
// description lock on Linux, flock on other POSIX systems, and on Windows
// the share mode of its open handle, which refuses its deletion. A
// temporary of that name with no lock is one whose save has ended without
// removing it (killed between placing its data and the final rename, or a
// named temporary killed at any point), and any later save into the folder
// removes it.
#pragma once

#include <QByteArray>
#include <QString>

// ".korvo-save-<24 random hex digits>.tmp".
QByteArray newSaveTempName();
// folder + "/" + newSaveTempName().
QString newSaveTempPath(const QString &folder);

// True for exactly the names newSaveTempPath makes (the file name alone).
bool isSaveTempName(const QByteArray &fileName);

enum class InUseMark {
    Marked, // the file is locked until its descriptor is closed
    Busy, // another save holds it for a moment: it is checking whether the file is stale
    Unavailable, // the file system keeps no locks; no save can remove the file either
};

// Locks the open file (a descriptor open for writing) as in use by this
// save, without waiting.
InUseMark markInUse(int fd);

// Removes each temporary of a save in folder that no save has in use, and
// returns how many it removed. Anything it cannot check (not a regular
// file, a link, unreadable, on a file system without locks) stays.
int removeStaleSaveTemps(const QString &folder);
#if !defined(Q_OS_WIN)
// The same in the folder open at folderFd: each temporary is looked at and
// removed relative to it.
int removeStaleSaveTempsAt(int folderFd);
#endif

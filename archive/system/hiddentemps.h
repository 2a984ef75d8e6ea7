// The hidden temporaries that saves and extraction make beside the files
// they place: their names, the mark that one is in use, and the removal of
// those that a run killed before its end left behind.
//
// A kind of temporary is a prefix (".korvo-save-", ".korvo-extract-")
// followed by a fixed number of lower-case hex digits and ".tmp": a name
// that only that kind's run makes. While its run goes on, the temporary
// carries an advisory lock on its open file: an open file description lock
// on Linux, flock on other POSIX systems, and on Windows its open handle
// itself: a file that any handle has open cannot be opened with no sharing,
// which is how the removal opens it (exclusiveopen.h). A temporary of the
// kind's name without the lock is one whose run ended without placing or
// removing it, and the next run into the folder removes it.
#pragma once

#include <QByteArray>
#include <QString>

struct HiddenTempKind {
    const char *prefix; // ".korvo-save-"
    int digits; // the random hex digits after it
};

// prefix + digits random hex digits + ".tmp", the file name alone.
QByteArray newHiddenTempName(const HiddenTempKind &kind);

// True for exactly the names newHiddenTempName makes for the kind.
bool isHiddenTempName(const HiddenTempKind &kind, const QByteArray &fileName);

enum class InUseMark {
    Marked, // the file is locked until its descriptor is closed
    Busy, // another run holds it for a moment: it is checking whether the file is stale
    Unavailable, // the file system keeps no locks; no run can remove the file either
};

// Locks the open file (a descriptor open for writing) as in use by this
// run, without waiting.
InUseMark markInUse(int fd);

// Removes each temporary of the kind in the folder that no run has in use,
// and returns how many it removed. Anything it cannot check (not a regular
// file, a link, unreadable, on a file system without locks) stays.
int removeStaleHiddenTemps(const HiddenTempKind &kind, const QString &folder);
#if !defined(Q_OS_WIN)
// The same in the folder open at folderFd: each temporary is looked at and
// removed relative to it.
int removeStaleHiddenTempsAt(const HiddenTempKind &kind, int folderFd);
#endif

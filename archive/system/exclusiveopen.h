// Windows handles that keep every other handle out, and what is built on
// them: a lock file held while a run goes on, a folder held so that it
// cannot be renamed or removed, and the removal of a file that no handle
// has open.
//
// A file opened with no sharing cannot be opened again, by this process or
// another, until that handle is closed; the system closes it when the
// process ends, however it ends (TerminateProcess included). A lock file is
// opened so and deleted when it is closed: while it is there and cannot be
// opened, a run holds it; when it can be opened, or is missing, none does.
// POSIX systems have flock and open file description locks for this
// (hiddentemps.h, packstaging.h); nothing here is built there.
#pragma once

#include <QString>

#if defined(Q_OS_WIN)

class HeldLockFile {
public:
    HeldLockFile() = default;
    ~HeldLockFile() { release(); }
    HeldLockFile(const HeldLockFile &) = delete;
    HeldLockFile &operator=(const HeldLockFile &) = delete;

    // Opens the lock file at path with no sharing, to be deleted once
    // closed: made new, or with mayExist the one there (a new one when
    // there is none). False when another handle has it open or is removing
    // it, when something else has that name (with mayExist, anything but a
    // plain file), or when the folder refuses it.
    bool take(const QString &path, bool mayExist);
    // Closes it: the file goes.
    void release();

private:
    void *m_handle = nullptr;
};

// A folder (not a symbolic link or a junction) opened so that, while it is
// held, nobody renames or removes it; what is in it stays free.
class HeldFolder {
public:
    HeldFolder() = default;
    ~HeldFolder() { release(); }
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;

    // False when path is no folder, a link or a junction, or cannot be
    // opened so.
    bool hold(const QString &path);
    void release();

private:
    void *m_handle = nullptr;
};

// Removes the file at path in one step when no handle to it is open
// anywhere: it is opened with no sharing and deleted on close. False when
// a handle has it open, when it is a folder or a link, or when it cannot be
// removed.
bool removeIfNotOpen(const QString &path);

// Creates the file at path, new, for reading and writing, and returns a
// C runtime descriptor of it (-1 with the system's error code in error).
// It is opened with every sharing: it may be moved to its place while it is
// open, and removeIfNotOpen leaves it alone until it is closed.
int createMovableWhileOpen(const QString &path, unsigned long &error);

#endif

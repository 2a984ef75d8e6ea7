// Files without a name (Linux's O_TMPFILE), as saves and extraction write
// them, and how such a file gets its name once it is complete. Only where
// the system has them; elsewhere callers use files with hidden names.
#pragma once

#include <QByteArray>

#include <fcntl.h>

#include <functional>

#if defined(__linux__) && defined(O_TMPFILE)
#define KORVO_HAS_UNNAMED_FILES 1

// Whether an open of a folder with O_TMPFILE failed because its file system
// has no unnamed files (a named file is made instead), not for a reason a
// named file would meet too (missing, not writable, full...).
bool unnamedFilesRefused(int error);

// Whether unnamed files can be linked in through /proc (it may not be mounted).
bool unnamedFilesLinkable();

// Gives the unnamed file of fd the name name in the folder of folderFd.
// False with errno set (EEXIST when something is there). No link on the
// way to that folder is followed, since there is no way.
bool linkUnnamedAt(int fd, int folderFd, const QByteArray &name);
// Puts the unnamed file of fd at name in the folder of folderFd. When
// nothing is there (and occupied does not say something was seen), it is
// linked there directly; otherwise it is linked under the name asideName()
// gives, beside it, and renamed over name, which replaces what is there in
// one step. linked() runs right after the file got a name (before the
// rename); replaced tells whether the rename was needed. False with errno
// set; the destination is then as it was.
bool placeUnnamedFileAt(int fd, int folderFd, const QByteArray &name, bool occupied,
                        const std::function<QByteArray()> &asideName, const std::function<void()> &linked,
                        bool &replaced);
// The same, with mayReplace() asked right before the rename over what is
// there: when it says no, the aside name goes again and the call fails
// with errno EEXIST, the destination as it was. For a save, which replaces
// a regular file only, never what took its place meanwhile.
bool placeUnnamedFileAt(int fd, int folderFd, const QByteArray &name, bool occupied,
                        const std::function<QByteArray()> &asideName, const std::function<void()> &linked,
                        const std::function<bool()> &mayReplace, bool &replaced);
#endif

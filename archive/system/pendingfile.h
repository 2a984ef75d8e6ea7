// An extracted file while it is being written: it has no name, or a private
// one, until it is complete, and is then placed under its name in one step.
//
// On Linux the file is made in its folder without a name (O_TMPFILE): a run
// that fails, is cancelled or is killed leaves nothing of it, and placing it
// links it in. Elsewhere, and on file systems without unnamed files, it gets
// a fresh hidden name (".korvo-extract-….tmp") that no other file had when
// it was created, and placing it renames it. Placing replaces whatever file
// or link is under the name (never a folder) in one step, so the old file
// is whole until then; a hard link of the old file elsewhere keeps the old
// bytes, since nothing is ever written through it.
//
// The folder is an open one of an output tree (outputtree.h): the file is
// made, linked and renamed relative to its descriptor, never through a
// path. A hidden name the file has (its own, or the one beside its
// destination that an unnamed file gets before it is renamed over what is
// there) is marked in use for as long as the file is open, so that another
// run removes it only once this one is gone (extracttemps.h).
//
// Placing does not flush anything to the disk: extraction makes copies that
// can be made again, and a flush per file would cost more than writing it.
#pragma once

#include "system/outputtree.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile(); // discards a file that was not placed
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    // Makes the file in folder. False with the system's error
    // (errorCode(), errorString()).
    bool create(const OutputFolderRef &folder);
    bool isOpen() const;

    // Writes all size bytes; false with the system's error.
    bool write(const char *data, size_t size);

    // Writes all size bytes at offset, leaving the file's position as it
    // is: several threads may write parts of the file at once, each to its
    // own range. False with the system's error in error (the file's own
    // errorCode() is left alone, as other threads may be writing).
    bool writeAt(const char *data, size_t size, uint64_t offset, int &error) const;

    // Closes the file and puts it at destination, a name in the folder it
    // was made in. False with the system's error; the file is then gone
    // and destination as it was. occupied: something was seen at
    // destination, which saves trying the way for a free name first.
    bool place(const QString &destination, bool occupied = false);

    // Closes the file and forgets it: nothing of it stays.
    void discard();

    int errorCode() const { return m_error; } // errno (POSIX) or GetLastError (Windows)
    QString errorString() const;

private:
    bool fail(int error);
    bool closeFile();
    bool placeUnnamed(const QByteArray &destination, bool occupied);
    bool placeNamed(const QByteArray &destination);

    int m_fd = -1;
    bool m_unnamed = false;
    OutputFolderRef m_folder;
    QByteArray m_name; // the hidden name of a named file in m_folder, encoded
    int m_error = 0;
};

// false makes every file a named one, as where there are no unnamed files;
// tests use it to run that way here. True by default.
void setUnnamedOutputFilesAllowed(bool allowed);

// Called (when set) at each step where a hidden name is in place while its
// file is held: "named" once a named file is made and marked, "linked
// aside" once an unnamed file got its name beside its destination, just
// before the rename. Tests stop a run there.
void setPendingFileObserver(const std::function<void(const char *step)> &observer);

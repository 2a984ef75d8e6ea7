// The files of one save: temporary files that belong to that save alone, and
// the durable move of the finished archive over its destination.
//
// A temporary file is created exclusively in the destination's folder. On
// Linux it has no name at all (O_TMPFILE): a save that is killed leaves
// nothing behind, and the finished file is linked into place at the end.
// Elsewhere, and where the file system has no unnamed files, it gets a
// fresh unique name that no other file had when it was created. A
// temporary is marked as in use while its save runs, and each save first
// removes the temporaries that killed saves left in its folder
// (savetemps.h). Nothing but the saves' own temporaries and the destination
// is ever removed, truncated or replaced.
//
// The folder is opened once, when the temporary is created, and held to
// the end: the temporary is made, the stale ones removed and the finished
// file placed relative to that descriptor, so that a folder swapped for a
// symbolic link during the save cannot lead the archive anywhere else. Only
// a regular file, or nothing, is ever replaced: a pipe, a device or a
// folder at the destination is refused (saveDestinationProblem), before
// the save begins and again right before the rename.
//
// The new archive takes the place of the file it replaces as that file
// was: with its permission bits and, where the user may set it, its group.
// A destination that is a symbolic link is saved through: the file it leads
// to is replaced, and the link stays.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QFile;

class PrivateTempFile {
public:
    PrivateTempFile();
    ~PrivateTempFile(); // closes; a temporary that was not committed vanishes
    PrivateTempFile(const PrivateTempFile &) = delete;
    PrivateTempFile &operator=(const PrivateTempFile &) = delete;

    // Creates the file in folder, open for reading and writing, after
    // removing the stale temporaries of earlier saves there. On failure
    // errorString() gives the system's reason.
    bool create(const QString &folder);
    // The same in the folder of the file that a save to destination
    // replaces: the folder of the file a symbolic link leads to, which a
    // temporary beside the link itself could not be renamed into when it is
    // on another file system. That file, as the link chain names it now, is
    // what commitTo(destination) replaces. Refuses a destination that is not
    // a regular file (saveDestinationProblem).
    bool createFor(const QString &destination);
#if !defined(Q_OS_WIN)
    // The same in the folder open at folderFd (which stays the caller's),
    // whose path destination's folder part is: for a save into a folder
    // the caller holds, such as a pack's staging folder. commitTo
    // (destination) puts the file at destination's name in that folder.
    bool createIn(int folderFd, const QString &destination);
#endif
    QFile &file();
    void close(); // when open
    bool isUnnamed() const { return m_fd >= 0; }

    // Writes Qt's buffer out and has the system put the file on the disk.
    bool sync();
    // Puts the file at destination (through a symbolic link there, to the
    // file it leads to), replacing a file there in one step, and flushes the
    // folder so the new name survives a crash. The file goes into the folder
    // the temporary was made in: a destination whose folder is another one
    // now is refused. The file takes the mode and,
    // where the user may, the group of the file it replaces. Before the
    // replacement the destination is untouched; when the replacement itself
    // fails the old file is still there.
    bool commitTo(const QString &destination);
    // True when commitTo failed only in its last step, with the archive
    // already in place.
    bool placed() const { return m_placed; }

    QString errorString() const { return m_error; }

private:
    bool fail(const QString &reason);
    bool openFolder(const QString &folder);
    bool createUnnamed(bool &done);
    bool createNamed(const QString &folder);
    bool nameFor(const QString &destination, QString &target);
    bool takeAttributesOf(const QString &target);
    bool commitNamed(const QString &target);
    bool commitUnnamed(const QString &target);
    bool syncFolder(const QString &folder);

    QString m_folder;
    std::unique_ptr<QFile> m_unnamed;
    std::unique_ptr<QFile> m_named;
    QString m_namedPath; // the named file's path until it is placed or removed
    int m_fd = -1; // the unnamed file's descriptor
    int m_folderFd = -1; // the folder the temporary is in, held to the end (POSIX)
    QString m_destination; // as createFor was given it
    QString m_targetName; // the name in m_folder that a save to m_destination replaces
    bool m_placed = false;
    QString m_error;
};

// false makes every temporary a named one, as on systems without unnamed
// files; tests use it to run the fallback here. True by default.
void setUnnamedTempFilesAllowed(bool allowed);

// Why nothing may be saved at path: "" when a regular file is there (or a
// symbolic link to one) or nothing, otherwise "the archive must be a
// regular file, not a pipe or a device [not-a-file]" (or "not a folder").
// Saves check it before they begin any work.
QString saveDestinationProblem(const QString &path);
// That reason for a folder (folder true) or anything else that is not a
// regular file.
QString notAFileReason(bool folder);

// The file a save to path replaces: path itself, or what the symbolic link
// at path leads to, link after link, resolved against each link's folder.
// "" for a chain of links that never ends.
QString saveTarget(const QString &path);

// Sees each durable step of a save as it is done: "sync file", "link",
// "rename", "sync folder". For tests; empty by default.
void setSaveStepObserver(std::function<void(const QString &step)> observer);
// Called when a named temporary, complete, is about to be renamed over its
// destination: the last moment another save into the folder could take it
// for stale. For tests; empty by default.
void setBeforeMoveObserver(std::function<void()> observer);

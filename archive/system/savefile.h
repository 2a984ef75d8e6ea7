// The files of one save: temporary files that belong to that save alone, and
// the durable move of the finished archive over its destination.
//
// A temporary file is created exclusively in the destination's folder. On
// Linux it has no name at all (O_TMPFILE): a save that is killed leaves
// nothing behind, and the finished file is linked into place at the end.
// Elsewhere, and where the file system has no unnamed files, it gets a
// fresh unique name that no other file had when it was created. Nothing but
// the save's own temporaries and the destination is ever removed, truncated
// or replaced.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QFile;
class QTemporaryFile;

// Which file or folder a path leads to (through links), to tell whether two
// paths are the same one. Invalid when the path leads to nothing.
struct FileIdentity {
    bool valid = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    QString canonicalPath; // where device and inode are not available

    static FileIdentity ofPath(const QString &path);
    bool operator==(const FileIdentity &o) const;
};

class PrivateTempFile {
public:
    PrivateTempFile();
    ~PrivateTempFile(); // closes; a temporary that was not committed vanishes
    PrivateTempFile(const PrivateTempFile &) = delete;
    PrivateTempFile &operator=(const PrivateTempFile &) = delete;

    // Creates the file in folder, open for reading and writing. On failure
    // errorString() gives the system's reason.
    bool create(const QString &folder);
    QFile &file();
    void close(); // when open
    bool isUnnamed() const { return m_fd >= 0; }

    // Writes Qt's buffer out and has the system put the file on the disk.
    bool sync();
    // Puts the file at destination, replacing a file there in one step, and
    // flushes the folder so the new name survives a crash. Before the
    // replacement the destination is untouched; when the replacement itself
    // fails the old file is still there.
    bool commitTo(const QString &destination);
    // True when commitTo failed only in its last step, with the archive
    // already in place.
    bool placed() const { return m_placed; }

    QString errorString() const { return m_error; }

private:
    bool fail(const QString &reason);
    bool commitUnnamed(const QString &destination);
    bool syncFolder();

    QString m_folder;
    std::unique_ptr<QFile> m_unnamed;
    std::unique_ptr<QTemporaryFile> m_named;
    int m_fd = -1; // the unnamed file's descriptor
    bool m_placed = false;
    QString m_error;
};

// false makes every temporary a named one, as on systems without unnamed
// files; tests use it to run the fallback here. True by default.
void setUnnamedTempFilesAllowed(bool allowed);

// Sees each durable step of a save as it is done: "sync file", "link",
// "rename", "sync folder". For tests; empty by default.
void setSaveStepObserver(std::function<void(const QString &step)> observer);

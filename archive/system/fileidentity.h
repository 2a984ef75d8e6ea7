// Which file or folder a path leads to (through links), to tell whether two
// paths are the same one: the same folder reached twice, or the archive
// being written among the files it is written from.
#pragma once

#include <QFile>
#include <QString>

#include <cstdint>

struct FileIdentity {
    bool valid = false; // false when the path leads to nothing
    uint64_t device = 0;
    uint64_t inode = 0;
    QString canonicalPath; // where device and inode are not available

    // size, when given, is set to the size of what the path leads to (0
    // when it leads to nothing), from the same look at it.
    static FileIdentity ofPath(const QString &path, uint64_t *size = nullptr);
    // The file open in file, whatever its name is now (Windows: its name).
    static FileIdentity ofOpenFile(const QFile &file);
    bool operator==(const FileIdentity &o) const;
};

// What Qt's folder listing does not tell: which folder a path is (to see a
// link that leads back into a folder being scanned), whether a folder could
// be read at all, and which of its entries have names that the file system's
// encoding cannot decode (Qt leaves those out of its listing).
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// A key that is equal for two paths of the same folder: device and inode
// where the system has them, the canonical path elsewhere. Empty when the
// folder cannot be looked up.
QByteArray folderIdentity(const QString &path);

struct UndecodableEntry {
    QByteArray name; // the name's raw bytes
    bool folder = false;
};

struct FolderCheck {
    bool readable = true;
    QString error; // the system's reason when the folder cannot be read
    // Entries whose names do not decode, hidden ones (a leading '.') left
    // out as the folder listing leaves them out.
    std::vector<UndecodableEntry> undecodable;
};

// Reads the folder's entries once through the system's own listing. Where
// there is none to read (not a POSIX system), only Qt's readable flag is
// consulted and no names are reported.
FolderCheck checkFolder(const QString &path);

// What Qt's folder listing does not tell: whether a folder could be read at
// all, and which of its entries the listing leaves out: names that the file
// system's encoding cannot decode, and entries that are neither file nor
// folder.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

struct UnlistedEntry {
    enum Kind {
        Undecodable, // a name the file system's encoding cannot decode
        Special, // a pipe, socket or device
        DanglingLink, // a link to something that does not exist
        LinkLoop, // a link that leads, link after link, back to itself
    };
    QByteArray name; // the name's raw bytes
    Kind kind = Special;
    bool folder = false; // an undecodable name of a folder
};

struct FolderCheck {
    bool readable = true;
    QString error; // the system's reason when the folder cannot be read
    std::vector<UnlistedEntry> unlisted;
};

// Reads the folder's entries once, through the system's own listing where
// there is one (POSIX), through Qt's listing of system entries elsewhere
// (where names cannot be undecodable). Hidden entries (a leading '.', or
// the hidden attribute) are looked at only when withHidden is true, for a
// listing that takes them in too.
FolderCheck checkFolder(const QString &path, bool withHidden = false);

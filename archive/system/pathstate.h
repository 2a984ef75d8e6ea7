// What is at a path right now, as extraction needs to know it before it
// writes there: nothing, a folder, or something else (a file, a link, a
// device), and when it was last modified.
#pragma once

#include <QString>

#include <cstdint>

struct PathState {
    bool exists = false; // something is there, a link that leads nowhere included
    bool isDirectory = false; // a folder, or a link to one
    bool isSymLink = false;
    // When what is there (for a link: what it leads to) was last modified,
    // in nanoseconds since 1970; 0 when unknown.
    int64_t modifiedNs = 0;
};

// Looks at path without following a link there, then at what the link
// leads to. Only reads the file system.
PathState pathStateOf(const QString &path);

// The system's words for a folder where a file was to go ("Is a directory").
QString folderInTheWayText();

// What a save or a run must not replace, made for a test: a pipe, a device,
// a folder, or a symbolic link to a pipe.
#pragma once

#include <QString>

// Makes a pipe ("pipe"), a device with the null device's numbers
// ("device", root only), a folder ("folder"), or a link to a pipe at
// "<path>.pipe" ("link") at path; false when it cannot be made.
bool makeNode(const QString &kind, const QString &path);

// Whether path is still what makeNode made there.
bool nodeKept(const QString &kind, const QString &path);

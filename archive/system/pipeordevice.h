// Whether a path leads to a pipe or a device: neither a file nor a folder,
// so nothing an archive can be read from by seeking, and something whose
// reads may wait on another program for ever.
#pragma once

#include <QString>

// True for a pipe, a socket or a device (on Windows: a named pipe, or a
// character device such as NUL); false for a file, a folder, or nothing
// there. Opens nothing for reading: on Windows a named pipe is connected
// to for a moment, which its server sees as a client that went away.
bool isPipeOrDevice(const QString &path);

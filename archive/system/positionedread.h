// Reads of an open file at positions, which any thread may make without
// moving the file's own position: the descriptor's pread on POSIX systems.
// Elsewhere there are none, and only the thread that owns the file reads it.
#pragma once

#include <QString>

#include <cstdint>

class QFile;

// The handle of the open file for reads at a position (its descriptor), or
// -1 where there is none.
int positionedReadHandle(const QFile &file);

// Reads n bytes at offset of handle as QFile reads them: until all are
// read, the end of the file or an error, retrying a read that a signal
// interrupted. True when all were read; otherwise why is the system's
// reason, "end of file", or, where there are no reads at positions, "no
// reads at a position on this system".
bool readAtPosition(int handle, uint64_t offset, char *into, uint64_t n, QString &why);

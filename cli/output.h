// What korvo-cli writes: its results on standard output, through one buffer
// that is checked, and its messages on standard error.
//
// A failed write to standard output is never ignored: from the first one
// on, nothing more is written, and the command ends with "write error:
// REASON" and exit status 1 (see finishOutput). A closed pipe ends the
// process quietly, as the system's SIGPIPE does by default.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

// Appends UTF-8 text to standard output; cliOut adds a newline.
void cliOut(const QString &line);
void cliOutText(const QString &text);
void cliOutBytes(const char *data, size_t size);
// The buffer itself, for callers that format many lines into it; call
// cliOutFlushIfFull after appending.
QByteArray &cliOutBuffer();
void cliOutFlushIfFull();
// Writes what is buffered now (before a message on stderr or a line that
// must be seen at once).
void cliOutFlush();

// Writes "korvo-cli: MESSAGE" and a newline on standard error, after what
// standard output holds so far, so that on a terminal both appear in the
// order they were said.
void cliError(const QString &message);
// Writes text to standard error as it is, after what standard output holds
// so far (as cliError does).
void cliErrText(const QString &text);

// The one status line (progress) on a terminal's standard error: drawn in
// place over the last one, and erased before anything else is written to
// standard error, or to standard output when that is a terminal too, so
// that no message ever ends up behind it. An empty line erases it.
void cliStatusLine(const QString &line);

// Flushes standard output. Returns status, or 1 after "korvo-cli: write
// error: REASON" on stderr when some write to standard output failed.
int finishOutput(int status);

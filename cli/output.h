// What korvo-cli writes: its results on standard output, through one buffer
// that is checked, and its messages on standard error.
//
// Text from an archive or a file system is never allowed to steer the
// terminal: messages on standard error have their control characters
// escaped always (controlescapes.h), lines of results only when standard
// output is a terminal; into a file or a pipe, results are exact.
//
// A failed write to standard output is never ignored: from the first one
// on, nothing more is written, and the command ends with "write error:
// REASON" and exit status 1 (see finishOutput). A closed pipe ends the
// process quietly, as the system's SIGPIPE does by default.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

// Appends a line of UTF-8 text to standard output, and a newline; on a
// terminal, its control characters (a line break too) are escaped.
void cliOut(const QString &line);
// Appends text (such as --help) as it is.
void cliOutText(const QString &text);
void cliOutBytes(const char *data, size_t size);
// True when standard output is a terminal, where results are shown with
// their control characters escaped (for callers that format into the
// buffer themselves).
bool cliOutOnTerminal();
// The buffer itself, for callers that format many lines into it; call
// cliOutFlushIfFull after appending.
QByteArray &cliOutBuffer();
void cliOutFlushIfFull();
// Writes what is buffered now (before a message on stderr or a line that
// must be seen at once).
void cliOutFlush();

// Writes "korvo-cli: MESSAGE" and a newline on standard error, after what
// standard output holds so far, so that on a terminal both appear in the
// order they were said. The message is one line: its control characters,
// line breaks too, are escaped.
void cliError(const QString &message);
// Writes text to standard error after what standard output holds so far
// (as cliError does), its control characters escaped but its line breaks
// kept.
void cliErrText(const QString &text);

// The one status line (progress) on a terminal's standard error: drawn in
// place over the last one, and erased before anything else is written to
// standard error, or to standard output when that is a terminal too, so
// that no message ever ends up behind it. An empty line erases it.
void cliStatusLine(const QString &line);

// Flushes standard output. Returns status, or 1 after "korvo-cli: write
// error: REASON" on stderr when some write to standard output failed.
int finishOutput(int status);

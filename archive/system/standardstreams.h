// The process's standard output and error as the platform has them: whether
// one is a terminal, how wide it is, and writing bytes to one whole.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

enum class StandardStream { Input = 0, Output = 1, Error = 2 };

// Puts standard input, output and error in binary mode where the C library
// would turn "\n" into "\r\n" (Windows), so that korvo-cli writes the same
// bytes everywhere and reads its input as it is. Does nothing elsewhere.
void useBinaryStandardStreams();

// True when the stream is a terminal (not a file, pipe or device).
bool isTerminal(StandardStream stream);

// The terminal's width in columns, or 0 when it is not a terminal or does
// not say.
int terminalColumns(StandardStream stream);

// Writes size bytes to the stream, retrying short writes. A write that a
// signal interrupts is retried unless stop (when given) answers true. False
// when the bytes could not all be written; *reason is then the system's
// text ("No space left on device").
bool writeStandardStream(StandardStream stream, const char *data, size_t size, QString *reason,
                         bool (*stop)() = nullptr);

// Reads standard input to its end into bytes. A read that a signal
// interrupts is retried unless stop (when given) answers true. False when
// it could not be read; *reason is then the system's text.
bool readStandardInput(QByteArray &bytes, QString *reason, bool (*stop)() = nullptr);

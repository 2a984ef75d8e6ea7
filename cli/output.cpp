/*
 * Gathers standard output in one buffer that is written in large pieces, while messages and the
 * status line go straight to standard error. Messages flush the buffer first, so that they appear
 * after the output that preceded them. A failed write is only remembered until finishOutput
 * reports it, so that call has to come after all other output.
 */
#include "output.h"

#include "controlescapes.h"

#include "system/interruption.h"
#include "system/standardstreams.h"

namespace {

constexpr int kFlushAt = 64 * 1024;

void writeError(const QByteArray &bytes)
{
    writeStandardStream(StandardStream::Error, bytes.constData(), size_t(bytes.size()), nullptr, interrupted);
}

// Whether a status line stands on standard error now.
bool g_statusShown = false;

void eraseStatusLine()
{
    if (g_statusShown) {
        // Returns to the start of the line and clears it to its end.
        writeError("\r\x1b[K");
        g_statusShown = false;
    }
}

struct StandardOutput {
    QByteArray buffer;
    bool failed = false;
    QString reason;
    const bool onTerminal = isTerminal(StandardStream::Output);
    const bool sharesTerminal = onTerminal && isTerminal(StandardStream::Error);

    StandardOutput() { buffer.reserve(2 * kFlushAt); }

    void flush()
    {
        // Output on the same terminal would otherwise run on from the status line.
        if (sharesTerminal && !buffer.isEmpty())
            eraseStatusLine();
        // After one failure nothing more is written, and reason keeps the cause of that failure.
        // The buffer is emptied all the same, so it cannot grow without end.
        if (!failed && !buffer.isEmpty() &&
            !writeStandardStream(StandardStream::Output, buffer.constData(), size_t(buffer.size()), &reason,
                                 interrupted)) {
            failed = true;
        }
        buffer.clear();
    }
};

StandardOutput &standardOutput()
{
    static StandardOutput out;
    return out;
}

} // namespace

bool cliOutOnTerminal()
{
    return standardOutput().onTerminal;
}

QByteArray &cliOutBuffer()
{
    return standardOutput().buffer;
}

void cliOutFlushIfFull()
{
    StandardOutput &out = standardOutput();
    if (out.buffer.size() >= kFlushAt)
        out.flush();
}

void cliOutFlush()
{
    standardOutput().flush();
}

void cliOutBytes(const char *data, size_t size)
{
    cliOutBuffer().append(data, int(size));
    cliOutFlushIfFull();
}

void cliOutText(const QString &text)
{
    cliOutBuffer().append(text.toUtf8());
    cliOutFlushIfFull();
}

void cliOut(const QString &line)
{
    StandardOutput &out = standardOutput();
    QByteArray &buffer = out.buffer;
    // Controls are escaped only for a terminal; a file or pipe gets the line as it is.
    buffer.append((out.onTerminal ? escapeControls(line) : line).toUtf8());
    buffer.append('\n');
    cliOutFlushIfFull();
}

void cliError(const QString &message)
{
    cliOutFlush();
    eraseStatusLine();
    writeError("korvo-cli: " + escapeControls(message).toUtf8() + '\n');
}

void cliErrText(const QString &text)
{
    cliOutFlush();
    eraseStatusLine();
    writeError(escapeControls(text, LineBreaks::Kept).toUtf8());
}

void cliStatusLine(const QString &line)
{
    if (line.isEmpty()) {
        eraseStatusLine();
        return;
    }
    // Clearing after the text removes the tail of a longer line shown before.
    writeError("\r" + line.toUtf8() + "\x1b[K");
    g_statusShown = true;
}

int finishOutput(int status)
{
    StandardOutput &out = standardOutput();
    out.flush();
    // An interruption can itself cut a write short, so it is not reported as a write error.
    if (!out.failed || interrupted())
        return status;
    writeError("korvo-cli: write error: " + out.reason.toUtf8() + '\n');
    return 1;
}

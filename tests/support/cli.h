// korvo-cli run as a program by the tests.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The korvo-cli built beside the tests (build/cli/ next to build/tests/).
QString korvoCliPath();

struct CliRun {
    int exitCode = -1; // -1 when it did not finish in time, -2 when it crashed
    int signal = 0; // what killed it, where the run says (interruptWhenOutputBlocks); exitCode is then -2
    QString out;
    QString err;
};

// Runs korvo-cli with args in workingDir (the test's own when empty).
CliRun runKorvoCli(const QStringList &args, const QString &workingDir = QString());

// How a run's standard streams and limits are set up.
struct CliRunSetup {
    QString workingDir; // the test's own when empty
    QByteArray input; // standard input, closed after it
    QString outputFile; // standard output into this file (/dev/full) instead of a pipe
    // Standard error on a pseudo-terminal of 100 columns (err then holds
    // what the terminal showed, "\r\n" read back as "\n"); standard output
    // stays a pipe.
    bool errOnTerminal = false;
    // Standard output on a pseudo-terminal of its own, in raw mode: out
    // then holds every byte the program wrote to it.
    bool outOnTerminal = false;
    // The largest file the program may write (RLIMIT_FSIZE), with SIGXFSZ
    // ignored, so that a write past it fails with the system's "File too
    // large" as a write to a full disk fails with its reason; < 0: none.
    qint64 fileSizeLimit = -1;
};

// False where the platform has no pseudo-terminals or file size limits
// (the tests that need them skip).
bool cliRunSetupSupported();

CliRun runKorvoCli(const QStringList &args, const CliRunSetup &setup);

// Runs korvo-cli with its standard output into a pipe that nothing reads;
// once the pipe is full, so that the program waits in a write of its
// output, sends it each signal of toSend in turn, a third of a second apart,
// until it ends. ignoredAtStart: signals the program starts with ignored,
// as a shell starts a background job. Returns the run with all it wrote
// to the pipe as out, and with the signal that killed it, if one did. A
// program that finishes before its output fills the pipe is a run like any
// other (the test then sees it was never interrupted).
CliRun interruptWhenOutputBlocks(const QStringList &args, const QList<int> &toSend, const QString &workingDir,
                                 const QList<int> &ignoredAtStart = {});

// The shell that interruptShellWhenOutputBlocks runs; "" where there is none.
QString bashPath();

// The same for a script of bash (bash -c SCRIPT), which finds korvo-cli as
// "$KORVO_CLI": bash leads a process group of its own, and each signal is
// sent to the whole group, as a terminal sends Ctrl-C to the job in its
// foreground. exitCode and signal are the shell's.
CliRun interruptShellWhenOutputBlocks(const QString &script, const QList<int> &toSend, const QString &workingDir);

// The same run without QProcess, for a child process that the test forked
// (where Qt's process machinery must not be used): standard output and
// error are read from files, the exit status is the program's. POSIX only.
CliRun runKorvoCliWithoutQt(const QStringList &args, const QString &scratchFolder);

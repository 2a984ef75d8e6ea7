// Work run as an ordinary user, for tests of permission failures: the
// superuser reads and writes whatever the permissions say, so as root the
// work runs in a child process that has become the user "nobody".
#pragma once

#include <QByteArray>

#include <functional>

struct ChildRun {
    // The child's exit status: 0 once body has run and its result is back,
    // kCannotDropRoot, or -1 when no child ran to its end (POSIX only).
    int status = -1;
    QByteArray output; // what body returned
};

constexpr int kCannotDropRoot = 3;

// Runs body in a forked child process, which first becomes the user nobody
// (uid and gid 65534, no supplementary groups) when this test runs as root,
// and hands its result back through a pipe. The child ends with _exit,
// never returning into the test framework.
ChildRun runUnprivileged(const std::function<QByteArray()> &body);

// Work run in a forked child process, for what only a process of its own
// can show: a kill in the middle of a save, a resource limit, another user
// or mounts of its own. The child ends with _exit, never returning into the
// test framework. POSIX only; elsewhere no child runs.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>

// A child process running body, which ends with _exit(body()). One that is
// not waited for (a check failed first) is killed when the object goes.
class Child {
public:
    explicit Child(const std::function<int()> &body);
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    // The exit status; -1 when a signal ended it, -2 when there is none.
    int wait();

private:
    qint64 m_pid;
};

// Runs body in a child process and returns its exit status (-1: killed by
// a signal, -2: no child).
int inChild(const std::function<int()> &body);

struct ChildRun {
    // The child's exit status: 0 once body has run and its result is back,
    // the code body gave, or -1 when no child ran to its end.
    int status = -1;
    QByteArray output; // what body returned
};

// Runs body in a child process, which hands what body returns back through
// a pipe. body may set exitCode to end the child with that status instead
// of 0 (what it returned still comes back); a result that cannot be sent
// ends it with 4.
ChildRun runInChild(const std::function<QByteArray(int &exitCode)> &body);

// ChildRun::status of runUnderAddressLimit when the system's hard limit is
// below the one asked for, and when the limit cannot be set.
constexpr int kAddressLimitTooLow = 99;
constexpr int kNoAddressLimit = 98;

// Runs body as runInChild does, in a child whose address space (RLIMIT_AS)
// may grow by room bytes beyond what it has mapped when it starts (Linux:
// /proc/self/statm). An exception body throws comes back as "exception: "
// and its text.
ChildRun runUnderAddressLimit(qint64 room, const std::function<QByteArray()> &body);

/*
 * Forks the test process to run a callable in a copy of it, and turns the way that copy ended into
 * a number. Child suits a parent that goes on working beside the copy and collects it later; the
 * run functions block until it is done, with its bytes passed back through a pipe. The address
 * limit is set inside the child, so the parent keeps its own.
 */
#include "childprocess.h"
#include "peakmemory.h"

#include <exception>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

Child::Child(const std::function<int()> &body) : m_pid(-1)
{
#ifdef Q_OS_UNIX
    // A failed fork leaves -1 here, which wait() reports as -2 and the destructor passes over.
    m_pid = ::fork();
    if (m_pid == 0)
        ::_exit(body());
#else
    Q_UNUSED(body);
#endif
}

Child::~Child()
{
#ifdef Q_OS_UNIX
    if (m_pid > 0) {
        ::kill(pid_t(m_pid), SIGKILL);
        ::waitpid(pid_t(m_pid), nullptr, 0);
    }
#endif
}

int Child::wait()
{
    // Forgotten before the wait, so that the destructor does not signal a pid already collected,
    // which the system may have given to another process. A second wait() gives -2.
    const qint64 pid = m_pid;
    m_pid = -1;
#ifdef Q_OS_UNIX
    int status = 0;
    if (pid < 0 || ::waitpid(pid_t(pid), &status, 0) != pid_t(pid))
        return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#else
    Q_UNUSED(pid);
    return -2;
#endif
}

int inChild(const std::function<int()> &body)
{
    return Child(body).wait();
}

ChildRun runInChild(const std::function<QByteArray(int &exitCode)> &body)
{
    ChildRun run;
#ifdef Q_OS_UNIX
    int fds[2];
    if (::pipe(fds) != 0)
        return run;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return run;
    }
    if (child == 0) {
        ::close(fds[0]);
        int exitCode = 0;
        const QByteArray out = body(exitCode);
        const bool sent = ::write(fds[1], out.constData(), size_t(out.size())) == out.size();
        ::_exit(exitCode != 0 ? exitCode : sent ? 0 : 4);
    }
    ::close(fds[1]);
    // The parent's write end is closed by now, or read would never see the end of the data.
    // Reading comes before waitpid, because a child with more output than the pipe holds cannot
    // end until it is drained.
    char buf[65536];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        run.output.append(buf, int(n));
    ::close(fds[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
#else
    Q_UNUSED(body);
#endif
    return run;
}

ChildRun runUnderAddressLimit(qint64 room, const std::function<QByteArray()> &body)
{
    return runInChild([&](int &exitCode) {
#ifdef Q_OS_UNIX
        struct rlimit limit;
        getrlimit(RLIMIT_AS, &limit);
        // The limit counts what is mapped already: with 300 MiB in use and a room of 100 MiB it
        // becomes 400 MiB.
        const rlim_t want = rlim_t(addressSpaceInUse() + room);
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < want) {
            exitCode = kAddressLimitTooLow;
            return QByteArray("the address space is already limited below what the test needs");
        }
        limit.rlim_cur = want;
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            exitCode = kNoAddressLimit;
            return QByteArray("the address space cannot be limited here");
        }
#else
        Q_UNUSED(room);
        exitCode = kNoAddressLimit;
        return QByteArray("the address space cannot be limited here");
#endif
        // Caught here so that the text still goes through the pipe; exitCode stays 0, so the
        // caller tells a throw by the output, not by the status.
        try {
            return body();
        } catch (const std::exception &e) {
            return QByteArray("exception: ") + e.what();
        }
    });
}

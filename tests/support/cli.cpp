#include "cli.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

extern char **environ;

namespace {

// All of bytes as text, NUL bytes too (QString::fromUtf8 of a QByteArray
// stops at the first).
QString textOf(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

// Generous: the sanitizer build runs several times slower.
constexpr int kTimeoutMs = 120000;

// A QProcess whose child gets some standard streams from the test and a
// file size limit, set between fork and exec.
class SetUpProcess : public QProcess {
public:
    int stdoutFd = -1; // dup'ed onto the child's fd 1
    int stderrFd = -1; // onto its fd 2
    // Descriptors the child inherits by the fork but the program must not keep, such as the test's
    // end of a pipe.
    QList<int> closeInChild;
    QList<int> ignoredSignals;
    qint64 fileSizeLimit = -1;

protected:
    void setupChildProcess() override
    {
#ifdef Q_OS_UNIX
        // Runs after QProcess has connected its own pipes, so these calls replace them, and
        // QProcess then reads nothing from the replaced stream.
        if (stdoutFd >= 0)
            ::dup2(stdoutFd, 1);
        if (stderrFd >= 0)
            ::dup2(stderrFd, 2);
        // After the dup2 calls, since the list also holds the descriptors they copy from; the
        // copies on 1 and 2 stay open.
        for (int fd : closeInChild)
            ::close(fd);
        // An ignored signal stays ignored across exec, whereas a handler would be reset.
        for (int signal : ignoredSignals)
            ::signal(signal, SIG_IGN);
        if (fileSizeLimit >= 0) {
            struct rlimit limit;
            limit.rlim_cur = rlim_t(fileSizeLimit);
            limit.rlim_max = rlim_t(fileSizeLimit);
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN);
        }
#endif
    }
};

CliRun finish(SetUpProcess &p)
{
    CliRun r;
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(kTimeoutMs)) {
        r.err = QStringLiteral("runKorvoCli: did not finish: %1\n").arg(p.errorString());
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = textOf(p.readAllStandardOutput());
    r.err = textOf(p.readAllStandardError());
    return r;
}

} // namespace

QString korvoCliPath()
{
#if defined(Q_OS_WIN)
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../cli/korvo-cli.exe"));
#else
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../cli/korvo-cli"));
#endif
}

CliRun runKorvoCli(const QStringList &args, const QString &workingDir)
{
    CliRunSetup setup;
    setup.workingDir = workingDir;
    return runKorvoCli(args, setup);
}

bool cliRunSetupSupported()
{
#ifdef Q_OS_UNIX
    return true;
#else
    return false;
#endif
}

namespace {

// A pseudo-terminal of 100 columns for one of the program's streams, read
// as the program writes, so that it never waits on it.
class Terminal {
public:
    ~Terminal() { finish(); }

    // The side for the program; -1 when none could be made. raw: no output
    // processing, so that what is read is every byte as written.
    int open(bool raw)
    {
#ifdef Q_OS_UNIX
        struct winsize size = {};
        size.ws_col = 100;
        size.ws_row = 30;
        if (::openpty(&m_master, &m_slave, nullptr, nullptr, &size) != 0)
            return -1;
        if (raw) {
            struct termios mode;
            ::tcgetattr(m_slave, &mode);
            ::cfmakeraw(&mode);
            ::tcsetattr(m_slave, TCSANOW, &mode);
        }
#else
        Q_UNUSED(raw);
#endif
        return m_slave;
    }
    int master() const
    {
        return m_master;
    }

    // Once the program has started: only it holds its side now.
    void startReading()
    {
#ifdef Q_OS_UNIX
        if (m_slave < 0)
            return;
        ::close(m_slave);
        m_slave = -1;
        // read gives EIO once the program's side is closed.
        m_reader = std::thread([this] {
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(m_master, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
                if (n > 0)
                    m_bytes.append(buffer, int(n));
            }
        });
#endif
    }

    // What the terminal was sent, once the program has ended.
    QByteArray finish()
    {
#ifdef Q_OS_UNIX
        if (m_reader.joinable())
            m_reader.join();
        for (int *fd : {&m_slave, &m_master}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
#endif
        return m_bytes;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::thread m_reader;
    QByteArray m_bytes;
};

} // namespace

CliRun runKorvoCli(const QStringList &args, const CliRunSetup &setup)
{
    SetUpProcess p;
    if (!setup.workingDir.isEmpty())
        p.setWorkingDirectory(setup.workingDir);
    p.fileSizeLimit = setup.fileSizeLimit;
    if (!setup.outputFile.isEmpty())
        p.setStandardOutputFile(setup.outputFile);
    Terminal out;
    Terminal err;
    if (setup.outOnTerminal) {
        if ((p.stdoutFd = out.open(true)) < 0)
            return CliRun();
        p.closeInChild << out.master() << p.stdoutFd;
    }
    if (setup.errOnTerminal) {
        if ((p.stderrFd = err.open(false)) < 0)
            return CliRun();
        p.closeInChild << err.master() << p.stderrFd;
    }
    p.start(korvoCliPath(), args);
    if (!p.waitForStarted(kTimeoutMs)) {
        CliRun failed;
        failed.err = QStringLiteral("runKorvoCli: did not start: %1\n").arg(p.errorString());
        return failed;
    }
    out.startReading();
    err.startReading();
    if (!setup.input.isEmpty())
        p.write(setup.input);
    p.closeWriteChannel();
    CliRun r = finish(p);
    if (setup.outOnTerminal)
        r.out = textOf(out.finish());
    if (setup.errOnTerminal)
        r.err = textOf(err.finish()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return r;
}

#ifdef Q_OS_UNIX
namespace {

// The bytes waiting in the pipe at fd, appended to out; false at its end.
bool drainPipe(int fd, QByteArray &out)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0; // EAGAIN: open and empty for now; 0: every writer closed it
    }
}

// Runs program (argv[0]) with stdout into a pipe that nothing reads until it
// is full, then sends toSend in turn to it (or to its process group, which
// it then leads), and reads both of its streams to their ends. Forked by
// hand rather than by QProcess, so that the wait gives the whole status:
// an exit or a death by a signal.
CliRun runUntilOutputBlocks(const QList<QByteArray> &argv, const QList<QByteArray> &environment,
                            const QList<int> &toSend, const QString &workingDir, const QList<int> &ignoredAtStart,
                            bool ownGroup)
{
    CliRun r;
    int out[2];
    int err[2];
    if (::pipe(out) != 0)
        return r;
    if (::pipe(err) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return r;
    }
    // Everything the child needs is made before the fork: after it, only
    // calls that are safe in a forked copy of a threaded process.
    std::vector<char *> args;
    for (const QByteArray &a : argv)
        args.push_back(const_cast<char *>(a.constData()));
    args.push_back(nullptr);
    QList<QByteArray> envBytes = environment;
    for (char **e = environ; *e; ++e)
        envBytes << QByteArray(*e);
    std::vector<char *> env;
    for (const QByteArray &e : envBytes)
        env.push_back(const_cast<char *>(e.constData()));
    env.push_back(nullptr);
    const QByteArray folder = QFile::encodeName(workingDir);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (ownGroup)
            ::setpgid(0, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        ::close(err[0]);
        ::close(err[1]);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            ::signal(signal, SIG_DFL);
        for (const int signal : ignoredAtStart)
            ::signal(signal, SIG_IGN);
        if (!folder.isEmpty() && ::chdir(folder.constData()) != 0)
            ::_exit(127);
        ::execve(args[0], args.data(), env.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return r;
    }
    if (ownGroup)
        ::setpgid(pid, pid); // also here, so that the group is there before the first kill
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    ::fcntl(err[0], F_SETFL, O_NONBLOCK);
    QByteArray outBytes;
    QByteArray errBytes;
    bool outOpen = true;
    bool errOpen = true;
    int status = 0;
    bool ended = false;
    const auto reap = [&] {
        if (!ended && ::waitpid(pid, &status, WNOHANG) == pid)
            ended = true;
        return ended;
    };
    const QDeadlineTimer deadline(kTimeoutMs);
    // A write of a line that no longer fits waits whole, so the pipe counts
    // as full with less than a line of room left.
    const int capacity = ::fcntl(out[0], F_GETPIPE_SZ) - PIPE_BUF;
    int queued = 0;
    while (!deadline.hasExpired() && !reap() && ::ioctl(out[0], FIONREAD, &queued) == 0 && queued < capacity) {
        if (errOpen)
            errOpen = drainPipe(err[0], errBytes);
        ::usleep(5000);
    }
    for (const int signal : toSend) {
        if (reap())
            break;
        ::kill(ownGroup ? -pid : pid, signal);
        const QDeadlineTimer apart(300);
        while (!apart.hasExpired() && !reap()) {
            if (errOpen)
                errOpen = drainPipe(err[0], errBytes);
            ::usleep(5000);
        }
    }
    // What it writes from now on is read, so that nothing it does waits on us.
    while (!deadline.hasExpired() && (outOpen || errOpen || !reap())) {
        struct pollfd fds[2] = {{out[0], short(outOpen ? POLLIN : 0), 0}, {err[0], short(errOpen ? POLLIN : 0), 0}};
        ::poll(fds, 2, 20);
        if (outOpen)
            outOpen = drainPipe(out[0], outBytes);
        if (errOpen)
            errOpen = drainPipe(err[0], errBytes);
    }
    if (!reap()) {
        ::kill(ownGroup ? -pid : pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    } else {
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    ::close(out[0]);
    ::close(err[0]);
    r.out = textOf(outBytes);
    r.err = textOf(errBytes);
    return r;
}

} // namespace
#endif

CliRun interruptWhenOutputBlocks(const QStringList &args, const QList<int> &toSend, const QString &workingDir,
                                 const QList<int> &ignoredAtStart)
{
#ifdef Q_OS_UNIX
    QList<QByteArray> argv{QFile::encodeName(korvoCliPath())};
    for (const QString &a : args)
        argv << a.toLocal8Bit();
    return runUntilOutputBlocks(argv, {}, toSend, workingDir, ignoredAtStart, false);
#else
    Q_UNUSED(args);
    Q_UNUSED(toSend);
    Q_UNUSED(workingDir);
    Q_UNUSED(ignoredAtStart);
    return CliRun();
#endif
}

QString bashPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("bash"));
}

CliRun interruptShellWhenOutputBlocks(const QString &script, const QList<int> &toSend, const QString &workingDir)
{
#ifdef Q_OS_UNIX
    const QList<QByteArray> argv{QFile::encodeName(bashPath()), "-c", script.toLocal8Bit()};
    return runUntilOutputBlocks(argv, {"KORVO_CLI=" + QFile::encodeName(korvoCliPath())}, toSend, workingDir, {},
                                true);
#else
    Q_UNUSED(script);
    Q_UNUSED(toSend);
    Q_UNUSED(workingDir);
    return CliRun();
#endif
}

CliRun runKorvoCliWithoutQt(const QStringList &args, const QString &scratchFolder)
{
    CliRun r;
#ifdef Q_OS_UNIX
    QList<QByteArray> bytes{QFile::encodeName(korvoCliPath())};
    for (const QString &a : args)
        bytes << QFile::encodeName(a);
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray outFile = QFile::encodeName(scratchFolder + QStringLiteral("/korvo-cli.out"));
    const QByteArray errFile = QFile::encodeName(scratchFolder + QStringLiteral("/korvo-cli.err"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid)
        return r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    QFile out(QFile::decodeName(outFile));
    QFile err(QFile::decodeName(errFile));
    if (out.open(QIODevice::ReadOnly))
        r.out = textOf(out.readAll());
    if (err.open(QIODevice::ReadOnly))
        r.err = textOf(err.readAll());
    out.remove();
    err.remove();
#else
    Q_UNUSED(args);
    Q_UNUSED(scratchFolder);
#endif
    return r;
}

#include "cli.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <climits>
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

extern char **environ;

namespace {

// Generous: the sanitizer build runs several times slower.
constexpr int kTimeoutMs = 120000;

// A QProcess whose child gets some standard streams from the test and a
// file size limit, set between fork and exec.
class SetUpProcess : public QProcess {
public:
    int stdoutFd = -1; // dup'ed onto the child's fd 1
    int stderrFd = -1; // onto its fd 2
    QList<int> closeInChild;
    QList<int> ignoredSignals;
    qint64 fileSizeLimit = -1;

protected:
    void setupChildProcess() override
    {
#ifdef Q_OS_UNIX
        if (stdoutFd >= 0)
            ::dup2(stdoutFd, 1);
        if (stderrFd >= 0)
            ::dup2(stderrFd, 2);
        for (int fd : closeInChild)
            ::close(fd);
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
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

QString korvoCliPath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../cli/korvo-cli"));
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

CliRun runKorvoCli(const QStringList &args, const CliRunSetup &setup)
{
    SetUpProcess p;
    if (!setup.workingDir.isEmpty())
        p.setWorkingDirectory(setup.workingDir);
    p.fileSizeLimit = setup.fileSizeLimit;
    if (!setup.outputFile.isEmpty())
        p.setStandardOutputFile(setup.outputFile);
    int master = -1;
    int slave = -1;
#ifdef Q_OS_UNIX
    if (setup.errOnTerminal || setup.outOnTerminal) {
        struct winsize size = {};
        size.ws_col = 100;
        size.ws_row = 30;
        if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0)
            return CliRun();
        (setup.errOnTerminal ? p.stderrFd : p.stdoutFd) = slave;
        p.closeInChild << master << slave;
    }
#endif
    p.start(korvoCliPath(), args);
    if (!p.waitForStarted(kTimeoutMs))
        return CliRun();
    QByteArray terminal;
    std::thread reader;
#ifdef Q_OS_UNIX
    if (slave >= 0) {
        ::close(slave);
        // Drained as the program writes, so that it never waits on it; read
        // gives EIO once the program's side is closed.
        reader = std::thread([master, &terminal] {
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(master, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
                if (n > 0)
                    terminal.append(buffer, int(n));
            }
        });
    }
#endif
    if (!setup.input.isEmpty())
        p.write(setup.input);
    p.closeWriteChannel();
    CliRun r = finish(p);
    if (reader.joinable()) {
        reader.join();
#ifdef Q_OS_UNIX
        ::close(master);
#endif
        (setup.errOnTerminal ? r.err : r.out) =
            QString::fromUtf8(terminal).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    return r;
}

CliRun interruptWhenOutputBlocks(const QStringList &args, const QList<int> &toSend, const QString &workingDir,
                                 const QList<int> &ignoredAtStart)
{
#ifdef Q_OS_UNIX
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return CliRun();
    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    SetUpProcess p;
    p.setWorkingDirectory(workingDir);
    p.stdoutFd = pipeFds[1];
    p.closeInChild << pipeFds[0] << pipeFds[1];
    p.ignoredSignals = ignoredAtStart;
    p.start(korvoCliPath(), args);
    const bool started = p.waitForStarted(kTimeoutMs);
    ::close(pipeFds[1]);
    QByteArray out;
    if (started) {
        // A write of a line that no longer fits waits whole, so the pipe
        // counts as full with less than a line of room left.
        const int capacity = ::fcntl(pipeFds[0], F_GETPIPE_SZ) - PIPE_BUF;
        const QDeadlineTimer deadline(kTimeoutMs);
        int queued = 0;
        while (!deadline.hasExpired() && p.state() == QProcess::Running &&
               ::ioctl(pipeFds[0], FIONREAD, &queued) == 0 && queued < capacity)
            p.waitForFinished(5);
        for (int signal : toSend) {
            if (p.state() != QProcess::Running)
                break;
            ::kill(pid_t(p.processId()), signal);
            p.waitForFinished(300);
        }
    }
    CliRun r = started ? finish(p) : CliRun();
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, int(n));
    ::close(pipeFds[0]);
    r.out = QString::fromUtf8(out);
    return r;
#else
    Q_UNUSED(args);
    Q_UNUSED(toSend);
    Q_UNUSED(workingDir);
    Q_UNUSED(ignoredAtStart);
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
        r.out = QString::fromUtf8(out.readAll());
    if (err.open(QIODevice::ReadOnly))
        r.err = QString::fromUtf8(err.readAll());
    out.remove();
    err.remove();
#else
    Q_UNUSED(args);
    Q_UNUSED(scratchFolder);
#endif
    return r;
}

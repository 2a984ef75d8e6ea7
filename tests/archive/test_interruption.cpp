// A request to stop reaches the main thread's blocking writes: also one
// that the thread enters after the signal was handled, as when korvo-cli
// is stopped just before it writes to a pipe that nobody reads.
#include "system/interruption.h"
#include "system/standardstreams.h"

#include <QtTest>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

class TestInterruption : public QObject {
    Q_OBJECT
private slots:
    void writeEnteredAfterTheSignalEnds();
};

#if defined(Q_OS_UNIX)
namespace {

// In the child: standard output becomes a pipe that is full to its last
// byte, the stop is asked for, and only then does the write begin. Exit
// status 0: the write ended, as failed; 1: it wrote; 2: set-up failed.
[[noreturn]] void childWritesToAFullPipe()
{
    int fds[2];
    if (::pipe(fds) != 0 || ::dup2(fds[1], 1) < 0)
        ::_exit(2);
    const int flags = ::fcntl(1, F_GETFL);
    ::fcntl(1, F_SETFL, flags | O_NONBLOCK);
    static char page[4096]; // whole pages, so that no byte more fits anywhere
    while (::write(1, page, sizeof page) == ssize_t(sizeof page)) {
    }
    if (::write(1, page, 1) >= 0)
        ::_exit(2);
    ::fcntl(1, F_SETFL, flags);
    catchInterruptions();
    ::raise(SIGINT);
    if (!interrupted())
        ::_exit(2);
    QString reason;
    ::_exit(writeStandardStream(StandardStream::Output, "x", 1, &reason, interrupted) ? 1 : 0);
}

} // namespace
#endif

void TestInterruption::writeEnteredAfterTheSignalEnds()
{
#if !defined(Q_OS_LINUX)
    QSKIP("the main thread is woken after a stop request on Linux only");
#else
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0)
        childWritesToAFullPipe();
    int status = 0;
    pid_t done = 0;
    QElapsedTimer waited;
    waited.start();
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && waited.elapsed() < 20000)
        QThread::msleep(10);
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        QFAIL("the write to the full pipe went on waiting after the stop request");
    }
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
#endif
}

QTEST_APPLESS_MAIN(TestInterruption)
#include "test_interruption.moc"

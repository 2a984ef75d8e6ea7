/*
 * Starts the test program again with a marker option and a role name, and in that child runs the
 * registered body instead of the tests. Roles enter a shared map during static initialisation,
 * before main looks them up. Parent and child talk through standard output, one flushed line at a
 * time.
 */
#include "selfchild.h"

#include <QElapsedTimer>
#include <QMap>
#include <QThread>

#include <cstdio>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

namespace {

const QString kRoleOption = QStringLiteral("--korvo-child-role");

// A local static is built on first use, so a ChildRole in another source file can register
// whatever the initialisation order.
QMap<QString, ChildRole::Body> &roles()
{
    static QMap<QString, ChildRole::Body> all;
    return all;
}

} // namespace

ChildRole::ChildRole(const char *name, Body body)
{
    roles().insert(QString::fromLatin1(name), std::move(body));
}

bool startChildRole(QProcess &process, const QString &role, const QStringList &args)
{
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(QStringList{kRoleOption, role} + args);
    process.start();
    return process.waitForStarted(60000);
}

void reportToParent(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    // Output to a pipe is buffered; without the flush the parent could wait for a line still held
    // in the child.
    std::fflush(stdout);
}

void reportAndWaitToBeKilled(const QByteArray &step)
{
    reportToParent(step);
    for (;;)
        QThread::sleep(60);
}

bool waitForLine(QProcess &process, const QByteArray &line, int msecs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        while (process.canReadLine()) {
            // trimmed() drops the line ending, but also outer spaces, so line must have none.
            if (process.readLine().trimmed() == line)
                return true;
        }
        const qint64 left = msecs - timer.elapsed();
        // Tested after the buffered lines are drained, so a line written just before the child
        // ended is still found.
        if (left <= 0 || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(int(left));
    }
}

RoleRun runChildRole(const QString &role, const QStringList &args, int msecs)
{
    RoleRun run;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!startChildRole(process, role, args))
        return run;
    // A role that reads its standard input gets end of file instead of waiting forever.
    process.closeWriteChannel();
    if (!process.waitForFinished(msecs)) {
        process.kill();
        process.waitForFinished();
    }
    run.output = process.readAllStandardOutput();
    if (process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::Timedout)
        run.status = process.exitCode();
    return run;
}

bool runChildRoleIfAsked(int &status)
{
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3 || args[1] != kRoleOption)
        return false;
    const auto role = roles().constFind(args[2]);
    if (role == roles().constEnd()) {
        std::fprintf(stderr, "no role %s in this program\n", qPrintable(args[2]));
        // Still returns true below, so a child with an unknown role does not run the tests.
        status = 127;
        return true;
    }
#ifdef Q_OS_WIN
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    // Skips the program path, the option and the role name.
    status = (*role)(args.mid(3));
    std::fflush(stdout);
    return true;
}

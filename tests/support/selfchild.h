// Work a test program does in a new process of itself: a role, registered
// by name, that the program plays instead of running its tests when it is
// started with the role's name. This is how a test on Windows, which forks
// no process, gets a child to kill in the middle of its work or to put
// under a limit (tests/support/childprocess.h forks elsewhere).
//
// The program's main must be KORVO_GUILESS_TEST_MAIN for its roles to be
// found.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QtTest>

#include <functional>

// A role of the program: `static const ChildRole r("name", body);`. The
// child's exit status is what body returns.
class ChildRole {
public:
    using Body = std::function<int(const QStringList &args)>;
    ChildRole(const char *name, Body body);
};

// Starts this program again to play role with args; the child's standard
// input, output and error are process's channels. False when it did not
// start.
bool startChildRole(QProcess &process, const QString &role, const QStringList &args);

// In a child: says on standard output that it has reached step (a line),
// then waits to be killed.
[[noreturn]] void reportAndWaitToBeKilled(const QByteArray &step);
// In a child: says line on standard output.
void reportToParent(const QByteArray &line);

// Reads process's standard output until a line equal to line has come
// (true), or the process has ended or msecs have passed (false). Earlier
// lines are dropped.
bool waitForLine(QProcess &process, const QByteArray &line, int msecs = 120000);

// Runs role in a child of this program to its end, or for msecs at most:
// its standard output, and its exit status (-1 when it did not start or
// end, or was killed).
struct RoleRun {
    int status = -1;
    QByteArray output;
};
RoleRun runChildRole(const QString &role, const QStringList &args, int msecs = 600000);

// When this process was started for a role: runs it and returns true with
// its exit status in status. Its standard output is binary, so that what a
// role writes comes back as it is.
bool runChildRoleIfAsked(int &status);

// QTEST_GUILESS_MAIN, and the program's roles when it is started for one.
#define KORVO_GUILESS_TEST_MAIN(TestObject)                                                                      \
    int main(int argc, char *argv[])                                                                             \
    {                                                                                                            \
        QCoreApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                 \
        int roleStatus = 0;                                                                                      \
        if (runChildRoleIfAsked(roleStatus))                                                                     \
            return roleStatus;                                                                                   \
        TestObject tc;                                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                               \
        return QTest::qExec(&tc, argc, argv);                                                                    \
    }

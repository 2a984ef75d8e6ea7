/*
 * Runs a body in a child process that gives up root first, if it has it.
 */
#include "unprivileged.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <unistd.h>
#endif

ChildRun runUnprivileged(const std::function<QByteArray()> &body)
{
    return runInChild([&body](int &exitCode) {
#ifdef Q_OS_UNIX
        // The order matters: after setuid the process may no longer change its groups. An ordinary
        // user skips all three calls.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            exitCode = kCannotDropRoot;
            return QByteArray();
        }
#else
        Q_UNUSED(exitCode);
#endif
        return body();
    });
}

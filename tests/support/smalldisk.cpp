/*
 * Runs a test body in a child process after giving that child a private mount namespace with a
 * size-limited tmpfs on the folder. The namespaces come first, then the id maps if the user is not
 * root, then private propagation, and the mount last. Each step returns its reason on failure, and
 * the body runs only when no reason came back.
 */
#include "smalldisk.h"

#include <QFile>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

#ifdef Q_OS_LINUX
namespace {

bool writeTo(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The kernel takes an id map in a single write, so a short write counts as failure and is not
    // continued.
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

// In the child: a mount namespace of its own (inside a user namespace of its
// own unless it runs as the superuser), then the tmpfs. "" or why not.
QByteArray mountSmallDisk(const QByteArray &folder, qint64 bytes, const QByteArray &more)
{
    // Both ids are read before unshare: in a new user namespace without maps they would come back
    // as the overflow id.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return QByteArray("no user namespace: ") + QByteArray(std::strerror(errno));
        // An unprivileged process may write gid_map only after setgroups is denied. For uid 1000
        // the map is "0 1000 1": user 0 inside is user 1000 outside, for a range of one id.
        if (!writeTo("/proc/self/setgroups", "deny") ||
            !writeTo("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
            !writeTo("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
            return QByteArray("cannot map the user into its namespace: ") + QByteArray(std::strerror(errno));
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return QByteArray("no mount namespace: ") + QByteArray(std::strerror(errno));
    }
    // Where the copied mounts are still shared, the tmpfs would otherwise propagate out of the
    // child's namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QByteArray("cannot make the mounts private: ") + QByteArray(std::strerror(errno));
    const QByteArray options = "size=" + QByteArray::number(bytes) + (more.isEmpty() ? QByteArray() : "," + more);
    if (::mount("korvo-test", folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0)
        return QByteArray("cannot mount a tmpfs: ") + QByteArray(std::strerror(errno));
    return QByteArray();
}

} // namespace
#endif

ChildRun runOnSmallDisk(const QString &folder, qint64 bytes, const std::function<QByteArray()> &body,
                        const QByteArray &options)
{
#ifdef Q_OS_LINUX
    const QByteArray path = QFile::encodeName(folder);
    return runInChild([&](int &exitCode) {
        const QByteArray why = mountSmallDisk(path, bytes, options);
        if (!why.isEmpty()) {
            // The status tells the test that the body did not run; the returned reason becomes the
            // output.
            exitCode = kNoSmallDisk;
            return why;
        }
        return body();
    });
#else
    Q_UNUSED(folder);
    Q_UNUSED(bytes);
    Q_UNUSED(body);
    Q_UNUSED(options);
    ChildRun run;
    run.status = kNoSmallDisk;
    run.output = "needs Linux mount namespaces";
    return run;
#endif
}

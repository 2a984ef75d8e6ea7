/*
 * Gives a finished unnamed file its name by linking its descriptor into a folder. A free name is
 * linked at once; a taken one is reached through a temporary name and a rename, because linkat
 * never replaces an existing file. Failures travel in errno, so each step keeps it intact for the
 * caller.
 */
#include "system/unnamedfile.h"

#ifdef KORVO_HAS_UNNAMED_FILES

#include <atomic>
#include <cerrno>

#include <unistd.h>

bool unnamedFilesRefused(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

bool unnamedFilesLinkable()
{
    static const bool works = ::access("/proc/self/fd", X_OK) == 0;
    return works;
}

// Straight from the descriptor where the system lets its opener do that
// (Linux 6.10 on), which spares the walk through /proc; through /proc
// elsewhere.
bool linkUnnamedAt(int fd, int folderFd, const QByteArray &name)
{
    // Shared by all threads; relaxed order is enough because the flag guards no other data.
    static std::atomic<bool> direct{true};
    if (direct.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", folderFd, name.constData(), AT_EMPTY_PATH) == 0)
            return true;
        // These three errors switch the whole process to the /proc way; another, such as EEXIST,
        // is the caller's answer.
        if (errno != EPERM && errno != ENOENT && errno != EINVAL)
            return false;
        direct = false;
    }
    const QByteArray proc = QByteArray("/proc/self/fd/") + QByteArray::number(fd);
    // The /proc entry is a symbolic link: without AT_SYMLINK_FOLLOW the link itself would be
    // linked, not the file behind it.
    return ::linkat(AT_FDCWD, proc.constData(), folderFd, name.constData(), AT_SYMLINK_FOLLOW) == 0;
}

bool placeUnnamedFileAt(int fd, int folderFd, const QByteArray &name, bool occupied,
                        const std::function<QByteArray()> &asideName, const std::function<void()> &linked,
                        bool &replaced)
{
    return placeUnnamedFileAt(fd, folderFd, name, occupied, asideName, linked, [] { return true; }, replaced);
}

bool placeUnnamedFileAt(int fd, int folderFd, const QByteArray &name, bool occupied,
                        const std::function<QByteArray()> &asideName, const std::function<void()> &linked,
                        const std::function<bool()> &mayReplace, bool &replaced)
{
    replaced = false;
    if (!occupied) {
        if (linkUnnamedAt(fd, folderFd, name)) {
            linked();
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    QByteArray aside;
    for (int attempt = 0;; ++attempt) {
        aside = asideName();
        if (linkUnnamedAt(fd, folderFd, aside))
            break;
        // Only a taken aside name earns another try, with a fresh name each time: attempts 0 to
        // 100, so 101 at most.
        if (errno != EEXIST || attempt == 100)
            return false;
    }
    linked();
    const bool allowed = mayReplace();
    if (!allowed || ::renameat(folderFd, aside.constData(), folderFd, name.constData()) != 0) {
        // Saved before unlinkat can overwrite errno; a refusal by mayReplace() has no errno of its
        // own and gets EEXIST.
        const int error = allowed ? errno : EEXIST;
        ::unlinkat(folderFd, aside.constData(), 0); // the name made just above, nobody else's
        errno = error;
        return false;
    }
    replaced = true;
    return true;
}

#endif

#include "system/hiddentemps.h"

#include "system/exclusiveopen.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cstring>
#include <vector>

#if !defined(Q_OS_WIN)
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const char kSuffix[] = ".tmp";
constexpr int kSuffixSize = sizeof(kSuffix) - 1;

bool isLowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

#if !defined(Q_OS_WIN)
// Locks the whole file without waiting: shared for a run that looks at
// another's temporary, exclusive for the run that owns it. 0, or errno.
int tryLock(int fd, bool exclusive)
{
    for (;;) {
#if defined(F_OFD_SETLK)
        // Held by the open file, not by the process: a second run in this
        // process that opens the file is refused like any other.
        struct flock lock = {};
        lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 0; // to the end, however far the file grows
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
            return 0;
#else
        if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
            return 0;
#endif
        if (errno != EINTR)
            return errno;
    }
}

bool heldByAnother(int error)
{
    return error == EAGAIN || error == EACCES || error == EWOULDBLOCK;
}

// Removes the temporary name in the folder at folderFd when no run holds
// it. The file is opened and locked first, then the name is checked to
// still be that file, so that a run that makes a new temporary of that
// name at that moment keeps it (it sees the lock here and takes another).
bool removeIfStale(int folderFd, const char *name)
{
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened;
    struct stat named;
    const bool stale = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && tryLock(fd, false) == 0 &&
                       ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
                       named.st_ino == opened.st_ino;
    const bool removed = stale && ::unlinkat(folderFd, name, 0) == 0;
    ::close(fd);
    return removed;
}
#endif

} // namespace

QByteArray newHiddenTempName(const HiddenTempKind &kind)
{
    // From the system's source on every call: processes forked from one
    // another would repeat the names of a shared generator.
    QByteArray digits;
    while (digits.size() < kind.digits)
        digits += QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
    return QByteArray(kind.prefix) + digits.left(kind.digits) + kSuffix;
}

bool isHiddenTempName(const HiddenTempKind &kind, const QByteArray &fileName)
{
    const int prefixSize = int(std::strlen(kind.prefix));
    if (fileName.size() != prefixSize + kind.digits + kSuffixSize || !fileName.startsWith(kind.prefix) ||
        !fileName.endsWith(kSuffix))
        return false;
    for (int i = prefixSize; i < prefixSize + kind.digits; ++i)
        if (!isLowerHex(fileName[i]))
            return false;
    return true;
}

InUseMark markInUse(int fd)
{
#if defined(Q_OS_WIN)
    // Its open handle is the mark: removeIfNotOpen leaves the file alone
    // while it is there.
    Q_UNUSED(fd);
    return InUseMark::Marked;
#else
    const int error = tryLock(fd, true);
    if (error == 0)
        return InUseMark::Marked;
    return heldByAnother(error) ? InUseMark::Busy : InUseMark::Unavailable;
#endif
}

int removeStaleHiddenTemps(const HiddenTempKind &kind, const QString &folder)
{
    int removed = 0;
#if defined(Q_OS_WIN)
    // A temporary whose run goes on is open, so that it cannot be opened
    // with no sharing: only one that no handle has open is removed, in the
    // same step as it is found so.
    const QDir dir(folder);
    const QStringList names = dir.entryList({QLatin1String(kind.prefix) + QLatin1Char('*') + QLatin1String(kSuffix)},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        if (isHiddenTempName(kind, QFile::encodeName(name)) && removeIfNotOpen(dir.filePath(name)))
            ++removed;
#else
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0; // the run's own creation reports what is wrong with the folder
    removed = removeStaleHiddenTempsAt(kind, fd);
    ::close(fd);
#endif
    return removed;
}

#if !defined(Q_OS_WIN)
int removeStaleHiddenTempsAt(const HiddenTempKind &kind, int folderFd)
{
    // A listing of its own: the copy shares the folder's reading position,
    // which starts over here.
    const int listFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0)
        return 0;
    DIR *dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return 0;
    }
    ::rewinddir(dir);
    std::vector<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (isHiddenTempName(kind, name))
            names.push_back(name);
    }
    ::closedir(dir);
    int removed = 0;
    for (const QByteArray &name : names)
        if (removeIfStale(folderFd, name.constData()))
            ++removed;
    return removed;
}
#endif

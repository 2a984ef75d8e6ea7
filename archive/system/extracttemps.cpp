#include "system/extracttemps.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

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

const char kPrefix[] = ".korvo-extract-";
const char kSuffix[] = ".tmp";
constexpr int kPrefixSize = sizeof(kPrefix) - 1;
constexpr int kSuffixSize = sizeof(kSuffix) - 1;
constexpr int kRandomDigits = 16;

bool isLowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

#if !defined(Q_OS_WIN)
// A shared lock on the whole file without waiting, which fails while a run
// holds its exclusive one (markInUse). The lock goes with the descriptor.
bool lockShared(int fd)
{
    for (;;) {
#if defined(F_OFD_SETLK)
        struct flock lock = {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 0;
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
            return true;
#else
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            return true;
#endif
        if (errno != EINTR)
            return false;
    }
}

// Removes the temporary name in the folder when no run holds it: opened and
// locked first, then the name checked to be still that file, so that a run
// that makes a new temporary of that name at that moment keeps it (it sees
// the lock here and takes another name).
bool removeIfStale(int folderFd, const QByteArray &name)
{
    const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened;
    struct stat named;
    const bool stale = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && lockShared(fd) &&
                       ::fstatat(folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                       named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
    const bool removed = stale && ::unlinkat(folderFd, name.constData(), 0) == 0;
    ::close(fd);
    return removed;
}
#endif

} // namespace

QByteArray newExtractTempName()
{
    // From the system's source on every call: processes forked from one
    // another would repeat the names of a shared generator.
    const quint64 random = QRandomGenerator::system()->generate64();
    return QByteArray(kPrefix) + QByteArray::number(random, 16).rightJustified(kRandomDigits, '0') + kSuffix;
}

bool isExtractTempName(const QByteArray &fileName)
{
    if (fileName.size() != kPrefixSize + kRandomDigits + kSuffixSize || !fileName.startsWith(kPrefix) ||
        !fileName.endsWith(kSuffix))
        return false;
    for (int i = kPrefixSize; i < kPrefixSize + kRandomDigits; ++i)
        if (!isLowerHex(fileName[i]))
            return false;
    return true;
}

int removeStaleExtractTemps(int folderFd, const QString &folderPath)
{
    int removed = 0;
#if defined(Q_OS_WIN)
    // A temporary whose run goes on is open without delete sharing, so its
    // removal fails.
    Q_UNUSED(folderFd);
    const QDir dir(folderPath);
    const QStringList names = dir.entryList({QLatin1String(kPrefix) + QLatin1Char('*') + QLatin1String(kSuffix)},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        if (isExtractTempName(QFile::encodeName(name)) && QFile::remove(dir.filePath(name)))
            ++removed;
#else
    Q_UNUSED(folderPath);
    const int listing = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return 0;
    DIR *dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return 0;
    }
    std::vector<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (isExtractTempName(name))
            names.push_back(name);
    }
    ::closedir(dir);
    for (const QByteArray &name : names)
        if (removeIfStale(folderFd, name))
            ++removed;
#endif
    return removed;
}

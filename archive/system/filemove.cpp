/*
 * Replaces a file by renaming another over it, then flushes the folder so that the new name lasts.
 * On POSIX these are two steps: syncFolderEntries() belongs after moveReplacing(), on the
 * destination's folder.
 */
#include "system/filemove.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

bool failWith(QString *error, const QString &reason)
{
    // error may be null when the caller does not want the reason.
    if (error)
        *error = reason;
    return false;
}

} // namespace

bool moveReplacing(const QString &from, const QString &to, QString *error)
{
#if defined(Q_OS_WIN)
    if (MoveFileExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(to).utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
        return failWith(error, qt_error_string(-1));
#else
    // rename does not copy between file systems; it fails there, and the caller gets the reason.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return failWith(error, qt_error_string(errno));
#endif
    return true;
}

bool syncFolderEntries(const QString &folder, QString *error)
{
#if defined(Q_OS_WIN)
    // MOVEFILE_WRITE_THROUGH has put the new names on the disk already.
    Q_UNUSED(folder);
    Q_UNUSED(error);
    return true;
#else
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failWith(error, qt_error_string(errno));
    const int r = ::fsync(fd);
    // Saved before close, which can overwrite errno. EINVAL and ENOTSUP mean the folder cannot be
    // flushed, and count as success.
    const int err = errno;
    ::close(fd);
    if (r != 0 && err != EINVAL && err != ENOTSUP)
        return failWith(error, qt_error_string(err));
    return true;
#endif
}

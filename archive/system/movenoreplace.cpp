/*
 * Renames through the system call that itself refuses an existing destination, and on Unix falls
 * back to a check followed by a plain rename where that call is not supported.
 */
#include "system/movenoreplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif
#if defined(Q_OS_LINUX)
#include <sys/syscall.h>
#endif

bool moveWithoutReplacing(const QString &from, const QString &to, QString *error)
{
#if defined(Q_OS_WIN)
    // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing name.
    if (MoveFileExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(to).utf16()), MOVEFILE_WRITE_THROUGH) == 0) {
        // -1 makes Qt read GetLastError() itself, so nothing may come between the failed move and
        // this.
        if (error)
            *error = qt_error_string(-1);
        return false;
    }
    return true;
#else
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
#if defined(Q_OS_LINUX) && defined(SYS_renameat2)
    constexpr unsigned kNoReplace = 1; // RENAME_NOREPLACE
    if (syscall(SYS_renameat2, AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), kNoReplace) == 0)
        return true;
    // ENOSYS means a kernel without the call, EINVAL a file system without the flag; both go on to
    // the fallback. Any other error, such as EEXIST, is final.
    if (errno != EINVAL && errno != ENOSYS) {
        if (error)
            *error = qt_error_string(errno);
        return false;
    }
#endif
    // A file system that cannot refuse by itself: the name is checked just
    // before the rename.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
        // exists() follows links, so a link leading nowhere is caught only by isSymLink(). No call
        // has set errno here, hence the fixed EEXIST.
        if (error)
            *error = qt_error_string(EEXIST);
        return false;
    }
    if (std::rename(f.constData(), t.constData()) != 0) {
        if (error)
            *error = qt_error_string(errno);
        return false;
    }
    return true;
#endif
}

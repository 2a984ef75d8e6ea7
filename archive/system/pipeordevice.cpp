#include "system/pipeordevice.h"

#include <QFile>

#if defined(Q_OS_WIN)
#include <QDir>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

bool isPipeOrDevice(const QString &path)
{
    if (path.isEmpty())
        return false;
#if defined(Q_OS_WIN)
    // Neither QFileInfo nor GetFileAttributes knows a named pipe; the kind
    // of a handle does. No access is asked for beyond the attributes, and
    // folders open with the backup flag.
    const QString native = QDir::toNativeSeparators(path);
    const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(native.utf16()), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_PIPE_BUSY; // a pipe whose every instance is taken
    const DWORD type = GetFileType(h);
    CloseHandle(h);
    return type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR;
#else
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
#endif
}

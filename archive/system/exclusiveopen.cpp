#include "system/exclusiveopen.h"

#if defined(Q_OS_WIN)

#include <QDir>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

std::wstring native(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

bool isPlain(const BY_HANDLE_FILE_INFORMATION &info, bool folder)
{
    const bool isFolder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return isFolder == folder && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// What the handle is open on: a folder (folder true) or a file, never a
// link or a junction.
bool openedOnPlain(HANDLE h, bool folder)
{
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(h, &info) && isPlain(info, folder);
}

// Opens path with no sharing and, once it is seen to be a plain file,
// marks it for deletion: it goes when the handle is closed.
HANDLE openAlone(const QString &path, DWORD access, DWORD disposition)
{
    const HANDLE h = CreateFileW(native(path).c_str(), access | DELETE, 0, nullptr, disposition,
                                 FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    FILE_DISPOSITION_INFO remove = {TRUE};
    if (!openedOnPlain(h, false) || !SetFileInformationByHandle(h, FileDispositionInfo, &remove, sizeof remove)) {
        CloseHandle(h);
        return nullptr;
    }
    return h;
}

} // namespace

bool HeldLockFile::take(const QString &path, bool mayExist)
{
    release();
    m_handle = openAlone(path, GENERIC_READ, mayExist ? OPEN_ALWAYS : CREATE_NEW);
    return m_handle != nullptr;
}

void HeldLockFile::release()
{
    if (m_handle) {
        CloseHandle(static_cast<HANDLE>(m_handle));
        m_handle = nullptr;
    }
}

bool HeldFolder::hold(const QString &path)
{
    release();
    // Without FILE_SHARE_DELETE: the folder cannot be renamed or removed
    // while this is open. Its reparse point, if any, is opened itself.
    const HANDLE h = CreateFileW(native(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    if (!openedOnPlain(h, true)) {
        CloseHandle(h);
        return false;
    }
    m_handle = h;
    return true;
}

void HeldFolder::release()
{
    if (m_handle) {
        CloseHandle(static_cast<HANDLE>(m_handle));
        m_handle = nullptr;
    }
}

bool removeIfNotOpen(const QString &path)
{
    const HANDLE h = openAlone(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING);
    return h && CloseHandle(h);
}

int createMovableWhileOpen(const QString &path, unsigned long &error)
{
    const HANDLE h = CreateFileW(native(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        error = ERROR_TOO_MANY_OPEN_FILES;
        CloseHandle(h);
        DeleteFileW(native(path).c_str());
        return -1;
    }
    error = 0;
    return fd;
}

#endif

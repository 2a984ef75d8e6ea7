#include "system/pendingfile.h"
#include "system/extracttemps.h"
#include "system/savetemps.h"
#include "system/unnamedfile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#if defined(Q_OS_WIN)
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <string>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool g_unnamedAllowed = true;
std::function<void(const char *)> g_observer;

void step(const char *name)
{
    if (g_observer)
        g_observer(name);
}

#if defined(Q_OS_WIN)
std::wstring wide(const OutputFolder &folder, const QByteArray &name)
{
    const QString &p = folder.path();
    return (p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/')).toStdWString() +
           QFile::decodeName(name).toStdWString();
}

int openExclusive(const OutputFolder &folder, const QByteArray &name)
{
    int fd = -1;
    const errno_t e =
        _wsopen_s(&fd, wide(folder, name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (e != 0)
        errno = e;
    return e == 0 ? fd : -1;
}

bool replaceWith(const OutputFolder &folder, const QByteArray &from, const QByteArray &to)
{
    if (MoveFileExW(wide(folder, from).c_str(), wide(folder, to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    errno = EACCES;
    return false;
}

void removeName(const OutputFolder &folder, const QByteArray &name)
{
    _wunlink(wide(folder, name).c_str());
}

// The handle's share mode refuses the name's deletion while it is open.
bool stillOurs(const OutputFolder &, const QByteArray &, int)
{
    return true;
}

int writeSome(int fd, const char *data, size_t size)
{
    return _write(fd, data, unsigned(std::min<size_t>(size, 1u << 30)));
}

// A positioned write through the descriptor's handle: it does not move the
// position the descriptor's own writes use.
int writeSomeAt(int fd, const char *data, size_t size, uint64_t offset)
{
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    OVERLAPPED at{};
    at.Offset = DWORD(offset & 0xFFFFFFFFu);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD written = 0;
    if (!WriteFile(h, data, DWORD(std::min<size_t>(size, 1u << 30)), &written, &at)) {
        errno = EIO;
        return -1;
    }
    return int(written);
}
#else
int openExclusive(const OutputFolder &folder, const QByteArray &name)
{
    return ::openat(folder.fd(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool replaceWith(const OutputFolder &folder, const QByteArray &from, const QByteArray &to)
{
    return ::renameat(folder.fd(), from.constData(), folder.fd(), to.constData()) == 0;
}

void removeName(const OutputFolder &folder, const QByteArray &name)
{
    ::unlinkat(folder.fd(), name.constData(), 0);
}

// Whether the file just made under name is marked as this run's and still
// under that name: another run checking whether the name is stale at that
// very moment holds it for a while, and may remove it.
bool stillOurs(const OutputFolder &folder, const QByteArray &name, int fd)
{
    if (markInUse(fd) == InUseMark::Busy)
        return false;
    struct stat opened;
    struct stat named;
    return ::fstat(fd, &opened) == 0 && ::fstatat(folder.fd(), name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

ssize_t writeSome(int fd, const char *data, size_t size)
{
    return ::write(fd, data, size);
}

ssize_t writeSomeAt(int fd, const char *data, size_t size, uint64_t offset)
{
    return ::pwrite(fd, data, size, off_t(offset));
}
#endif

int closeFd(int fd)
{
#if defined(Q_OS_WIN)
    return _close(fd);
#else
    return ::close(fd);
#endif
}

} // namespace

PendingFile::~PendingFile()
{
    discard();
}

bool PendingFile::fail(int error)
{
    m_error = error;
    return false;
}

QString PendingFile::errorString() const
{
    return qt_error_string(m_error);
}

bool PendingFile::isOpen() const
{
    return m_fd >= 0;
}

bool PendingFile::create(const OutputFolderRef &folder)
{
    discard();
    m_error = 0;
    m_folder = folder;
#if defined(__linux__) && defined(O_TMPFILE)
    if (g_unnamedAllowed && unnamedFilesLinkable()) {
        m_fd = ::openat(folder->fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            // No other run can see it before it has a name; the mark is
            // for the name it may get beside its destination.
            markInUse(m_fd);
            m_unnamed = true;
            return true;
        }
        if (!unnamedFilesRefused(errno))
            return fail(errno);
    }
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = newExtractTempName();
        m_fd = openExclusive(*folder, name);
        if (m_fd < 0) {
            if (errno != EEXIST)
                return fail(errno);
            continue;
        }
        if (!stillOurs(*folder, name, m_fd)) {
            closeFd(m_fd);
            m_fd = -1;
            continue; // the other run removes it, or has
        }
        m_name = name;
        step("named");
        return true;
    }
    return fail(EEXIST);
}

bool PendingFile::write(const char *data, size_t size)
{
    while (size > 0) {
        const auto n = writeSome(m_fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A short write just moves data and size on. A write that takes nothing sets no errno, so
        // it is reported as a full disk instead of looping forever.
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool PendingFile::writeAt(const char *data, size_t size, uint64_t offset, int &error) const
{
    while (size > 0) {
        const auto n = writeSomeAt(m_fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            return false;
        }
        data += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

// Some file systems report a failed write only when the file is closed.
bool PendingFile::closeFile()
{
    // m_fd is cleared before the close, even if that fails, so that discard() cannot close the
    // same number again after it has been given to another file.
    const int fd = m_fd;
    m_fd = -1;
    return closeFd(fd) == 0 || fail(errno);
}

bool PendingFile::place(const QString &destination, bool occupied)
{
    const QByteArray dest = QFile::encodeName(destination);
    if (m_unnamed)
        return placeUnnamed(dest, occupied);
    return placeNamed(dest);
}

bool PendingFile::placeNamed(const QByteArray &destination)
{
    // The mark goes with the last descriptor of the file: a second one
    // keeps it while the first is closed (which is where some file systems
    // report a failed write) and the name is renamed.
#if defined(Q_OS_WIN)
    const int holder = -1;
#else
    const int holder = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
#endif
    const bool closed = closeFile();
    const bool placed = closed && replaceWith(*m_folder, m_name, destination);
    if (!placed && closed)
        fail(errno);
    if (placed)
        m_name.clear();
    else
        discard(); // removed while the mark holds
    if (holder >= 0)
        closeFd(holder);
    return placed;
}

bool PendingFile::placeUnnamed(const QByteArray &destination, bool occupied)
{
#if defined(__linux__) && defined(O_TMPFILE)
    bool replaced = false;
    if (!placeUnnamedFileAt(
            m_fd, m_folder->fd(), destination, occupied, [] { return newExtractTempName(); },
            [] { step("linked aside"); }, replaced)) {
        fail(errno);
        discard();
        return false;
    }
    m_unnamed = false;
    // Local file systems report nothing at the close; one that does (over
    // a network) has the file in place already, and the run fails.
    return closeFile();
#else
    Q_UNUSED(destination);
    Q_UNUSED(occupied);
    discard();
    return fail(ENOSYS);
#endif
}

void PendingFile::discard()
{
    // Our own hidden name, removed while the file is still held (and
    // marked), so that no other run takes it for stale in between.
    if (!m_name.isEmpty()) {
#if defined(Q_OS_WIN)
        if (m_fd >= 0) {
            closeFd(m_fd); // Windows removes no name of an open file
            m_fd = -1;
        }
#endif
        removeName(*m_folder, m_name);
        m_name.clear();
    }
    if (m_fd >= 0) {
        closeFd(m_fd);
        m_fd = -1;
    }
    m_unnamed = false;
}

void setUnnamedOutputFilesAllowed(bool allowed)
{
    g_unnamedAllowed = allowed;
}

void setPendingFileObserver(const std::function<void(const char *step)> &observer)
{
    g_observer = observer;
}

/*
 * Writes a file out of sight and puts it under its final name only once it is complete. create()
 * tries an unnamed file first where the platform has them and otherwise opens a random hidden
 * name; write() then fills the descriptor, and place() links or renames the result. m_fd,
 * m_unnamed and m_name together record what discard() still has to clean up, so each is reset as
 * soon as its part is done. The helpers at the top hide the differences between Windows and POSIX
 * calls.
 */
#include "system/pendingfile.h"
#include "system/unnamedfile.h"

#include <QFile>
#include <QRandomGenerator>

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

// A fresh hidden name in folder; unique through its random part.
QByteArray hiddenName(const QByteArray &folder)
{
    // Padded to 16 hex digits so that names have one length: the number 42 becomes fourteen zeros
    // and "2a".
    return folder + "/.korvo-extract-" +
           QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, '0') + ".tmp";
}

#if defined(Q_OS_WIN)
std::wstring wide(const QByteArray &encoded)
{
    return QFile::decodeName(encoded).toStdWString();
}

int openExclusive(const QByteArray &path)
{
    int fd = -1;
    const errno_t e = _wsopen_s(&fd, wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (e != 0)
        errno = e;
    return e == 0 ? fd : -1;
}

bool replaceWith(const QByteArray &from, const QByteArray &to)
{
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    errno = EACCES;
    return false;
}

int writeSome(int fd, const char *data, size_t size)
{
    // _write takes an unsigned int count and returns an int, so one call is capped at 1 GiB; the
    // loop in write() sends the rest.
    return _write(fd, data, unsigned(std::min<size_t>(size, 1u << 30)));
}
#else
int openExclusive(const QByteArray &path)
{
    return ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

bool replaceWith(const QByteArray &from, const QByteArray &to)
{
    return std::rename(from.constData(), to.constData()) == 0;
}

ssize_t writeSome(int fd, const char *data, size_t size)
{
    return ::write(fd, data, size);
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

bool PendingFile::create(const QString &folder)
{
    // An object can be used again: a file still pending from an earlier create() is dropped first.
    discard();
    m_error = 0;
    m_folder = QFile::encodeName(folder);
#if defined(__linux__) && defined(O_TMPFILE)
    if (g_unnamedAllowed && unnamedFilesLinkable()) {
        m_fd = ::open(m_folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_unnamed = true;
            return true;
        }
        // Only an error that unnamedFilesRefused() accepts leads on to a named file; another one
        // ends the call here.
        if (!unnamedFilesRefused(errno))
            return fail(errno);
    }
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = hiddenName(m_folder);
        m_fd = openExclusive(name);
        if (m_fd >= 0) {
            m_name = name;
            return true;
        }
        // A name already taken is worth another random try, up to 100 in all; other errors would
        // not go away with a new name.
        if (errno != EEXIST)
            return fail(errno);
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
    // Closing comes before the rename, so an error reported only at the close leaves the
    // destination untouched. Windows also needs the handle closed to move the file.
    const bool closed = closeFile();
    if (closed && replaceWith(m_name, destination)) {
        m_name.clear();
        return true;
    }
    // Stored before discard(), whose own calls may change errno. After a failed close, closeFile()
    // has already stored the error.
    if (closed)
        fail(errno);
    discard();
    return false;
}

bool PendingFile::placeUnnamed(const QByteArray &destination, bool occupied)
{
#if defined(__linux__) && defined(O_TMPFILE)
    bool replaced = false;
    if (!placeUnnamedFile(
            m_fd, destination, occupied, [this] { return hiddenName(m_folder); }, [] {}, replaced)) {
        fail(errno);
        discard();
        return false;
    }
    // The file has its name now, and m_name was never set, so a later discard() has nothing to
    // unlink.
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
    // The descriptor is closed before the name is removed, because Windows does not delete a file
    // held open this way. Repeated calls do nothing more.
    if (m_fd >= 0) {
        closeFd(m_fd);
        m_fd = -1;
    }
    if (!m_name.isEmpty()) {
#if defined(Q_OS_WIN)
        _wunlink(wide(m_name).c_str());
#else
        ::unlink(m_name.constData()); // our own hidden name
#endif
        m_name.clear();
    }
    m_unnamed = false;
}

void setUnnamedOutputFilesAllowed(bool allowed)
{
    g_unnamedAllowed = allowed;
}

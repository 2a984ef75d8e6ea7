#include "system/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>

#if defined(Q_OS_WIN)
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool g_unnamedAllowed = true;
std::function<void(const QString &)> g_observer;

void step(const char *name)
{
    if (g_observer)
        g_observer(QString::fromLatin1(name));
}

// Named temporaries: hidden, and unique through their random part.
QString namedTemplate(const QString &folder)
{
    return folder + QStringLiteral("/.korvo-save-XXXXXX.tmp");
}

#if !defined(Q_OS_WIN)
// The mode a file created with open(..., 0666) gets; QTemporaryFile creates
// its files as 0600, which the finished archive should not keep.
mode_t creationMode()
{
    static const mode_t mode = [] {
        const mode_t mask = ::umask(022);
        ::umask(mask);
        return mode_t(0666 & ~mask);
    }();
    return mode;
}
#endif

#if defined(__linux__) && defined(O_TMPFILE)
QByteArray procPath(int fd)
{
    return QByteArray("/proc/self/fd/") + QByteArray::number(fd);
}
#endif

// Moves a named file over the destination in one step.
bool replaceFile(const QString &from, const QString &to)
{
#if defined(Q_OS_WIN)
    return MoveFileExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

} // namespace

FileIdentity FileIdentity::ofPath(const QString &path)
{
    FileIdentity id;
#if defined(Q_OS_WIN)
    const QFileInfo info(path);
    id.canonicalPath = info.canonicalFilePath();
    id.valid = info.exists() && !id.canonicalPath.isEmpty();
#else
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        id.valid = true;
        id.device = uint64_t(st.st_dev);
        id.inode = uint64_t(st.st_ino);
    }
#endif
    return id;
}

bool FileIdentity::operator==(const FileIdentity &o) const
{
    if (!valid || !o.valid)
        return false;
#if defined(Q_OS_WIN)
    return canonicalPath.compare(o.canonicalPath, Qt::CaseInsensitive) == 0;
#else
    return device == o.device && inode == o.inode;
#endif
}

PrivateTempFile::PrivateTempFile() = default;

PrivateTempFile::~PrivateTempFile()
{
    // An unnamed file is gone with its descriptor; a named one is removed by
    // QTemporaryFile unless it became the archive.
    m_unnamed.reset();
    m_named.reset();
}

bool PrivateTempFile::fail(const QString &reason)
{
    m_error = reason;
    return false;
}

bool PrivateTempFile::create(const QString &folder)
{
    m_folder = folder;
#if defined(__linux__) && defined(O_TMPFILE)
    if (g_unnamedAllowed) {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Linking it into place later goes through /proc.
            auto file = std::make_unique<QFile>();
            if (::access(procPath(fd).constData(), F_OK) == 0 &&
                file->open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
                m_unnamed = std::move(file);
                m_fd = fd;
                return true;
            }
            ::close(fd);
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            // Not a missing feature: the folder itself is the problem.
            return fail(qt_error_string(errno));
        }
    }
#endif
    auto named = std::make_unique<QTemporaryFile>(namedTemplate(folder));
    if (!named->open())
        return fail(named->errorString()); // the system's reason
#if !defined(Q_OS_WIN)
    if (::fchmod(named->handle(), creationMode()) != 0)
        return fail(qt_error_string(errno));
#endif
    m_named = std::move(named);
    return true;
}

QFile &PrivateTempFile::file()
{
    if (m_unnamed)
        return *m_unnamed;
    return *m_named;
}

void PrivateTempFile::close()
{
    if (m_unnamed)
        m_unnamed->close();
    if (m_named)
        m_named->close();
}

bool PrivateTempFile::sync()
{
    QFile &f = file();
    if (!f.flush())
        return fail(f.errorString());
#if defined(Q_OS_WIN)
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(f.handle()));
    if (h == INVALID_HANDLE_VALUE || !FlushFileBuffers(h))
        return fail(qt_error_string(-1));
#else
    if (::fsync(f.handle()) != 0)
        return fail(qt_error_string(errno));
#endif
    step("sync file");
    return true;
}

bool PrivateTempFile::syncFolder()
{
#if defined(Q_OS_WIN)
    // MOVEFILE_WRITE_THROUGH has already put the new name on the disk.
#else
    const int fd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return fail(qt_error_string(errno));
    const int r = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    // Some file systems cannot flush a folder; their renames are as durable
    // as they get.
    if (r != 0 && err != EINVAL && err != ENOTSUP)
        return fail(qt_error_string(err));
#endif
    step("sync folder");
    return true;
}

bool PrivateTempFile::commitTo(const QString &destination)
{
    m_placed = false;
    if (m_unnamed)
        return commitUnnamed(destination);
    const QString name = m_named->fileName();
    m_named->close();
    if (!replaceFile(name, destination))
        return fail(qt_error_string(-1));
    m_named->setAutoRemove(false);
    step("rename");
    m_placed = true;
    return syncFolder();
}

bool PrivateTempFile::commitUnnamed(const QString &destination)
{
#if defined(__linux__) && defined(O_TMPFILE)
    const QByteArray proc = procPath(m_fd);
    const QByteArray dest = QFile::encodeName(destination);
    struct stat st;
    if (::lstat(dest.constData(), &st) != 0) {
        // Nothing there yet: give the file its final name directly.
        if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, dest.constData(), AT_SYMLINK_FOLLOW) == 0) {
            step("link");
            m_placed = true;
            return syncFolder();
        }
        if (errno != EEXIST)
            return fail(qt_error_string(errno));
    }
    // Link it under a fresh name beside the destination, then rename that
    // over the destination, which replaces it in one step.
    QByteArray aside;
    for (int attempt = 0;; ++attempt) {
        aside =
            QFile::encodeName(m_folder + QStringLiteral("/.korvo-save-%1.tmp")
                                             .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
        if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, aside.constData(), AT_SYMLINK_FOLLOW) == 0)
            break;
        if (errno != EEXIST || attempt == 100)
            return fail(qt_error_string(errno));
    }
    step("link");
    if (std::rename(aside.constData(), dest.constData()) != 0) {
        const int err = errno;
        ::unlink(aside.constData()); // the name made just above, nobody else's
        return fail(qt_error_string(err));
    }
    step("rename");
    m_placed = true;
    return syncFolder();
#else
    Q_UNUSED(destination);
    return fail(QStringLiteral("unnamed files are not available"));
#endif
}

void setUnnamedTempFilesAllowed(bool allowed)
{
    g_unnamedAllowed = allowed;
}

void setSaveStepObserver(std::function<void(const QString &step)> observer)
{
    g_observer = std::move(observer);
}

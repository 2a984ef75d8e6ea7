#include "system/savefile.h"

#include "system/exclusiveopen.h"
#include "system/filemove.h"
#include "system/savetemps.h"
#include "system/unnamedfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
std::function<void()> g_beforeMove;

void step(const char *name)
{
    if (g_observer)
        g_observer(QString::fromLatin1(name));
}

// The folder part of a path, as the system reads it: what comes before the
// last '/', without folding "." or "..".
QString folderOf(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QDir::currentPath();
    // "/" and a drive's root ("c:/") keep their slash.
    if (slash == 0 || (slash == 2 && path.at(1) == QLatin1Char(':')))
        return path.left(slash + 1);
    return path.left(slash);
}

// The last part of a path: the name the file has in its folder.
QString nameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

#if !defined(Q_OS_WIN)
// "" for a regular file, else why a save may not replace it.
QString replacingProblem(mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISLNK(mode)) // put there after the save began, which resolved the links
        return QStringLiteral("the archive must be a regular file, not a symbolic link made during the save "
                              "[not-a-file]");
    return notAFileReason(S_ISDIR(mode));
}
#endif

} // namespace

PrivateTempFile::PrivateTempFile() = default;

PrivateTempFile::~PrivateTempFile()
{
    // An unnamed file is gone with its descriptor. A named one that did not
    // become the archive is removed while it is still held, so that no
    // other save can take it for stale in between.
    if (m_named && !m_namedPath.isEmpty()) {
#if defined(Q_OS_WIN)
        // Open with delete sharing, it is removed there as elsewhere: the
        // name goes with the last handle.
        QFile::remove(m_namedPath);
        m_named->close();
#else
        ::unlinkat(m_folderFd, QFile::encodeName(nameOf(m_namedPath)).constData(), 0);
#endif
    }
    m_unnamed.reset();
    m_named.reset();
#if !defined(Q_OS_WIN)
    if (m_folderFd >= 0)
        ::close(m_folderFd);
#endif
}

bool PrivateTempFile::fail(const QString &reason)
{
    m_error = reason;
    return false;
}

bool PrivateTempFile::create(const QString &folder)
{
    m_folder = folder;
#if defined(Q_OS_WIN)
    removeStaleSaveTemps(folder);
#else
    if (!openFolder(folder))
        return false;
    removeStaleSaveTempsAt(m_folderFd);
#endif
    bool done = false;
    if (g_unnamedAllowed && createUnnamed(done))
        return true;
    if (done)
        return false; // the folder itself is the problem
    return createNamed(folder);
}

// The descriptor every later step of the save works relative to.
bool PrivateTempFile::openFolder(const QString &folder)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(folder);
#else
    if (m_folderFd >= 0)
        ::close(m_folderFd);
    m_folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd < 0)
        return fail(qt_error_string(errno));
#endif
    return true;
}

bool PrivateTempFile::createFor(const QString &destination)
{
    const QString refused = saveDestinationProblem(destination);
    if (!refused.isEmpty())
        return fail(refused);
    const QString target = saveTarget(destination);
    if (!create(folderOf(target.isEmpty() ? destination : target)))
        return false;
    m_destination = destination;
    // A loop of links is refused when the file is placed.
#if defined(Q_OS_WIN)
    m_targetName = target;
#else
    m_targetName = target.isEmpty() ? QString() : nameOf(target);
#endif
    return true;
}

#if !defined(Q_OS_WIN)
bool PrivateTempFile::createIn(int folderFd, const QString &destination)
{
    m_folder = folderOf(destination);
    if (m_folderFd >= 0)
        ::close(m_folderFd);
    m_folderFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (m_folderFd < 0)
        return fail(qt_error_string(errno));
    const QByteArray name = QFile::encodeName(nameOf(destination));
    struct stat st;
    if (::fstatat(m_folderFd, name.constData(), &st, 0) == 0 && !replacingProblem(st.st_mode).isEmpty())
        return fail(replacingProblem(st.st_mode));
    removeStaleSaveTempsAt(m_folderFd);
    bool done = false;
    if (!(g_unnamedAllowed && createUnnamed(done))) {
        if (done || !createNamed(m_folder))
            return false;
    }
    m_destination = destination;
    m_targetName = nameOf(destination);
    return true;
}
#endif

// True with the unnamed file open; false with done set when the folder
// refuses it for a reason a named file would meet too.
bool PrivateTempFile::createUnnamed(bool &done)
{
#if defined(__linux__) && defined(O_TMPFILE)
    const int fd = ::openat(m_folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (!unnamedFilesRefused(errno)) {
            done = true;
            return fail(qt_error_string(errno));
        }
        return false;
    }
    // Linking it into place later goes through /proc. It has no name, so
    // no other save sees it before it is marked.
    auto file = std::make_unique<QFile>();
    if (!unnamedFilesLinkable() || !file->open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    markInUse(fd);
    m_unnamed = std::move(file);
    m_fd = fd;
    return true;
#else
    Q_UNUSED(done);
    return false;
#endif
}

// A fresh name, marked as in use before anything is written. Should another
// save be checking that name at the moment (it takes it for stale until the
// mark is there), the name is given up and another one made.
bool PrivateTempFile::createNamed(const QString &folder)
{
    for (int attempt = 0;; ++attempt) {
        const QString path = newSaveTempPath(folder);
        auto file = std::make_unique<QFile>(path);
#if defined(Q_OS_WIN)
        // Open with every sharing, so that it is moved into place while it
        // is still open: the handle is its mark to the end.
        unsigned long error = 0;
        const int fd = createMovableWhileOpen(path, error);
        if (fd < 0) {
            if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || QFileInfo::exists(path)) &&
                attempt < 100)
                continue;
            SetLastError(error);
            return fail(qt_error_string(-1));
        }
        if (!file->open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
            _close(fd);
            QFile::remove(path);
            return fail(file->errorString());
        }
#else
        // Created with the mode any new file gets, which the archive keeps
        // when it replaces nothing.
        const QByteArray name = QFile::encodeName(nameOf(path));
        const int fd = ::openat(m_folderFd, name.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 100)
                continue;
            return fail(qt_error_string(errno));
        }
        const InUseMark mark = markInUse(fd);
        struct stat opened;
        struct stat named;
        const bool stillNamed = ::fstat(fd, &opened) == 0 &&
                                ::fstatat(m_folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                                opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
        if (mark == InUseMark::Busy || !stillNamed) {
            if (stillNamed)
                ::unlinkat(m_folderFd, name.constData(), 0); // the name made just above, nobody else's
            ::close(fd);
            if (attempt < 100)
                continue;
            return fail(QStringLiteral("no temporary file could be kept in the folder"));
        }
        if (!file->open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
            ::unlinkat(m_folderFd, name.constData(), 0);
            ::close(fd);
            return fail(file->errorString());
        }
#endif
        m_named = std::move(file);
        m_namedPath = path;
        return true;
    }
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

bool PrivateTempFile::syncFolder(const QString &folder)
{
#if defined(Q_OS_WIN)
    QString error;
    if (!syncFolderEntries(folder, &error))
        return fail(error);
#else
    Q_UNUSED(folder);
    // Some file systems cannot flush a folder; their renames are as durable
    // as they get.
    if (::fsync(m_folderFd) != 0 && errno != EINVAL && errno != ENOTSUP)
        return fail(qt_error_string(errno));
#endif
    step("sync folder");
    return true;
}

// The target of a save to destination: the name in the temporary's folder
// of the file it replaces (POSIX), or its path (Windows). For the
// destination createFor was given, the file its links led to then; for
// another one, what its links lead to now, which must be in that folder.
bool PrivateTempFile::nameFor(const QString &destination, QString &target)
{
    if (!m_targetName.isEmpty() && destination == m_destination) {
        target = m_targetName;
        return true;
    }
    const QString path = saveTarget(destination);
    if (path.isEmpty())
        return fail(qt_error_string(ELOOP));
#if defined(Q_OS_WIN)
    target = path;
#else
    const int fd = ::open(QFile::encodeName(folderOf(path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return fail(qt_error_string(errno));
    struct stat there;
    struct stat held;
    const bool same = ::fstat(fd, &there) == 0 && ::fstat(m_folderFd, &held) == 0 && there.st_dev == held.st_dev &&
                      there.st_ino == held.st_ino;
    ::close(fd);
    if (!same)
        return fail(QStringLiteral("the archive's folder is not the one its save began in"));
    target = nameOf(path);
#endif
    return true;
}

// The mode bits and the group of the regular file at target, given to the
// new archive before it takes that file's place, and put on the disk with
// it. The group is kept only where the user belongs to it. Anything there
// but a regular file is refused.
bool PrivateTempFile::takeAttributesOf(const QString &target)
{
#if defined(Q_OS_WIN)
    // No mode or group to carry over; a folder that took the archive's
    // place meanwhile is refused as it is on POSIX systems, before the move.
    const QString refused = saveDestinationProblem(target);
    if (!refused.isEmpty())
        return fail(refused);
#else
    struct stat old;
    if (::fstatat(m_folderFd, QFile::encodeName(target).constData(), &old, AT_SYMLINK_NOFOLLOW) != 0)
        return true; // nothing is replaced: the mode of any new file stays
    const QString refused = replacingProblem(old.st_mode);
    if (!refused.isEmpty())
        return fail(refused);
    const int fd = file().handle();
    struct stat mine;
    if (::fstat(fd, &mine) != 0)
        return fail(qt_error_string(errno));
    bool changed = false;
    if (mine.st_gid != old.st_gid && ::fchown(fd, uid_t(-1), old.st_gid) == 0)
        changed = true; // otherwise the archive has the user's own group
    if ((mine.st_mode & 0777) != (old.st_mode & 0777)) {
        if (::fchmod(fd, old.st_mode & 0777) != 0)
            return fail(qt_error_string(errno));
        changed = true;
    }
    if (changed && ::fsync(fd) != 0)
        return fail(qt_error_string(errno));
#endif
    return true;
}

bool PrivateTempFile::commitTo(const QString &destination)
{
    m_placed = false;
    QString target;
    if (!nameFor(destination, target) || !takeAttributesOf(target))
        return false;
    return m_unnamed ? commitUnnamed(target) : commitNamed(target);
}

bool PrivateTempFile::commitNamed(const QString &target)
{
    // The file stays open, and marked, until it has its final name: no
    // other save takes it for stale meanwhile.
    if (g_beforeMove)
        g_beforeMove();
#if defined(Q_OS_WIN)
    QString error;
    if (!moveReplacing(m_namedPath, target, &error))
        return fail(error);
    m_named->close();
#else
    if (::renameat(m_folderFd, QFile::encodeName(nameOf(m_namedPath)).constData(), m_folderFd,
                   QFile::encodeName(target).constData()) != 0)
        return fail(qt_error_string(errno));
#endif
    m_namedPath.clear(); // it is the archive now
    step("rename");
    m_placed = true;
    return syncFolder(folderOf(target));
}

bool PrivateTempFile::commitUnnamed(const QString &target)
{
#if defined(__linux__) && defined(O_TMPFILE)
    const QByteArray dest = QFile::encodeName(target);
    // Nothing there yet: the file gets its final name directly. Otherwise
    // it is linked under a fresh name beside the destination and renamed
    // over it, once what is there is seen to be a regular file still. That
    // name carries the file's mark, so no other save removes it meanwhile;
    // should this save be killed before the rename, the next save into the
    // folder does.
    struct stat st;
    const bool occupied = ::fstatat(m_folderFd, dest.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    QString refused;
    const auto mayReplace = [this, &dest, &refused] {
        struct stat there;
        if (::fstatat(m_folderFd, dest.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0)
            return true;
        refused = replacingProblem(there.st_mode);
        return refused.isEmpty();
    };
    bool replaced = false;
    if (!placeUnnamedFileAt(
            m_fd, m_folderFd, dest, occupied, [] { return newSaveTempName(); }, [] { step("link"); }, mayReplace,
            replaced))
        return fail(refused.isEmpty() ? qt_error_string(errno) : refused);
    if (replaced)
        step("rename");
    m_placed = true;
    return syncFolder(m_folder);
#else
    Q_UNUSED(target);
    return fail(QStringLiteral("unnamed files are not available"));
#endif
}

QString saveDestinationProblem(const QString &path)
{
#if defined(Q_OS_WIN)
    const QFileInfo info(path);
    if (!info.exists() || info.isFile())
        return QString();
    return notAFileReason(info.isDir());
#else
    // Through the links: what the save would replace. A link that leads
    // nowhere, or a loop of links, is for the save to meet.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    return replacingProblem(st.st_mode);
#endif
}

QString saveTarget(const QString &path)
{
#if defined(Q_OS_WIN)
    return path;
#else
    // Joined as the system joins them, without folding "..": a ".." after
    // a linked folder leads to that folder's real parent.
    QString current = path;
    for (int hops = 0; hops < 40; ++hops) {
        const QByteArray native = QFile::encodeName(current);
        struct stat st;
        if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        QByteArray to(int(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(native.constData(), to.data(), size_t(to.size()));
        if (n <= 0 || n >= to.size())
            return current; // changed meanwhile: the save meets it as it is
        to.truncate(int(n));
        if (to.startsWith('/'))
            current = QFile::decodeName(to);
        else
            current = folderOf(current) + QLatin1Char('/') + QFile::decodeName(to);
    }
    return QString();
#endif
}

QString notAFileReason(bool folder)
{
    return QStringLiteral("the archive must be a regular file, not %1 [not-a-file]")
        .arg(folder ? QStringLiteral("a folder") : QStringLiteral("a pipe or a device"));
}

void setUnnamedTempFilesAllowed(bool allowed)
{
    g_unnamedAllowed = allowed;
}

void setSaveStepObserver(std::function<void(const QString &step)> observer)
{
    g_observer = std::move(observer);
}

void setBeforeMoveObserver(std::function<void()> observer)
{
    g_beforeMove = std::move(observer);
}

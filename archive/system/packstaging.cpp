#include "system/packstaging.h"

#include "system/filemove.h"
#include "system/savefile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <vector>

#if defined(Q_OS_WIN)
#include <QFileInfo>
#else
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const char kPrefix[] = ".korvo-pack-";
constexpr int kPrefixSize = sizeof(kPrefix) - 1;
constexpr int kRandomDigits = 24;
constexpr int kEarlierRandomChars = 6; // QTemporaryDir's XXXXXX in earlier builds
const char kMarker[] = ".placing";
#if defined(Q_OS_WIN)
const char kLock[] = ".held"; // the lock file (exclusiveopen.h), there while a pack holds the folder
#endif

std::function<void(const QString &)> g_observer;

void step(const QString &name)
{
    if (g_observer)
        g_observer(name);
}

QByteArray newStagingName()
{
    QRandomGenerator *random = QRandomGenerator::system();
    return QByteArray(kPrefix) + QByteArray::number(random->generate64(), 16).rightJustified(16, '0') +
           QByteArray::number(random->generate(), 16).rightJustified(8, '0');
}

bool isLowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool isLetterOrDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

#if defined(Q_OS_WIN)
QString inFolder(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

bool isPlainFolder(const QFileInfo &info)
{
    return info.isDir() && !info.isSymLink() && !info.isJunction();
}

// The names in folder; false when one of them is anything but a plain
// file (a folder, a link, a junction).
bool plainFilesIn(const QString &folder, QStringList &names)
{
    bool plain = true;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (!entry.isFile() || entry.isSymLink())
            plain = false;
        names << entry.fileName();
    }
    return plain;
}

// Removes the files of a staging folder this process holds, its lock last,
// then the folder.
void removeHeldStaging(const QString &path, const QStringList &names, HeldLockFile &lock)
{
    for (const QString &n : names)
        if (n != QLatin1String(kLock))
            QFile::remove(inFolder(path, n));
    lock.release(); // the lock file goes with its handle
    QDir().rmdir(path);
}

// The Windows counterpart of the tidying below: a staging folder whose
// lock file can be taken (or is missing: a folder of an earlier build, or
// of a pack stopped before it took it) is no running pack's. Taken, the
// lock keeps every other pack out, and the folder is held so that it is
// not renamed or replaced meanwhile.
void tidyStaging(const QString &outFolder, const QString &name, QStringList &finished)
{
    const QString path = inFolder(outFolder, name);
    if (!isPlainFolder(QFileInfo(path)))
        return;
    HeldLockFile lock;
    if (!lock.take(inFolder(path, QLatin1String(kLock)), true))
        return;
    HeldFolder folder;
    QStringList names;
    if (!folder.hold(path) || !plainFilesIn(path, names))
        return;
    bool emptied = true;
    if (names.contains(QLatin1String(kMarker))) {
        for (const QString &n : names) {
            if (!n.endsWith(QLatin1String(".ba2")))
                continue;
            const QString to = inFolder(outFolder, n);
            QString error;
            if (!saveDestinationProblem(to).isEmpty() || !moveReplacing(inFolder(path, n), to, &error)) {
                emptied = false;
                continue;
            }
            finished << n;
        }
    }
    if (emptied) {
        QStringList left;
        plainFilesIn(path, left);
        folder.release(); // a held folder cannot be removed
        removeHeldStaging(path, left, lock);
    }
}
#else
// The names in the folder open at folderFd, "." and ".." left out, through
// a listing of its own. False when it cannot be read.
bool namesIn(int folderFd, std::vector<QByteArray> &names)
{
    const int listFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0)
        return false;
    DIR *dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return false;
    }
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return true;
}

// Whether name in the folder at folderFd is still the folder open at fd.
bool stillNamed(int folderFd, const QByteArray &name, int fd)
{
    struct stat opened;
    struct stat named;
    return ::fstat(fd, &opened) == 0 && ::fstatat(folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// "" when a file may be placed at name in the folder at folderFd: nothing
// is there, or a regular file (or a link to one, which is replaced).
QString placingProblem(int folderFd, const QByteArray &name)
{
    struct stat st;
    if (::fstatat(folderFd, name.constData(), &st, 0) != 0 || S_ISREG(st.st_mode))
        return QString();
    return notAFileReason(S_ISDIR(st.st_mode));
}

bool syncFolder(int fd)
{
    return ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
}

// A staging folder that no pack holds, in the folder at outFd: finished
// when it is marked (its archives renamed into place, each one added to
// finished), then removed. Left as it is when a pack holds it, when it
// holds anything but regular files, or when an archive of it cannot be
// placed.
void tidyStaging(int outFd, const QByteArray &name, QStringList &finished)
{
    const int fd = ::openat(outFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    // Exclusive, as the pack that made it holds it: while this is held no
    // pack can take it for its own either.
    std::vector<QByteArray> names;
    bool ours = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(outFd, name, fd) && namesIn(fd, names);
    bool marked = false;
    for (const QByteArray &n : names) {
        struct stat st;
        if (::fstatat(fd, n.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            ours = false;
        if (n == kMarker)
            marked = true;
    }
    if (!ours) {
        ::close(fd);
        return;
    }
    bool emptied = true;
    if (marked) {
        for (const QByteArray &n : names) {
            if (n == kMarker || !n.endsWith(".ba2"))
                continue;
            if (!placingProblem(outFd, n).isEmpty() || ::renameat(fd, n.constData(), outFd, n.constData()) != 0) {
                emptied = false;
                continue;
            }
            finished << QFile::decodeName(n);
        }
        syncFolder(outFd);
    }
    if (emptied) {
        for (const QByteArray &n : names)
            ::unlinkat(fd, n.constData(), 0); // those placed are gone already
        ::unlinkat(outFd, name.constData(), AT_REMOVEDIR);
    }
    ::close(fd);
}
#endif

} // namespace

bool isPackStagingName(const QByteArray &fileName)
{
    if (!fileName.startsWith(kPrefix))
        return false;
    const int random = fileName.size() - kPrefixSize;
    if (random == kRandomDigits) {
        for (int i = kPrefixSize; i < fileName.size(); ++i)
            if (!isLowerHex(fileName[i]))
                return false;
        return true;
    }
    if (random == kEarlierRandomChars) {
        for (int i = kPrefixSize; i < fileName.size(); ++i)
            if (!isLetterOrDigit(fileName[i]))
                return false;
        return true;
    }
    return false;
}

PackStaging::PackStaging() = default;

PackStaging::~PackStaging()
{
    removeStaging();
#if !defined(Q_OS_WIN)
    if (m_outFd >= 0)
        ::close(m_outFd);
#endif
}

bool PackStaging::fail(const QString &reason)
{
    m_error = reason;
    return false;
}

bool PackStaging::create(const QString &outFolder)
{
    m_outFolder = outFolder;
#if defined(Q_OS_WIN)
    const QStringList names =
        QDir(outFolder).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names)
        if (isPackStagingName(QFile::encodeName(name)))
            tidyStaging(outFolder, name, m_finished);
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_name = newStagingName();
        const QString path = inFolder(outFolder, QFile::decodeName(m_name));
        if (!QDir().mkdir(path))
            continue;
        // Until its lock file is made, another pack that tidies the folder
        // may take it for a stopped one's: it makes the lock file first,
        // and then another name is made here.
        if (m_lock.take(inFolder(path, QLatin1String(kLock)), false)) {
            m_path = path;
            return true;
        }
    }
    return fail(QStringLiteral("no folder could be made in %1").arg(outFolder));
#else
    m_outFd = ::open(QFile::encodeName(outFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_outFd < 0)
        return fail(qt_error_string(errno));
    std::vector<QByteArray> names;
    namesIn(m_outFd, names);
    for (const QByteArray &name : names)
        if (isPackStagingName(name))
            tidyStaging(m_outFd, name, m_finished);
    for (int attempt = 0;; ++attempt) {
        const QByteArray name = newStagingName();
        if (::mkdirat(m_outFd, name.constData(), 0700) != 0) {
            if (errno == EEXIST && attempt < 100)
                continue;
            return fail(qt_error_string(errno));
        }
        // Until it is locked, another pack that tidies the folder may take
        // it for a stopped one's and remove it: then another name is made.
        const int fd = ::openat(m_outFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const bool locked = fd >= 0 && (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK);
        if (!locked || !stillNamed(m_outFd, name, fd)) {
            if (fd >= 0)
                ::close(fd);
            if (attempt < 100)
                continue;
            return fail(QStringLiteral("no folder for the new archives could be kept"));
        }
        m_stagingFd = fd;
        m_name = name;
        m_path = outFolder + QLatin1Char('/') + QFile::decodeName(name);
        return true;
    }
#endif
}

bool PackStaging::beginPlacing()
{
#if defined(Q_OS_WIN)
    QFile marker(m_path + QLatin1Char('/') + QLatin1String(kMarker));
    if (!marker.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(marker.errorString());
#else
    const int fd = ::openat(m_stagingFd, kMarker, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(qt_error_string(errno));
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || !syncFolder(m_stagingFd))
        return fail(qt_error_string(errno));
#endif
    step(QStringLiteral("marked"));
    return true;
}

bool PackStaging::place(const QString &fileName)
{
#if defined(Q_OS_WIN)
    QString error;
    if (!moveReplacing(m_path + QLatin1Char('/') + fileName, m_outFolder + QLatin1Char('/') + fileName, &error))
        return fail(error);
#else
    const QByteArray name = QFile::encodeName(fileName);
    const QString refused = placingProblem(m_outFd, name);
    if (!refused.isEmpty())
        return fail(refused);
    if (::renameat(m_stagingFd, name.constData(), m_outFd, name.constData()) != 0)
        return fail(qt_error_string(errno));
#endif
    step(QStringLiteral("placed ") + fileName);
    return true;
}

bool PackStaging::finish()
{
    bool synced = true;
#if defined(Q_OS_WIN)
    QString error;
    synced = syncFolderEntries(m_outFolder, &error);
    if (!synced)
        m_error = error;
#else
    synced = syncFolder(m_outFd);
    if (!synced)
        m_error = qt_error_string(errno);
#endif
    removeStaging();
    step(QStringLiteral("finished"));
    return synced;
}

void PackStaging::removeStaging()
{
#if defined(Q_OS_WIN)
    if (m_path.isEmpty() || m_done)
        return;
    // Still held: no other pack touches it meanwhile.
    QStringList names;
    plainFilesIn(m_path, names);
    removeHeldStaging(m_path, names, m_lock);
#else
    if (m_stagingFd < 0 || m_done)
        return;
    // Still locked: no other pack touches it meanwhile.
    std::vector<QByteArray> names;
    namesIn(m_stagingFd, names);
    for (const QByteArray &name : names)
        ::unlinkat(m_stagingFd, name.constData(), 0);
    ::unlinkat(m_outFd, m_name.constData(), AT_REMOVEDIR);
    ::close(m_stagingFd);
    m_stagingFd = -1;
#endif
    m_done = true;
}

void setPackStepObserver(std::function<void(const QString &step)> observer)
{
    g_observer = std::move(observer);
}

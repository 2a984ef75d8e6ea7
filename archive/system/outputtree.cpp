#include "system/outputtree.h"
#include "system/extracttemps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#if defined(Q_OS_WIN)
constexpr int kMissing = ERROR_PATH_NOT_FOUND;
constexpr int kExists = ERROR_ALREADY_EXISTS;
constexpr int kNotAFolder = ERROR_DIRECTORY;
constexpr int kLinkThere = ERROR_CANT_ACCESS_FILE; // what openFolderAt gives for a link
#else
constexpr int kMissing = ENOENT;
constexpr int kExists = EEXIST;
constexpr int kNotAFolder = ENOTDIR;
constexpr int kLinkThere = ELOOP; // O_NOFOLLOW met a link
#endif

QString joined(const QString &folder, const QString &part)
{
    return folder.isEmpty() ? part : folder + QLatin1Char('/') + part;
}

QString childPath(const OutputFolder &parent, const QString &part)
{
    const QString &p = parent.path();
    return p.endsWith(QLatin1Char('/')) ? p + part : p + QLatin1Char('/') + part;
}

bool isInside(const QString &root, const QString &path)
{
    if (path == root)
        return true;
    return path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

QStringList partsOf(const QString &name)
{
    QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    return parts;
}

#if !defined(Q_OS_WIN)
int64_t modifiedNsOf(const struct stat &st)
{
#if defined(__APPLE__)
    return int64_t(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
#else
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
}
#endif

// The folder part in parent, opened without following a link: 0 with fd
// set, or the system's error.
int openFolderAt(const OutputFolder &parent, const QString &part, int &fd)
{
#if defined(Q_OS_WIN)
    fd = -1;
    const QFileInfo info(childPath(parent, part));
    if (info.isSymLink())
        return kLinkThere;
    if (info.isDir())
        return 0;
    return info.exists() ? kNotAFolder : kMissing;
#else
    const QByteArray native = QFile::encodeName(part);
    do {
        fd = ::openat(parent.fd(), native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd >= 0 ? 0 : errno;
#endif
}

// 0 when the folder was made, or the system's error (kExists when
// something is there).
int makeFolderAt(const OutputFolder &parent, const QString &part)
{
#if defined(Q_OS_WIN)
    if (CreateDirectoryW(reinterpret_cast<const wchar_t *>(childPath(parent, part).utf16()), nullptr))
        return 0;
    return int(GetLastError());
#else
    return ::mkdirat(parent.fd(), QFile::encodeName(part).constData(), 0777) == 0 ? 0 : errno;
#endif
}

// Whether part in parent is a link now, or (with orFolder) a folder: after
// an open that found no folder there, something swapped in its place.
bool isLinkAt(const OutputFolder &parent, const QString &part, bool orFolder = false)
{
#if defined(Q_OS_WIN)
    const QFileInfo info(childPath(parent, part));
    return info.isSymLink() || (orFolder && info.isDir());
#else
    struct stat st;
    return ::fstatat(parent.fd(), QFile::encodeName(part).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           (S_ISLNK(st.st_mode) || (orFolder && S_ISDIR(st.st_mode)));
#endif
}

// What the link holds, as it holds it.
QString readLinkAt(const OutputFolder &parent, const QString &part)
{
#if defined(Q_OS_WIN)
    return QFileInfo(childPath(parent, part)).symLinkTarget();
#else
    QByteArray buffer(4096, '\0');
    const ssize_t n =
        ::readlinkat(parent.fd(), QFile::encodeName(part).constData(), buffer.data(), size_t(buffer.size()));
    return n < 0 ? QString() : QFile::decodeName(buffer.left(int(n)));
#endif
}

} // namespace

OutputFolder::~OutputFolder()
{
#if !defined(Q_OS_WIN)
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

OutputTree::OutputTree(const QString &outputDir) :
        m_outputDir(outputDir.endsWith(QLatin1Char('/')) ? outputDir : outputDir + QLatin1Char('/'))
{
    m_rootCanonical = QFileInfo(m_outputDir).canonicalFilePath();
#if defined(Q_OS_WIN)
    if (!QFileInfo(m_outputDir).isDir()) {
        m_openError = kMissing;
        return;
    }
    m_root = std::make_shared<OutputFolder>(-1, QString(), m_outputDir);
#else
    int fd;
    do {
        fd = ::open(QFile::encodeName(m_outputDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_openError = errno;
        return;
    }
    m_root = std::make_shared<OutputFolder>(fd, QString(), m_outputDir);
#endif
    sweep(*m_root);
}

OutputTree::~OutputTree() = default;

OutputLookup OutputTree::folder(const QString &name, bool make)
{
    if (!m_root) {
        OutputLookup failed;
        failed.failure = OutputLookup::Failure::System;
        failed.error = m_openError;
        return failed;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto known = m_open.constFind(name);
    if (known != m_open.constEnd()) {
        OutputLookup found;
        found.folder = *known;
        return found;
    }
    return walk(partsOf(name), make, true);
}

// From the deepest folder of parts already open, down the rest one part at
// a time. Called with the mutex held.
OutputLookup OutputTree::walk(const QStringList &parts, bool make, bool followLinks)
{
    OutputFolderRef current = m_root;
    int start = 0;
    for (int i = parts.size(); i > 0; --i) {
        const auto known = m_open.constFind(parts.mid(0, i).join(QLatin1Char('/')));
        if (known != m_open.constEnd()) {
            current = *known;
            start = i;
            break;
        }
    }
    for (int j = start; j < parts.size(); ++j) {
        const QString at = parts.mid(0, j + 1).join(QLatin1Char('/'));
        OutputLookup next = openChild(current, parts[j], at, make, followLinks);
        if (!next.ok())
            return next;
        keep(at, next.folder);
        current = next.folder;
    }
    OutputLookup found;
    found.folder = current;
    return found;
}

OutputLookup OutputTree::openChild(const OutputFolderRef &parent, const QString &part, const QString &at, bool make,
                                   bool followLinks)
{
    OutputLookup r;
    int fd = -1;
    bool made = false;
    int error = openFolderAt(*parent, part, fd);
    if (error == kMissing && make) {
        error = makeFolderAt(*parent, part);
        made = error == 0;
        if (error == 0 || error == kExists)
            error = openFolderAt(*parent, part, fd);
    }
    if (error == 0) {
        const QString physical = joined(parent->physical(), part);
        r.folder = std::make_shared<OutputFolder>(fd, physical, m_outputDir + physical);
        if (made)
            m_swept.insert(physical); // new: nothing was left in it
        else
            sweep(*r.folder);
        return r;
    }
    // A link was there when the folder was opened, or is there now, or a
    // folder is there now where the open found none: it was swapped since,
    // and where it leads now decides.
    if (error == kLinkThere || isLinkAt(*parent, part, error == kNotAFolder)) {
        if (followLinks)
            return resolveLink(*parent, part, at, nullptr);
        r.failure = OutputLookup::Failure::LinkAppeared;
        r.at = at;
        r.target = readLinkAt(*parent, part);
        return r;
    }
    r.failure = error == kMissing && !make ? OutputLookup::Failure::Missing : OutputLookup::Failure::System;
    // Something that is no folder is where a folder was to be made.
    r.error = error == kNotAFolder && make ? kExists : error;
    r.at = at;
    return r;
}

// The link part in parent: where it leads now is read through the path,
// checked to be inside the output folder, and then walked to from the
// output folder by descriptors, with no link allowed on the way. With
// targetLeaf, the link is a file's: the target's folder is given, and the
// target's name in it. Called with the mutex held.
OutputLookup OutputTree::resolveLink(const OutputFolder &parent, const QString &part, const QString &at,
                                     QString *targetLeaf)
{
    const QString canonical = QFileInfo(childPath(parent, part)).canonicalFilePath();
    if (canonical.isEmpty() || m_rootCanonical.isEmpty() || !isInside(m_rootCanonical, canonical)) {
        OutputLookup r;
        r.failure = OutputLookup::Failure::LinkOutside;
        r.at = at;
        r.target = readLinkAt(parent, part);
        return r;
    }
    const int skip = m_rootCanonical.endsWith(QLatin1Char('/')) ? m_rootCanonical.size() : m_rootCanonical.size() + 1;
    QStringList parts = partsOf(canonical.mid(skip));
    if (targetLeaf) {
        // A link to the output folder itself is a folder where a file goes.
        *targetLeaf = parts.isEmpty() ? QStringLiteral(".") : parts.takeLast();
    }
    OutputLookup r = walk(parts, false, false);
    if (!r.ok() && r.failure != OutputLookup::Failure::LinkAppeared)
        r.at = at;
    return r;
}

OutputLookup OutputTree::followLink(const OutputFolder &folder, const QString &leaf, const QString &atName,
                                    QString &targetLeaf)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return resolveLink(folder, leaf, atName, &targetLeaf);
}

// Keeps the folder open for later entries; when too many are open, the
// ones kept so far are let go (those in use stay open until they are done
// with) and are opened again from the output folder when asked for.
void OutputTree::keep(const QString &key, const OutputFolderRef &folder)
{
    if (m_open.size() >= kMostOpenFolders)
        m_open.clear();
    m_open.insert(key, folder);
}

void OutputTree::sweep(const OutputFolder &folder)
{
    if (m_swept.contains(folder.physical()))
        return;
    m_swept.insert(folder.physical());
    removeStaleExtractTemps(folder.fd(), folder.path());
}

PathState OutputTree::stateOf(const OutputFolder &folder, const QString &leaf, FileIdentity *identity) const
{
#if defined(Q_OS_WIN)
    const QString path = childPath(folder, leaf);
    if (identity)
        *identity = FileIdentity::ofPath(path);
    return pathStateOf(path);
#else
    PathState state;
    const QByteArray native = QFile::encodeName(leaf);
    struct stat st;
    if (::fstatat(folder.fd(), native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return state;
    state.exists = true;
    state.isSymLink = S_ISLNK(st.st_mode);
    if (state.isSymLink && ::fstatat(folder.fd(), native.constData(), &st, 0) != 0)
        return state; // a link that leads nowhere
    state.isDirectory = S_ISDIR(st.st_mode);
    state.modifiedNs = modifiedNsOf(st);
    if (identity) {
        identity->valid = true;
        identity->device = uint64_t(st.st_dev);
        identity->inode = uint64_t(st.st_ino);
    }
    return state;
#endif
}

/*
 * Asks the system about a path in two steps, first about the entry itself and then about what a
 * link there leads to. POSIX systems use lstat and stat directly, others QFileInfo.
 */
#include "system/pathstate.h"

#include <QFile>
#include <QDateTime>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#else
#include <windows.h>
#endif

#ifdef Q_OS_UNIX
namespace {

int64_t modifiedNsOf(const struct stat &st)
{
#if defined(__APPLE__)
    return int64_t(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
#else
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
}

} // namespace
#endif

PathState pathStateOf(const QString &path)
{
    PathState state;
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0)
        return state;
    state.exists = true;
    state.isSymLink = S_ISLNK(st.st_mode);
    // This overwrites st, so the folder flag and time below describe the link's target. A broken
    // link returns with exists and isSymLink set and modifiedNs still 0.
    if (state.isSymLink && ::stat(native.constData(), &st) != 0)
        return state; // a link that leads nowhere
    state.isDirectory = S_ISDIR(st.st_mode);
    state.modifiedNs = modifiedNsOf(st);
#else
    const QFileInfo info(path);
    state.isSymLink = info.isSymLink();
    // QFileInfo::exists() follows links and is false for a broken one, hence the separate test.
    state.exists = state.isSymLink || info.exists();
    state.isDirectory = info.isDir();
    if (info.exists())
        state.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
#endif
    return state;
}

QString folderInTheWayText()
{
#ifdef Q_OS_UNIX
    return qt_error_string(EISDIR);
#else
    return qt_error_string(ERROR_DIRECTORY);
#endif
}

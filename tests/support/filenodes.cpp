/*
 * Makes special files with POSIX calls and later checks their type with stat. Where Q_OS_UNIX is
 * not defined, both functions just return false.
 */
#include "filenodes.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

bool makeNode(const QString &kind, const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    if (kind == "folder")
        return ::mkdir(native.constData(), 0755) == 0;
    if (kind == "device")
        return ::mknod(native.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    // The pipe comes first, so a failed mkfifo leaves no dangling link behind.
    if (kind == "link")
        return ::mkfifo(QFile::encodeName(path + ".pipe").constData(), 0644) == 0 && QFile::link(path + ".pipe", path);
    return ::mkfifo(native.constData(), 0644) == 0;
#else
    Q_UNUSED(kind);
    Q_UNUSED(path);
    return false;
#endif
}

bool nodeKept(const QString &kind, const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st;
    // stat follows links: for "link" st describes the pipe, so the link itself needs its own test
    // below.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    if (kind == "folder")
        return S_ISDIR(st.st_mode);
    if (kind == "device")
        return S_ISCHR(st.st_mode);
    return S_ISFIFO(st.st_mode) && (kind != "link" || QFileInfo(path).isSymLink());
#else
    Q_UNUSED(kind);
    Q_UNUSED(path);
    return false;
#endif
}

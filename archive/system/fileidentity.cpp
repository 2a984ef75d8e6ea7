/*
 * Builds an identity from a path or an open file and compares two of them: device and inode on
 * POSIX, the canonical path on Windows. Both ways of building fill the same fields, so their
 * results can be compared with each other.
 */
#include "system/fileidentity.h"

#include <QFile>
#include <QFileInfo>

#if !defined(Q_OS_WIN)
#include <sys/stat.h>
#endif

FileIdentity FileIdentity::ofPath(const QString &path, uint64_t *size)
{
    FileIdentity id;
    uint64_t bytes = 0;
#if defined(Q_OS_WIN)
    const QFileInfo info(path);
    id.canonicalPath = info.canonicalFilePath();
    id.valid = info.exists() && !id.canonicalPath.isEmpty();
    if (info.exists() && info.size() > 0)
        bytes = uint64_t(info.size());
#else
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        id.valid = true;
        id.device = uint64_t(st.st_dev);
        id.inode = uint64_t(st.st_ino);
        bytes = st.st_size > 0 ? uint64_t(st.st_size) : 0;
    }
#endif
    if (size)
        *size = bytes;
    return id;
}

FileIdentity FileIdentity::ofOpenFile(const QFile &file)
{
#if defined(Q_OS_WIN)
    return ofPath(file.fileName());
#else
    FileIdentity id;
    struct stat st;
    // A file that is not open has handle -1, which leaves the identity invalid.
    if (file.handle() >= 0 && ::fstat(file.handle(), &st) == 0) {
        id.valid = true;
        id.device = uint64_t(st.st_dev);
        id.inode = uint64_t(st.st_ino);
    }
    return id;
#endif
}

bool FileIdentity::operator==(const FileIdentity &o) const
{
    // An invalid identity equals nothing, not even itself; otherwise two missing paths, both with
    // device and inode 0, would pass as one file.
    if (!valid || !o.valid)
        return false;
#if defined(Q_OS_WIN)
    return canonicalPath.compare(o.canonicalPath, Qt::CaseInsensitive) == 0;
#else
    return device == o.device && inode == o.inode;
#endif
}

/*
 * Identifies a folder independently of its spelling, and checks whether it can be listed and which
 * names do not survive Qt's decoding. The Unix branches work on native bytes, since a damaged name
 * could no longer be used to reach its entry.
 */
#include "folderlisting.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#endif

QByteArray folderIdentity(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st;
    // stat follows symbolic links, so a link and its target give the same device:inode pair.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino));
    return QByteArray();
#else
    return QFileInfo(path).canonicalFilePath().toUtf8();
#endif
}

#ifdef Q_OS_UNIX
namespace {

bool isFolderEntry(const QByteArray &folder, const dirent &entry)
{
#ifdef DT_DIR
    // The entry's type saves a stat call, except where it is unknown or a link whose target must
    // be examined.
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK)
        return entry.d_type == DT_DIR;
#endif
    struct stat st;
    const QByteArray full = folder + '/' + QByteArray(entry.d_name);
    return ::stat(full.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace
#endif

FolderCheck checkFolder(const QString &path)
{
    FolderCheck check;
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    DIR *dir = ::opendir(native.constData());
    if (!dir) {
        check.readable = false;
        check.error = qt_error_string(errno);
        return check;
    }
    for (;;) {
        // readdir returns null both at the end and on failure; only errno, cleared beforehand,
        // tells them apart.
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) {
                check.readable = false;
                check.error = qt_error_string(errno);
            }
            break;
        }
        const QByteArray name(entry->d_name);
        if (name.startsWith('.'))
            continue; // ".", ".." and hidden entries
        if (QFile::encodeName(QFile::decodeName(name)) != name)
            check.undecodable.push_back({name, isFolderEntry(native, *entry)});
    }
    ::closedir(dir);
#else
    if (!QFileInfo(path).isReadable()) {
        check.readable = false;
        check.error = QStringLiteral("Permission denied");
    }
#endif
    return check;
}

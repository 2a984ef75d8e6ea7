/*
 * Walks a folder once and reports the entries that Qt's own listing passes over, or why the folder
 * could not be read. On Unix, checkFolder takes raw names from readdir, has typeOf classify each,
 * and records those that do not decode or are neither file nor folder; ordinary entries leave no
 * trace in the result. Elsewhere it asks QDir for system entries alone.
 */
#include "system/folderlisting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#endif

#ifdef Q_OS_UNIX
namespace {

enum class EntryType { File, Folder, Special, DanglingLink, LinkLoop };

// The type of an entry as a scan sees it: a link counts as what it leads to.
EntryType typeOf(const QByteArray &folder, const dirent &entry)
{
#ifdef DT_DIR
    // The type that readdir already supplies spares a stat for ordinary entries; DT_LNK and
    // DT_UNKNOWN go on to it.
    switch (entry.d_type) {
    case DT_REG:
        return EntryType::File;
    case DT_DIR:
        return EntryType::Folder;
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR:
    case DT_BLK:
        return EntryType::Special;
    default:
        break; // a link, or a file system that does not say
    }
#endif
    struct stat st;
    const QByteArray full = folder + '/' + QByteArray(entry.d_name);
    if (::stat(full.constData(), &st) != 0)
        return errno == ELOOP ? EntryType::LinkLoop : EntryType::DanglingLink;
    if (S_ISDIR(st.st_mode))
        return EntryType::Folder;
    return S_ISREG(st.st_mode) ? EntryType::File : EntryType::Special;
}

} // namespace
#endif

FolderCheck checkFolder(const QString &path, bool withHidden)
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
        // readdir returns null both at the end and on an error, and leaves errno alone at the end,
        // so it must be cleared before each call to tell them apart. Entries recorded before an
        // error stay in unlisted.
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
        if (name == "." || name == ".." || (name.startsWith('.') && !withHidden))
            continue;
        const EntryType type = typeOf(native, *entry);
        // A name that does not decode comes back as other bytes: under UTF-8 a lone 0xFF becomes
        // U+FFFD, which encodes as EF BF BD. This test goes first, so a pipe with such a name
        // counts as Undecodable.
        if (QFile::encodeName(QFile::decodeName(name)) != name)
            check.unlisted.push_back({name, UnlistedEntry::Undecodable, type == EntryType::Folder});
        else if (type == EntryType::Special)
            check.unlisted.push_back({name, UnlistedEntry::Special, false});
        else if (type == EntryType::DanglingLink)
            check.unlisted.push_back({name, UnlistedEntry::DanglingLink, false});
        else if (type == EntryType::LinkLoop)
            check.unlisted.push_back({name, UnlistedEntry::LinkLoop, false});
    }
    ::closedir(dir);
#else
    const QFileInfo info(path);
    if (!info.isReadable()) {
        check.readable = false;
        check.error = QStringLiteral("Permission denied");
        return check;
    }
    // Without Files and Dirs, only what is neither is listed.
    const QDir::Filters filters = QDir::System | QDir::NoDotAndDotDot | (withHidden ? QDir::Hidden : QDir::Filters());
    for (const QFileInfo &other : QDir(path).entryInfoList(filters))
        check.unlisted.push_back({QFile::encodeName(other.fileName()),
                                  other.isSymLink() ? UnlistedEntry::DanglingLink : UnlistedEntry::Special, false});
#endif
    return check;
}

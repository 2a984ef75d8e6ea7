#include "write/loosefiles.h"

#include "format/windowsnames.h"
#include "system/folderlisting.h"
#include "system/fileidentity.h"

#include <QDir>

#include <algorithm>

namespace {

bool proceed(const std::function<bool()> &beforeEntry)
{
    return !beforeEntry || beforeEntry();
}

const char kBackslashReason[] = "a backslash, which archives read as a folder separator";
const char kWindowsReason[] = "a name Windows cannot hold";
const char kSpecialReason[] = "a pipe, socket or device, not a file";

// The program's own work files, which no scan archives: the staging folders
// of packs (".korvo-pack-*") and the hidden temporaries of saves and
// extractions (".korvo-*.tmp"), whether their run is going on or was
// stopped.
bool isWorkFile(const QFileInfo &entry)
{
    const QString name = entry.fileName();
    if (!name.startsWith(QLatin1String(".korvo-")))
        return false;
    if (entry.isDir())
        return name.startsWith(QLatin1String(".korvo-pack-"));
    return name.endsWith(QLatin1String(".tmp"));
}

// Why an archive name, or one part of it, cannot be archived; "" when it can.
QString nameProblem(const QString &name)
{
    if (name.contains(QLatin1Char('\\')))
        return QLatin1String(kBackslashReason);
    if (!windowsCanHoldName(name))
        return QLatin1String(kWindowsReason);
    return QString();
}

void refuse(RefusedPaths *refused, const QString &path, const QString &reason, bool folder = false)
{
    if (refused)
        refused->push_back({path, reason, folder});
}

// Why no record can be built for a lower-cased path and its archive name.
QString unbuildableReason(const QByteArray &lower, const QByteArray &name)
{
    if (lower.size() > kMaxRecordPathBytes)
        return QStringLiteral("a full path over 65535 bytes");
    if (name.size() > kMaxArchiveNameBytes)
        return QStringLiteral("an archive name over 255 bytes");
    if (lower.lastIndexOf('/') <= 0)
        return QStringLiteral("no folder in its path");
    return QStringLiteral("no archive name can be made from its path");
}

// Whether two paths lead to one file, by its device and inode: the same
// folder dropped twice, reached once through a symbolic link, or a file
// given under two names by a hard link. Either way it is one file, archived
// once.
bool sameFile(const QString &a, const QString &b)
{
    return a == b || FileIdentity::ofPath(a) == FileIdentity::ofPath(b);
}

// What one top-level scan carries through its sub-folders.
struct Scan {
    LooseFileList &list;
    LooseFileRoot &root;
    const Crc32Table &table;
    const std::function<bool()> &beforeEntry;
    RefusedPaths *refused;
    int *filesSeen;
    const LooseScanOptions &options;
    bool fixedRoot = false; // the caller has set the root: no folder sets it
    std::vector<FileIdentity> open; // the folders being scanned, from the top one down
};

// The listing of a scanned folder: QDir's default filter and order, with
// hidden entries when the options ask for them.
QDir::Filters listingFilters(const Scan &scan)
{
    return QDir::AllEntries | (scan.options.includeHidden ? QDir::Hidden : QDir::Filters());
}

bool isEmptyFolder(const Scan &scan, const QDir &dir)
{
    return dir.isEmpty(listingFilters(scan) | QDir::NoDotAndDotDot);
}

void countFile(Scan &scan)
{
    if (scan.filesSeen)
        ++*scan.filesSeen;
}

// The entries of a folder that its listing leaves out: names that do not
// decode, and entries that are neither file nor folder. False when the
// folder cannot be read at all.
bool refuseUnlisted(Scan &scan, const QString &folder)
{
    const FolderCheck check = checkFolder(folder, scan.options.includeHidden);
    if (!check.readable) {
        refuse(scan.refused, folder, QStringLiteral("cannot be read: ") + check.error, true);
        return false;
    }
    for (const UnlistedEntry &e : check.unlisted) {
        if (!e.folder)
            countFile(scan);
        QString reason;
        switch (e.kind) {
        case UnlistedEntry::Undecodable:
            reason = QStringLiteral("a name that is not valid in the file system's encoding");
            break;
        case UnlistedEntry::Special:
            reason = QLatin1String(kSpecialReason);
            break;
        case UnlistedEntry::DanglingLink:
            reason = QStringLiteral("a link to something that does not exist");
            break;
        case UnlistedEntry::LinkLoop:
            reason = QStringLiteral("a link that loops back to itself");
            break;
        }
        refuse(scan.refused, folder + QLatin1Char('/') + QFile::decodeName(e.name), reason, e.folder);
    }
    return true;
}

LooseCode scanFolder(Scan &scan, const QString &path, bool nested)
{
    if (!proceed(scan.beforeEntry))
        return LooseCode::Cancelled;
    const QFileInfo info(path);
    if (!info.isDir()) {
        countFile(scan);
        return addLooseFile(scan.list, info, scan.root, scan.table, scan.refused);
    }
    // A folder named by the caller may be spelt with a trailing "/", "//",
    // "/." or "/..": it is named from its clean path, and listed through it
    // so that its files' paths begin the same way.
    const QDir dir(nested ? path : QDir::cleanPath(path));
    const QString folder = dir.path();
    const FileIdentity identity = FileIdentity::ofPath(folder);
    if (std::find(scan.open.begin(), scan.open.end(), identity) != scan.open.end()) {
        refuse(scan.refused, folder, QStringLiteral("a link to a folder that contains it"), true);
        return LooseCode::Added;
    }
    if (!refuseUnlisted(scan, folder) || isEmptyFolder(scan, dir))
        return LooseCode::Added;
    if (!nested && !scan.fixedRoot && scan.root.rootName.isEmpty()) {
        // Measured on the lower-cased path, which the names are cut from: a
        // letter may take fewer bytes in lower case (the Kelvin sign).
        const QString lower = folder.toLower();
        const int p = lower.lastIndexOf(QLatin1Char('/'));
        scan.root.rootPrefixLen = uint16_t(std::min(lower.left(p + 1).toLocal8Bit().size(), kMaxRecordPathBytes));
        scan.root.rootName = lower.mid(p + 1);
        const QString problem = nameProblem(scan.root.rootName);
        if (!problem.isEmpty()) {
            refuse(scan.refused, folder, problem, true);
            return LooseCode::Added;
        }
    }
    scan.open.push_back(identity);
    LooseCode r = LooseCode::Added;
    const QFileInfoList entries = dir.entryInfoList(listingFilters(scan), QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        if (!proceed(scan.beforeEntry)) {
            r = LooseCode::Cancelled;
            break;
        }
        if (isWorkFile(entry))
            continue;
        if (!entry.isDir()) {
            // A refused file is reported and the scan goes on.
            countFile(scan);
            addLooseFile(scan.list, entry, scan.root, scan.table, scan.refused);
            continue;
        }
        if (entry.fileName() == QLatin1String(".") || entry.fileName() == QLatin1String(".."))
            continue;
        const QString problem = nameProblem(entry.fileName());
        if (!problem.isEmpty()) {
            // Its files' names would all hold it: the folder is reported once.
            refuse(scan.refused, entry.filePath(), problem, true);
            continue;
        }
        if (scanFolder(scan, entry.filePath(), true) == LooseCode::Cancelled) {
            r = LooseCode::Cancelled;
            break;
        }
    }
    scan.open.pop_back();
    return r;
}

} // namespace

const PathRecord *LooseFileList::find(const QByteArray &archiveName) const
{
    const auto it = m_index.constFind(archiveName);
    return it == m_index.constEnd() ? nullptr : &m_records[*it];
}

const PathRecord *LooseFileList::folderClash(const QByteArray &archiveName, bool *asFolder) const
{
    const auto below = m_folders.constFind(archiveName);
    if (below != m_folders.constEnd()) {
        if (asFolder)
            *asFolder = true;
        return find(*below);
    }
    // The folders of the name, deepest first, looked up without a copy of
    // their bytes. One known as a folder already has no file of its name,
    // and neither have the folders above it.
    for (int slash = archiveName.lastIndexOf('/'); slash > 0; slash = archiveName.lastIndexOf('/', slash - 1)) {
        const QByteArray folder = QByteArray::fromRawData(archiveName.constData(), slash);
        if (m_folders.contains(folder))
            return nullptr;
        if (const PathRecord *file = find(folder)) {
            if (asFolder)
                *asFolder = false;
            return file;
        }
    }
    return nullptr;
}

void LooseFileList::indexFolders(const QByteArray &archiveName)
{
    for (int slash = archiveName.lastIndexOf('/'); slash > 0; slash = archiveName.lastIndexOf('/', slash - 1)) {
        if (m_folders.contains(QByteArray::fromRawData(archiveName.constData(), slash)))
            return; // and so are the folders above it
        m_folders.insert(archiveName.left(slash), archiveName);
    }
}

bool LooseFileList::append(PathRecord rec)
{
    QByteArray name = rec.archiveName();
    if (m_index.contains(name) || folderClash(name))
        return false;
    indexFolders(name);
    m_index.insert(std::move(name), m_records.size());
    m_records.push_back(std::move(rec));
    return true;
}

void LooseFileList::sort()
{
    sortPathRecords(m_records);
    for (size_t i = 0; i < m_records.size(); ++i)
        m_index[m_records[i].archiveName()] = i;
}

void LooseFileList::clear()
{
    m_records.clear();
    m_index.clear();
    m_folders.clear();
}

QByteArray looseArchiveName(const QByteArray &lowerPath, uint16_t rootPrefixLen)
{
    if (rootPrefixLen == 0)
        return lowerPath.mid(lowerPath.lastIndexOf('/') + 1);
    return lowerPath.mid(rootPrefixLen);
}

LooseCode addLooseFile(LooseFileList &list, const QFileInfo &file, const LooseFileRoot &root, const Crc32Table &table,
                 RefusedPaths *refused)
{
    const QString path = file.filePath();
    if (path.isEmpty()) {
        refuse(refused, path, QStringLiteral("no path"));
        return LooseCode::NotAdded;
    }
    if (file.exists() && !file.isFile()) {
        refuse(refused, path, QLatin1String(kSpecialReason));
        return LooseCode::NotAdded;
    }
    const QByteArray lower = path.toLower().toLocal8Bit();
    const QByteArray name = looseArchiveName(lower, root.rootPrefixLen);
    const QString problem = nameProblem(QString::fromLocal8Bit(name));
    if (!problem.isEmpty()) {
        refuse(refused, path, problem);
        return LooseCode::NotAdded;
    }
    if (const PathRecord *kept = list.find(name)) {
        const QString keptFile = kept->sourceFile();
        if (!sameFile(keptFile, path))
            refuse(refused, path, QStringLiteral("the same archive name as ") + keptFile);
        return LooseCode::Added;
    }
    bool asFolder = false;
    if (const PathRecord *kept = list.folderClash(name, &asFolder)) {
        refuse(refused, path,
               (asFolder ? QStringLiteral("the archive name of the folder that holds ")
                         : QStringLiteral("a folder in its archive name is the file ")) +
                   kept->sourceFile());
        return LooseCode::NotAdded;
    }
    std::unique_ptr<PathRecord> rec;
    if (lower.size() <= kMaxRecordPathBytes)
        rec = buildPathRecord(lower.constData(), uint16_t(lower.size()), root.rootPrefixLen, table);
    if (!rec) {
        refuse(refused, path, unbuildableReason(lower, name));
        return LooseCode::NotAdded;
    }
    // The record keeps the lower-cased path; the file is opened by its real
    // name, which a case-sensitive file system needs.
    if (QString::fromLocal8Bit(lower) != path)
        rec->sourcePath = path;
    list.append(std::move(*rec));
    return LooseCode::Added;
}

LooseCode scanLooseFolder(LooseFileList &list, const QString &path, bool nested, LooseFileRoot &root, const Crc32Table &table,
                    const std::function<bool()> &beforeEntry, RefusedPaths *refused, int *filesSeen,
                    const LooseScanOptions &options)
{
    Scan scan{list, root, table, beforeEntry, refused, filesSeen, options, false, {}};
    return scanFolder(scan, path, nested);
}

LooseCode addLooseBelowRoot(LooseFileList &list, const QString &rootFolder, const QString &path, const Crc32Table &table,
                      const std::function<bool()> &beforeEntry, RefusedPaths *refused, int *filesSeen,
                      const LooseScanOptions &options)
{
    const QDir rootDir(QDir::cleanPath(QDir(rootFolder).absolutePath()));
    const QString rootPath = rootDir.path();
    const QString target = QDir::cleanPath(rootDir.absoluteFilePath(path));
    const QFileInfo info(target);
    const QString prefix = rootPath.endsWith(QLatin1Char('/')) ? rootPath : rootPath + QLatin1Char('/');
    // Measured on the lower-cased path, which the names are cut from.
    const int prefixBytes = prefix.toLower().toLocal8Bit().size();
    QString problem;
    if (!QFileInfo(rootPath).isDir())
        problem = QStringLiteral("its root folder is not a folder: ") + rootPath;
    else if (target != rootPath && !target.startsWith(prefix))
        problem = QStringLiteral("outside the root folder ") + rootPath;
    else if (!info.exists())
        problem = QStringLiteral("no such file or folder");
    else if (prefixBytes > kMaxRecordPathBytes)
        problem = QStringLiteral("a full path over 65535 bytes");
    if (!problem.isEmpty()) {
        refuse(refused, path, problem, info.isDir());
        return LooseCode::NotAdded;
    }
    LooseFileRoot root{uint16_t(prefixBytes), rootDir.dirName().toLower()};
    Scan scan{list, root, table, beforeEntry, refused, filesSeen, options, true, {}};
    return scanFolder(scan, target, false);
}

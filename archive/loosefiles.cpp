/*
 * Collects loose files from disk into a list of path records, each archive name once. A scan walks
 * a folder depth first and hands every file it meets to addLooseFile, which lower-cases the path,
 * derives the archive name, drops duplicates and appends the record. The first non-empty top-level
 * folder fixes the root prefix that later names are cut by, so the caller keeps one root across
 * its scans. Cancelling stops the walk but leaves the records already added in the list.
 */
#include "loosefiles.h"

#include "folderlisting.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

constexpr int kMaxPathBytes = 0xFFFF; // the record builder takes a 16-bit length

bool proceed(const std::function<bool()> &beforeEntry)
{
    // An empty callback means nobody can cancel.
    return !beforeEntry || beforeEntry();
}

void refuse(RefusedPaths *refused, const QString &path, const QString &reason, bool folder = false)
{
    if (refused)
        refused->push_back({path, reason, folder});
}

// What one top-level scan carries through its sub-folders.
struct Scan {
    // The references belong to the caller and must outlive the scan; refused, index and filesSeen
    // may be null.
    std::vector<PathRecord> &list;
    LooseFileRoot &root;
    const Crc32Table &table;
    const std::function<bool()> &beforeEntry;
    RefusedPaths *refused;
    ArchiveNameIndex *index;
    int *filesSeen;
    QSet<QByteArray> open; // the folders being scanned, from the top one down
};

int scanFolder(Scan &scan, const QString &path, bool nested)
{
    if (!proceed(scan.beforeEntry))
        return loosecode::kCancelled;
    const QFileInfo info(path);
    if (!info.isDir()) {
        // Counts files met, including duplicates and refused ones, so it can exceed the number of
        // records added.
        if (scan.filesSeen)
            ++*scan.filesSeen;
        return addLooseFile(scan.list, path, scan.root, scan.table, scan.refused, scan.index);
    }
    // Only folders still open above this one are compared, so a link back to a parent is refused
    // while the rest of the scan goes on. An empty identity is not compared, since it cannot tell
    // folders apart.
    const QByteArray identity = folderIdentity(path);
    if (!identity.isEmpty() && scan.open.contains(identity)) {
        refuse(scan.refused, path, QStringLiteral("a link to a folder that contains it"), true);
        return loosecode::kAdded;
    }
    QDir dir(path);
    if (dir.isEmpty())
        return loosecode::kAdded;
    // For "/mods/Data" the prefix is "/mods/", 6 bytes, and the root name "data";
    // "/mods/data/a.dds" is then stored as "data/a.dds". Empty folders returned earlier, so they
    // never set the root.
    if (!nested && scan.root.rootName.isEmpty()) {
        const int p = path.lastIndexOf(QLatin1Char('/'));
        scan.root.rootPrefixLen = uint8_t(path.left(p + 1).toLocal8Bit().size());
        scan.root.rootName = path.mid(p + 1).toLower();
    }
    scan.open.insert(identity);
    int r = loosecode::kAdded;
    const QFileInfoList entries = dir.entryInfoList();
    for (const QFileInfo &entry : entries) {
        if (!proceed(scan.beforeEntry)) {
            r = loosecode::kCancelled;
            break;
        }
        if (!entry.isDir()) {
            if (scan.filesSeen)
                ++*scan.filesSeen;
            r = addLooseFile(scan.list, entry.filePath(), scan.root, scan.table, scan.refused, scan.index);
            continue;
        }
        // QDir lists these two by default; following ".." would lead the scan out of the folder.
        if (entry.fileName() == QLatin1String(".") || entry.fileName() == QLatin1String(".."))
            continue;
        r = scanFolder(scan, entry.filePath(), true);
        if (r != loosecode::kAdded)
            break;
    }
    // Reached after a break too, so the set again holds just the folders above this one.
    scan.open.remove(identity);
    return r;
}

} // namespace

QByteArray looseArchiveName(const QByteArray &lowerPath, uint8_t rootPrefixLen)
{
    // Without a root, as for a file added on its own, only the file name remains.
    if (rootPrefixLen == 0)
        return lowerPath.mid(lowerPath.lastIndexOf('/') + 1);
    return lowerPath.mid(rootPrefixLen);
}

bool containsArchiveName(const std::vector<PathRecord> &list, const QByteArray &archiveName)
{
    for (const PathRecord &rec : list) {
        // Compares just the part of the stored path after relStart; equal lengths are required
        // before std::equal may read both ranges.
        const int n = rec.path.size() - rec.relStart;
        if (n == archiveName.size() &&
            std::equal(archiveName.constBegin(), archiveName.constEnd(), rec.path.constBegin() + rec.relStart))
            return true;
    }
    return false;
}

// Spares addLooseFile a walk through the whole list for each file.
ArchiveNameIndex archiveNameIndex(const std::vector<PathRecord> &list)
{
    ArchiveNameIndex index;
    index.reserve(int(list.size()));
    for (const PathRecord &rec : list)
        index.insert(rec.archiveName());
    return index;
}

int addLooseFile(std::vector<PathRecord> &list, const QString &path, const LooseFileRoot &root, const Crc32Table &table,
                 RefusedPaths *refused, ArchiveNameIndex *index)
{
    const QByteArray lower = path.toLower().toLocal8Bit();
    const QByteArray name = looseArchiveName(lower, root.rootPrefixLen);
    // A given index is the only thing consulted, so it must cover every record of the list. A
    // duplicate counts as added, and the earlier record stays.
    if (index ? index->contains(name) : containsArchiveName(list, name))
        return loosecode::kAdded;
    std::unique_ptr<PathRecord> rec;
    // The size is tested before the cast, which would turn 65536 into 0.
    if (lower.size() <= kMaxPathBytes)
        rec = buildPathRecord(lower.constData(), uint16_t(lower.size()), root.rootPrefixLen, table);
    if (!rec) {
        refuse(refused, path, QStringLiteral("a full path over 255 bytes, or no folder"));
        return loosecode::kNotAdded;
    }
    // The record keeps the lower-cased path; the file is opened by its real
    // name, which a case-sensitive file system needs.
    if (QString::fromLocal8Bit(lower) != path)
        rec->sourcePath = path;
    // Must come before the move below, which empties the record the name is read from.
    if (index)
        index->insert(rec->archiveName());
    list.push_back(std::move(*rec));
    return loosecode::kAdded;
}

int scanLooseFolder(std::vector<PathRecord> &list, const QString &path, bool nested, LooseFileRoot &root,
                    const Crc32Table &table, const std::function<bool()> &beforeEntry, RefusedPaths *refused,
                    ArchiveNameIndex *index, int *filesSeen)
{
    // Each call starts with no open folders, while root carries over from earlier calls.
    Scan scan{list, root, table, beforeEntry, refused, index, filesSeen, {}};
    return scanFolder(scan, path, nested);
}

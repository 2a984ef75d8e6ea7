#include "loosefiles.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr int kMaxPathBytes = 0xFFFF; // the record builder takes a 16-bit length

bool proceed(const std::function<bool()> &beforeEntry)
{
    return !beforeEntry || beforeEntry();
}

} // namespace

QByteArray looseArchiveName(const QByteArray &lowerPath, uint8_t rootPrefixLen)
{
    if (rootPrefixLen == 0)
        return lowerPath.mid(lowerPath.lastIndexOf('/') + 1);
    return lowerPath.mid(rootPrefixLen);
}

bool containsArchiveName(const std::vector<PathRecord> &list, const QByteArray &archiveName)
{
    for (const PathRecord &rec : list) {
        const int n = rec.path.size() - rec.relStart;
        if (n == archiveName.size() &&
            std::equal(archiveName.constBegin(), archiveName.constEnd(), rec.path.constBegin() + rec.relStart))
            return true;
    }
    return false;
}

ArchiveNameIndex archiveNameIndex(const std::vector<PathRecord> &list)
{
    ArchiveNameIndex index;
    index.reserve(int(list.size()));
    for (const PathRecord &rec : list)
        index.insert(rec.archiveName());
    return index;
}

int addLooseFile(std::vector<PathRecord> &list, const QString &path, const LooseFileRoot &root, const Crc32Table &table,
                 QStringList *refused, ArchiveNameIndex *index)
{
    const QByteArray lower = path.toLower().toLocal8Bit();
    const QByteArray name = looseArchiveName(lower, root.rootPrefixLen);
    if (index ? index->contains(name) : containsArchiveName(list, name))
        return loosecode::kAdded;
    std::unique_ptr<PathRecord> rec;
    if (lower.size() <= kMaxPathBytes)
        rec = buildPathRecord(lower.constData(), uint16_t(lower.size()), root.rootPrefixLen, table);
    if (!rec) {
        if (refused)
            refused->append(path);
        return loosecode::kNotAdded;
    }
    // The record keeps the lower-cased path; the file is opened by its real
    // name, which a case-sensitive file system needs.
    if (QString::fromLocal8Bit(lower) != path)
        rec->sourcePath = path;
    if (index)
        index->insert(rec->archiveName());
    list.push_back(std::move(*rec));
    return loosecode::kAdded;
}

int scanLooseFolder(std::vector<PathRecord> &list, const QString &path, bool nested, LooseFileRoot &root,
                    const Crc32Table &table, const std::function<bool()> &beforeEntry, QStringList *refused,
                    ArchiveNameIndex *index, int *filesSeen)
{
    if (!proceed(beforeEntry))
        return loosecode::kCancelled;
    const QFileInfo info(path);
    if (!info.isDir()) {
        if (filesSeen)
            ++*filesSeen;
        return addLooseFile(list, path, root, table, refused, index);
    }
    QDir dir(path);
    if (dir.isEmpty())
        return loosecode::kAdded;
    if (!nested && root.rootName.isEmpty()) {
        const int p = path.lastIndexOf(QLatin1Char('/'));
        root.rootPrefixLen = uint8_t(path.left(p + 1).toLocal8Bit().size());
        root.rootName = path.mid(p + 1).toLower();
    }
    int r = loosecode::kAdded;
    const QFileInfoList entries = dir.entryInfoList();
    for (const QFileInfo &entry : entries) {
        if (!proceed(beforeEntry))
            return loosecode::kCancelled;
        if (!entry.isDir()) {
            if (filesSeen)
                ++*filesSeen;
            r = addLooseFile(list, entry.filePath(), root, table, refused, index);
            continue;
        }
        if (entry.fileName() == QLatin1String(".") || entry.fileName() == QLatin1String(".."))
            continue;
        r = scanLooseFolder(list, entry.filePath(), true, root, table, beforeEntry, refused, index, filesSeen);
        if (r != loosecode::kAdded)
            return r;
    }
    return r;
}

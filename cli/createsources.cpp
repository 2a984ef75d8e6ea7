#include "createsources.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Where names begin for the paths scanned: below the root folder, or below
// the folder that holds each folder given (a file given has its bare name).
struct NamingBases {
    QStringList folders; // each ends in "/"

    // The name path would have, lower-cased, or "" when it is below none.
    QString nameOf(const QString &path) const
    {
        const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        for (const QString &base : folders) {
            if (absolute.startsWith(base))
                return absolute.mid(base.size()).toLower();
        }
        return QString();
    }
};

QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool patternsKeep(const QString &name, const NamePatternList &include, const NamePatternList &exclude)
{
    return (include.empty() || matchesNamePattern(name, include)) && !matchesNamePattern(name, exclude);
}

// A path given with a NUL in it (a line of a --files-from list read without
// --null): the system would take it only as far as the NUL, another file
// or none. Shown with the NUL as "\0".
bool holdsNul(const QString &path)
{
    return path.contains(QChar(0));
}

QString nulShown(QString path)
{
    return path.replace(QChar(0), QStringLiteral("\\0"));
}

} // namespace

void gatherCreateSources(const QStringList &paths, const QString &rootFolder, const NamePatternList &include,
                         const NamePatternList &exclude, const Crc32Table &table, CreateSources &out)
{
    LooseScanOptions options;
    options.includeHidden = true;
    LooseFileList scanned;
    RefusedPaths refused;
    NamingBases bases;
    QStringList usable;
    for (const QString &path : paths) {
        if (holdsNul(path))
            out.refused.push_back({nulShown(path), QStringLiteral("a NUL byte in its name"), false});
        else
            usable << path;
    }
    if (!rootFolder.isEmpty()) {
        bases.folders << withSlash(QDir::cleanPath(QFileInfo(rootFolder).absoluteFilePath()));
        for (const QString &path : usable)
            addLooseBelowRoot(scanned, rootFolder, path, table, {}, &refused, nullptr, options);
    } else {
        for (const QString &given : usable) {
            const QFileInfo info(given);
            if (!info.exists() && !info.isSymLink()) {
                out.missing << given;
                continue;
            }
            const QString path = QDir::cleanPath(info.absoluteFilePath());
            bases.folders << withSlash(QFileInfo(path).absolutePath());
            // Every folder is named from its own name; a single file by its bare name.
            LooseFileRoot root;
            scanLooseFolder(scanned, path, false, root, table, {}, &refused, nullptr, options);
        }
    }
    for (const PathRecord &rec : scanned) {
        const QString name = QString::fromLocal8Bit(rec.archiveName());
        if (patternsKeep(name, include, exclude))
            out.list.append(rec);
        else
            out.leftOut << rec.sourceFile();
    }
    // Whatever could not be added but is left out by the patterns anyway.
    const bool filtered = !include.empty() || !exclude.empty();
    for (const RefusedPath &r : refused) {
        const QString name = filtered && !r.path.isEmpty() ? bases.nameOf(r.path) : QString();
        if (!name.isEmpty() && !r.folder && !patternsKeep(name, include, exclude))
            out.leftOut << r.path;
        else
            out.refused.push_back(r);
    }
}

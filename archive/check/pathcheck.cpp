/*
 * Sorts the paths it is given into folders, archives and loose files and runs the checks that fit
 * each. All of them add to one report, which is sorted once at the end. For a folder, the archives
 * are read first because their kinds give the counts the loading check needs, and the loose files
 * come last. A cancelled check sets a flag in the report that stops the paths still to come.
 */
#include "check/pathcheck.h"

#include "check/archivecheck.h"
#include "check/loadcheck.h"
#include "check/loosecheck.h"
#include "read/ba2archive.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace {

bool isArchiveName(const QString &name)
{
    return name.endsWith(QLatin1String(".ba2"), Qt::CaseInsensitive);
}

// An INI file at the top of a folder: the game's settings or a mod's, not
// a loose file of the mod (desktop.ini is the desktop's, and junk).
bool isSettingsIni(const QString &name)
{
    return name.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive) &&
           name.compare(QLatin1String("desktop.ini"), Qt::CaseInsensitive) != 0;
}

// A path below the folder as given, for findings: "Mod/textures/a.dds".
QString joined(const QString &given, const QString &relative)
{
    return given.endsWith(QLatin1Char('/')) ? given + relative : given + QLatin1Char('/') + relative;
}

void countArchive(const ArchiveCheckResult &r, FolderArchives &folder)
{
    // An archive that could not be read has no known kind and is left out of both counts.
    if (r.read)
        ++(r.texture ? folder.textures : folder.general);
}

QStringList pluginsIn(const QDir &dir)
{
    QStringList plugins;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (isPluginFileName(name))
            plugins << name;
    return plugins;
}

// Whether the game loads the archive from its folder: the plugins beside
// it and the INI files there and above.
void checkArchiveLoading(const QString &given, const CheckOptions &options, CheckReport &report)
{
    const QFileInfo info(given);
    FolderArchives folder;
    folder.archives << info.fileName();
    // The folder is made absolute because the path given may be a bare file name.
    folder.plugins = pluginsIn(info.absoluteDir());
    folder.listed = archivesListedInIniFiles(iniFilesFor(info.absolutePath(), options));
    // One archive says nothing of the game's count: general and textures stay 0.
    checkFolderLoading(
        folder, given, [&given](const QString &) { return given; }, options, report);
}

void checkOneArchive(const QString &given, const CheckOptions &options, CheckReport &report)
{
    checkArchiveFile(given, given, options, report);
    checkArchiveLoading(given, options, report);
}

void checkFolder(const QString &given, const CheckOptions &options, CheckReport &report)
{
    const QDir dir(given);
    FolderArchives folder;
    std::vector<LooseCheckFile> loose;
    // Hidden and system files are asked for too, or junk such as a hidden desktop.ini would be
    // missed. Links to folders are not followed.
    QDirIterator it(dir.absolutePath(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    QStringList relatives;
    while (it.hasNext()) {
        it.next();
        relatives << dir.relativeFilePath(it.filePath());
    }
    // The iterator promises no order; sorting gives the same findings in the same order on each
    // run.
    std::sort(relatives.begin(), relatives.end());
    for (const QString &rel : relatives) {
        // Only files directly in the folder count as archives or plugins: "a.ba2" is opened as an
        // archive, but "sub/a.ba2" is checked as a loose file. An INI is skipped at the top only.
        const bool top = !rel.contains(QLatin1Char('/'));
        if (top && isArchiveName(rel))
            folder.archives << rel;
        else if (top && isPluginFileName(rel))
            folder.plugins << rel;
        else if (!top || !isSettingsIni(rel))
            loose.push_back({rel, dir.filePath(rel), joined(given, rel)});
    }
    for (const QString &archive : folder.archives) {
        if (!options.goOn()) {
            report.cancelled = true;
            return;
        }
        // The first path is the one to open, the second the one findings show.
        countArchive(checkArchiveFile(dir.filePath(archive), joined(given, archive), options, report), folder);
    }
    folder.listed = archivesListedInIniFiles(iniFilesFor(dir.absolutePath(), options));
    // The loading check knows bare file names; the lambda puts the folder as given in front of
    // them.
    checkFolderLoading(
        folder, given, [&given](const QString &a) { return joined(given, a); }, options, report);
    checkLooseFiles(loose, options, report);
}

} // namespace

CheckReport checkPaths(const QStringList &paths, const CheckOptions &options)
{
    CheckReport report;
    for (const QString &given : paths) {
        if (report.cancelled)
            break;
        const QFileInfo info(given);
        // The folder test comes first, so a folder named "x.ba2" is walked, not opened as an
        // archive. A single loose file is checked under its bare name, so rules that look for a
        // folder such as textures/ do not apply to it.
        if (info.isDir())
            checkFolder(given, options, report);
        else if (!info.exists())
            report.add(rule::kUnreadable, given, QString(), QStringLiteral("no such file or folder"));
        else if (isArchiveName(given))
            checkOneArchive(given, options, report);
        else
            checkLooseFiles({{info.fileName(), given, given}}, options, report);
    }
    report.sortErrorsFirst();
    return report;
}

CheckReport checkReadArchive(Ba2Archive &archive, const QString &path, const CheckOptions &options)
{
    CheckReport report;
    checkOpenArchive(archive, path, options, report);
    // A cancelled check goes no further, but its findings are still sorted and returned.
    if (!report.cancelled)
        checkArchiveLoading(path, options, report);
    report.sortErrorsFirst();
    return report;
}

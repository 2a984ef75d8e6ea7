/*
 * Works out from file names alone whether a game would load the archives of a folder. The caller
 * first gathers the INI paths with iniFilesFor, reads their lists with archivesListedInIniFiles
 * and puts the result in FolderArchives. checkFolderLoading then judges each archive against those
 * lists and the plugins, and ends with the archive counts.
 */
#include "check/loadcheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool containsName(const QStringList &names, const QString &name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

bool hasPlugin(const QStringList &plugins, const QString &base)
{
    for (const QString &p : plugins)
        if (pluginBaseName(p).compare(base, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void checkCounts(const FolderArchives &folder, const QString &folderShown, const CheckOptions &options,
                 CheckReport &report)
{
    if (!gameHasArchiveCountLimits(options.game))
        return;
    // A count equal to the limit passes; only one above it is reported, separately for each kind.
    const auto over = [&](int count, int limit, const char *kind) {
        if (count > limit)
            report.add(rule::kArchiveCount, folderShown, QString(),
                       QStringLiteral("%1 %2 archives: Fallout 4 loads about %3 in all, its own included; more "
                                      "crash it at the main menu or show wrong textures")
                           .arg(count)
                           .arg(QLatin1String(kind))
                           .arg(limit));
    };
    over(folder.general, options.limits.generalArchives, "general");
    over(folder.textures, options.limits.textureArchives, "texture");
}

} // namespace

QStringList archivesListedInIniFiles(const QStringList &paths)
{
    QStringList listed;
    for (const QString &path : paths) {
        QFile ini(path);
        // An INI that does not open adds nothing and is no finding, since the paths tried are only
        // places where one may be.
        if (ini.open(QIODevice::ReadOnly))
            listed << archivesListedInIni(ini.readAll());
    }
    return listed;
}

QStringList iniFilesFor(const QString &folder, const CheckOptions &options)
{
    QStringList paths;
    const QDir here(folder);
    QDir above(folder);
    // At the root of a drive there is no folder above, and only the folder's own paths are tried.
    const bool hasAbove = above.cdUp();
    for (const QString &name : gameIniFiles(options.game)) {
        paths << here.filePath(name);
        if (hasAbove)
            paths << above.filePath(name);
    }
    return paths + options.iniFiles;
}

void checkFolderLoading(const FolderArchives &folder, const QString &folderShown,
                        const std::function<QString(const QString &)> &shown, const CheckOptions &options,
                        CheckReport &report)
{
    QStringList unlisted;
    for (const QString &archive : folder.archives) {
        // The game's own archives and those an INI lists need no plugin, so they leave before the
        // name is looked at.
        if (isGameOwnArchive(options.game, archive) || containsName(folder.listed, archive))
            continue;
        // Without plugins the name cannot help. These archives are gathered so that one finding
        // can give a single INI line for them all.
        if (!gameLoadsPlugins(options.game)) {
            unlisted << archive;
            continue;
        }
        // An empty base means the name fits no plugin pattern. Otherwise base is the plugin's name
        // without extension: "P - Main.ba2" needs a plugin P beside it.
        const QString base = pluginLoadingArchive(options.game, archive);
        if (base.isEmpty())
            report.add(rule::kNotLoaded, shown(archive), QString(),
                       QStringLiteral("%1 loads it only when an INI lists it: its name is not \"P - Main.ba2\", "
                                      "\"P - Textures.ba2\" or \"P - Voices_xx.ba2\" of a plugin P")
                           .arg(gameTitle(options.game)));
        else if (!hasPlugin(folder.plugins, base))
            report.add(rule::kNotLoaded, shown(archive), QString(),
                       QStringLiteral("no plugin %1.esp, %1.esm or %1.esl beside it, and no INI lists it: the game "
                                      "will not load it")
                           .arg(base));
    }
    if (!unlisted.isEmpty())
        report.add(
            rule::kIniLine, folderShown, QString(),
            QStringLiteral("Fallout 76 loads no plugins; add to %1 under %2: %3")
                .arg(QLatin1String(kFallout76Ini), QLatin1String(kFallout76IniSection), iniArchiveLine(unlisted)));
    // The counts come from the caller, who must have read the archives before this call.
    checkCounts(folder, folderShown, options, report);
}

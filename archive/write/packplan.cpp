/*
 * Planning runs as a chain of steps over one shared state, the Planner, whose findings land in the
 * PackPlan that the caller gets back. Folders and patterns are settled first, then the scan's
 * records are sorted into a general list, a texture list and the left-out list, checked file by
 * file, named and turned into archives. The archives' name depends on the plugins among the
 * left-out files, so naming has to follow sorting. A step returns false only when going on is
 * pointless or cancelled; other faults are collected as problems, so that one run reports as many
 * as it can.
 */
#include "write/packplan.h"

#include "format/gameloading.h"
#include "format/windowsnames.h"
#include "read/namepatterns.h"
#include "system/sourcefile.h"
#include "write/ddsimport.h"
#include "write/lightplugin.h"
#include "write/loosefiles.h"
#include "write/writereasons.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// An empty callback means nobody can cancel, so the answer is to go on; calling an empty
// std::function would throw.
bool proceed(const std::function<bool()> &beforeEntry)
{
    return !beforeEntry || beforeEntry();
}

// Everything one planning carries from step to step.
struct Planner {
    // The references point at planPack's arguments and its local plan, so a Planner must not
    // outlive that call. It is filled by position there: a field added or moved here has to be
    // matched in that initializer.
    const PackRequest &request;
    const Crc32Table &table;
    const std::function<bool()> &beforeEntry;
    PackPlan &plan;
    LooseFileList scanned;
    RefusedPaths refused;
    NamePatternList include;
    NamePatternList exclude;
    // Both lists hold only files that passed the sorting; addArchive moves them out into the plan.
    std::vector<PathRecord> main;
    std::vector<PathRecord> textures;

    // Recording a problem does not stop the planning, but a single one makes PackPlan::writable()
    // false.
    void problem(const QString &file, const QString &reason) { plan.problems.push_back({file, reason}); }
    // A path below the mod folder as the user sees it there.
    QString relative(const QString &path) const
    {
        // The slash belongs to the prefix, so that with the mod folder /mods/A the path
        // /mods/AB/x.nif is not taken for one below it, while /mods/A/meshes/x.nif becomes
        // meshes/x.nif.
        const QString prefix = plan.modFolder + QLatin1Char('/');
        return path.startsWith(prefix) ? path.mid(prefix.size()) : path;
    }
};

// The mod folder and the output folder, clean and absolute; false when
// either is no folder (a problem then says so).
bool resolveFolders(Planner &p)
{
    const QFileInfo mod(p.request.modFolder);
    // Set before the check, so that a plan that fails here still names its folder. relative()
    // relies on the cleaned form, which has no trailing slash.
    p.plan.modFolder = QDir::cleanPath(mod.absoluteFilePath());
    if (!mod.isDir()) {
        p.problem(p.request.modFolder, QStringLiteral("no such folder"));
        return false;
    }
    const QString out = p.request.outDir.isEmpty() ? p.plan.modFolder : p.request.outDir;
    p.plan.outDir = QDir::cleanPath(QFileInfo(out).absoluteFilePath());
    const QFileInfo outInfo(p.plan.outDir);
    // A missing folder passes only when allowed and when nothing has its name. exists() follows
    // links and is false for a dangling one, hence the separate isSymLink() test.
    if (!outInfo.isDir() && !(p.request.outDirMayBeMissing && !outInfo.exists() && !outInfo.isSymLink())) {
        p.problem(out, outInfo.exists() ? QStringLiteral("the output folder is not a folder")
                                        : QStringLiteral("the output folder does not exist"));
        return false;
    }
    return true;
}

// Every file below the mod folder, named relative to it. Hidden files are
// files like any other here: only the kinds of packrules.h are left out.
bool scanModFolder(Planner &p)
{
    LooseScanOptions options;
    options.includeHidden = true;
    const LooseCode r = addLooseBelowRoot(p.scanned, p.plan.modFolder, QStringLiteral("."), p.table, p.beforeEntry,
                                    &p.refused, nullptr, options);
    if (r == LooseCode::Cancelled) {
        p.plan.cancelled = true;
        return false;
    }
    // Done before the result is judged, so that the refused paths are reported even when the scan
    // ends the planning.
    for (const RefusedPath &refused : p.refused)
        p.problem(p.relative(refused.path), refused.reason);
    return r != LooseCode::NotAdded;
}

bool compilePatterns(Planner &p)
{
    // The first list that fails to compile ends the test, so error holds the message of that one.
    QString error;
    if (!compileNamePatterns(p.request.include, p.include, &error) ||
        !compileNamePatterns(p.request.exclude, p.exclude, &error)) {
        p.problem(QString(), error);
        return false;
    }
    return true;
}

// Left out by kind, then by the patterns; the rest to its archive.
void sortIntoArchives(Planner &p)
{
    // The order of the tests decides what is reported. A plugin stays of kind Plugin even if an
    // exclude pattern matches it, which the naming later depends on. A stray file under textures/
    // is a problem only after the patterns, so excluding it resolves the matter.
    for (const PathRecord &rec : p.scanned) {
        const QByteArray archiveName = rec.archiveName();
        const QString name = p.relative(rec.sourceFile());
        LeftOutKind kind = LeftOutKind::Plugin;
        const PackPlace place = packPlaceFor(archiveName, &kind);
        if (place == PackPlace::LeftOut) {
            p.plan.leftOut.push_back({name, kind});
            continue;
        }
        // Patterns are matched against the archive name, while the lists shown to the user carry
        // the name as found on disk.
        const QString text = QString::fromLocal8Bit(archiveName);
        // An empty include list takes every file. A file that fails a filled one is listed as
        // NotIncluded, whether or not an exclude pattern matches it too.
        if (!p.include.empty() && !matchesNamePattern(text, p.include)) {
            p.plan.leftOut.push_back({name, LeftOutKind::NotIncluded});
            continue;
        }
        if (matchesNamePattern(text, p.exclude)) {
            p.plan.leftOut.push_back({name, LeftOutKind::Excluded});
            continue;
        }
        if (place == PackPlace::NotATexture)
            p.problem(name, QStringLiteral("not a DDS texture: textures/ goes into the texture archive, which holds "
                                           "nothing else (move the file, or leave it out with --exclude)"));
        else
            (place == PackPlace::Textures ? p.textures : p.main).push_back(rec);
    }
}

// Why the texture cannot go into a texture archive ("" when it can).
QString textureProblem(const QString &source, uint64_t size)
{
    // Opened as the save opens its sources: something that became a pipe
    // since the scan is refused by name instead of waited on.
    SourceFile in;
    if (!in.open(source))
        return in.errorString();
    uint8_t header[kDdsHeaderReadSize];
    // A file shorter than the header buffer is asked only for the bytes it has; planDdsTexture is
    // told both that count and the full size.
    const uint64_t want = std::min<uint64_t>(size, kDdsHeaderReadSize);
    uint64_t got = 0;
    if (in.readAt(header, want, 0, got) != SourceFile::Read::Done)
        return QStringLiteral("its header could not be read: ") + in.errorString();
    DdsImport dds;
    if (planDdsTexture(header, want, size, dds) != WriteCode::Complete)
        return QStringLiteral("cannot go into a texture archive: ") + dds.problem;
    return QString();
}

// What can be known before writing: every file is there, can be read and
// fits an archive; every texture is one the archive can hold. Adds up the
// archive's bytes.
bool checkFiles(Planner &p, const std::vector<PathRecord> &records, bool textures, uint64_t &bytes)
{
    for (const PathRecord &rec : records) {
        if (!proceed(p.beforeEntry)) {
            p.plan.cancelled = true;
            return false;
        }
        const QString source = rec.sourceFile();
        const QFileInfo info(source);
        // The first reason found wins, and a texture is opened only once it is known to be a
        // readable file of allowed size.
        QString why;
        if (!info.isFile() || !info.isReadable())
            why = QStringLiteral("cannot be read");
        else if (uint64_t(info.size()) > kMaxSourceFileSize)
            why = QStringLiteral("4 GiB or more: an archive holds smaller files only");
        else if (textures)
            why = textureProblem(source, uint64_t(info.size()));
        if (!why.isEmpty())
            p.problem(p.relative(source), why);
        // Files with a problem are counted too; the sum then does no harm, as such a plan is not
        // writable.
        bytes += uint64_t(info.size());
    }
    return true;
}

// An empty list makes no archive, so every archive in the plan has at least one record.
void addArchive(Planner &p, std::vector<PathRecord> &records, const PresetArchive &settings, uint64_t bytes)
{
    if (records.empty())
        return;
    PackedArchive a;
    a.fileName = p.plan.name + QLatin1String(settings.suffix);
    a.path = p.plan.outDir + QLatin1Char('/') + a.fileName;
    a.settings = settings;
    sortPathRecords(records);
    a.records = std::move(records);
    a.bytes = bytes;
    p.plan.archives.push_back(std::move(a));
}

// Compared without regard to case: mymod.ESP counts as the plugin of the name MyMod.
bool hasPluginNamed(const QStringList &plugins, const QString &name)
{
    for (const QString &plugin : plugins)
        if (pluginBaseName(plugin).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool nameArchives(Planner &p)
{
    const PackRequest &r = p.request;
    p.plan.plugins = topLevelPlugins(p.plan.leftOut);
    // Several plugins are a problem only if the request gives neither name nor plugin, so
    // defaultPackName below meets at most one.
    if (r.name.isEmpty() && r.plugin.isEmpty() && p.plan.plugins.size() > 1) {
        p.problem(QString(), QStringLiteral("%1 plugins in the folder (%2): say which one loads the archives, "
                                            "which are named after it (--plugin NAME)")
                                 .arg(p.plan.plugins.size())
                                 .arg(p.plan.plugins.join(QStringLiteral(", "))));
        return false;
    }
    p.plan.name = !r.name.isEmpty()     ? r.name
                  : !r.plugin.isEmpty() ? pluginBaseName(r.plugin)
                                        : defaultPackName(p.plan.modFolder, p.plan.leftOut);
    const QString why = packNameProblem(p.plan.name);
    if (why.isEmpty())
        return true;
    // Both values go into a single arg() call, so a %2 inside the name is not taken for a
    // placeholder.
    p.problem(QString(), QStringLiteral("the name \"%1\" cannot name archives: %2").arg(p.plan.name, why));
    return false;
}

// What loads the archives: a plugin of their name, the light plugin to be
// written, or for Fallout 76 the INI line.
void planLoading(Planner &p)
{
    const Game game = p.request.game;
    if (!gameLoadsPlugins(game)) {
        QStringList names;
        for (const PackedArchive &a : p.plan.archives)
            names << a.fileName;
        p.plan.iniLine = iniArchiveLine(names);
    }
    // A plugin in a subfolder does not count here, as plugins lists only those directly in the mod
    // folder.
    const bool named = hasPluginNamed(p.plan.plugins, p.plan.name);
    // This branch returns before the warning below: either a light plugin is planned or a problem
    // already says why not.
    if (p.request.lightPlugin) {
        const QString refusal = lightPluginRefusal(game);
        const QString file = lightPluginFileName(p.plan.name);
        const QString path = p.plan.outDir + QLatin1Char('/') + file;
        if (!refusal.isEmpty())
            p.problem(QString(), QStringLiteral("no light plugin for %1: %2").arg(gameTitle(game), refusal));
        else if (named)
            p.problem(QString(), QStringLiteral("a plugin named %1 is in the folder already: the archives load "
                                                "with it, no light plugin is needed")
                                     .arg(p.plan.name));
        else if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            p.problem(file, QStringLiteral("is in the output folder already: a light plugin is never written "
                                           "over it"));
        else
            p.plan.lightPluginPath = path;
        return;
    }
    if (gameLoadsPlugins(game) && !named && !p.plan.archives.empty())
        p.plan.warnings.push_back(
            {QString(), QStringLiteral("no plugin %1.esp, %1.esm or %1.esl in the folder: the game will not load "
                                       "these archives (name them after a plugin with --plugin NAME, or write a "
                                       "light plugin %1.esp with --light-plugin)")
                            .arg(p.plan.name)});
}

} // namespace

size_t PackPlan::fileCount() const
{
    size_t n = 0;
    for (const PackedArchive &a : archives)
        n += a.records.size();
    return n;
}

QString defaultPackName(const QString &modFolder, const std::vector<LeftOutFile> &leftOut)
{
    QString plugin;
    int plugins = 0;
    for (const LeftOutFile &f : leftOut) {
        // The name is lowered only for the test, which takes archive names; the result keeps the
        // spelling on disk.
        if (f.kind == LeftOutKind::Plugin && isTopLevelPlugin(QFile::encodeName(f.name.toLower()))) {
            plugin = f.name;
            ++plugins;
        }
    }
    // Cut at the last dot, so My.Mod.esp gives My.Mod.
    if (plugins == 1)
        return plugin.left(plugin.lastIndexOf(QLatin1Char('.')));
    // Without cleanPath a trailing slash would make fileName() empty.
    return QFileInfo(QDir::cleanPath(modFolder)).fileName();
}

QStringList topLevelPlugins(const std::vector<LeftOutFile> &leftOut)
{
    QStringList plugins;
    for (const LeftOutFile &f : leftOut)
        if (f.kind == LeftOutKind::Plugin && isTopLevelPlugin(QFile::encodeName(f.name.toLower())))
            plugins << f.name;
    return plugins;
}

QString packNameProblem(const QString &name)
{
    // Trimming serves this test only; spaces around a name are kept.
    if (name.trimmed().isEmpty())
        return QStringLiteral("it is empty");
    // The name is appended to the output folder's path, so a separator would lead into another
    // folder.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("it holds a folder separator");
    // Only the archives' file names must do: "NAME - Main.ba2".
    if (!windowsCanHoldName(name + QStringLiteral(" - Main.ba2")))
        return QStringLiteral("a name Windows cannot hold");
    return QString();
}

PackPlan planPack(const PackRequest &request, const Crc32Table &table, const std::function<bool()> &beforeEntry)
{
    PackPlan plan;
    plan.preset = &gamePreset(request.game);
    Planner p{request, table, beforeEntry, plan, {}, {}, {}, {}, {}, {}};
    // The scan needs the resolved folder, and a bad pattern is reported before the long walk
    // begins.
    if (!resolveFolders(p) || !compilePatterns(p) || !scanModFolder(p))
        return plan;
    sortIntoArchives(p);
    // Sorted before nameArchives, so the plugins come out in this order too. The comparison is
    // case-sensitive: Zeta.esp precedes alpha.esp.
    std::sort(plan.leftOut.begin(), plan.leftOut.end(),
              [](const LeftOutFile &a, const LeftOutFile &b) { return a.name < b.name; });
    uint64_t mainBytes = 0;
    uint64_t textureBytes = 0;
    // False here means cancelled; unfit files are only recorded as problems.
    if (!checkFiles(p, p.main, false, mainBytes) || !checkFiles(p, p.textures, true, textureBytes))
        return plan;
    if (!nameArchives(p))
        return plan;
    addArchive(p, p.main, plan.preset->general, mainBytes);
    addArchive(p, p.textures, plan.preset->textures, textureBytes);
    planLoading(p);
    // Added only when nothing else was found, as an earlier problem already explains an empty
    // plan.
    if (plan.archives.empty() && plan.problems.empty())
        p.problem(QString(), QStringLiteral("no file to pack in %1").arg(plan.modFolder));
    return plan;
}

/*
 * Works out which archives and plugins of a Data folder a game loads and in what order, then looks
 * for names held in several places and compares their contents. Both public entry points go
 * through planOrder, which lists the folder, reads the plugin headers and sorts the archives into
 * loaded and not loaded. The order alone ends there and opens no archive; the full examination
 * goes on to read each loaded archive, then the loose files, then the contents behind the names
 * met again. These steps share the position of an archive in report.loaded as its identity, so
 * that list must not be reordered once the plan is copied into the report.
 */
#include "read/datafolder.h"

#include "format/entrynametext.h"
#include "format/pluginheader.h"
#include "read/ba2archive.h"
#include "read/entrydigest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace {

const QString kLooseHolder = QStringLiteral("(loose file)");
// What unpack-small keeps in the Data folder: never loose files of the game.
const QString kUnpackedFolder = QStringLiteral(".korvo-unpacked");

// Ignores letter case, so "b.ba2" sorts between "A.ba2" and "C.ba2" however the file system lists
// them.
bool lessByName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

// Takes the flags from the header and from the extension together: an .esl counts as master and
// light, and an .esm as master, even when the file cannot be opened or its header is not valid. A
// failure is only noted in headerProblem, so the plugin still takes its place in the load order.
DataPlugin readPlugin(const QString &folder, const QString &fileName)
{
    DataPlugin p;
    p.fileName = fileName;
    const bool esm = fileName.endsWith(QLatin1String(".esm"), Qt::CaseInsensitive);
    const bool esl = fileName.endsWith(QLatin1String(".esl"), Qt::CaseInsensitive);
    QFile file(folder + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        p.headerProblem = file.errorString();
    } else {
        const PluginHeader h = parsePluginHeader(file.read(kPluginHeaderSize));
        if (!h.valid)
            p.headerProblem = QStringLiteral("no TES4 header record");
        p.master = h.master();
        p.light = h.light();
    }
    p.master = p.master || esm || esl;
    p.light = p.light || esl;
    return p;
}

// What planOrder fills in. The position of a plugin in plugins is its place in the load order, and
// planOrder uses it as an index while it hands out the archives.
struct OrderPlan {
    QVector<DataPlugin> plugins;
    QStringList inactive;
    QStringList listedMissing;
    QVector<DataArchive> loaded;
    QVector<DataArchive> notLoaded;
};

// Why the game does not load the archive name (base: the lower-cased name
// of the plugin that would load it, "" when none can); inactiveByBase: the
// inactive plugins by their lower-cased base names.
QString whyNotLoaded(const DataFolderRules &rules, const QString &name, const QString &base,
                     const QHash<QString, QString> &inactiveByBase)
{
    // The tests run from the broadest reason to the narrowest, so that the text names the first
    // thing that stands in the way. A game that loads no plugins has to be answered first, since
    // its plugin lists are empty and the later answers would mislead.
    if (!gameLoadsPlugins(rules.game))
        return QStringLiteral("the game loads it only when its INI lists it");
    if (base.isEmpty())
        return QStringLiteral("no plugin loads an archive of that name; only the game's INI can");
    if (inactiveByBase.contains(base))
        return QStringLiteral("%1 is not active").arg(inactiveByBase.value(base));
    // Asked again because base is lower-cased; the message shows the name in its own spelling.
    const QString p = pluginLoadingArchive(rules.game, name);
    return QStringLiteral("no plugin %1.esp, %1.esm or %1.esl").arg(p);
}

bool planOrder(const QString &folder, const DataFolderRules &rules, const QByteArray *pluginsTxt, OrderPlan &plan,
               QString *why)
{
    const QDir dir(folder);
    // Listing a missing folder gives an empty list, just as an empty folder does, so the two are
    // told apart here.
    if (!QFileInfo(folder).isDir()) {
        if (why)
            *why = QFileInfo::exists(folder) ? QStringLiteral("not a folder") : QStringLiteral("no such folder");
        return false;
    }
    QStringList archives;
    QHash<QString, DataPlugin> pluginByKey; // lower-case file name
    QVector<FolderPlugin> folderPlugins;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (name.endsWith(QLatin1String(".ba2"), Qt::CaseInsensitive)) {
            archives << name;
        } else if (isPluginFileName(name) && gameLoadsPlugins(rules.game)) {
            const DataPlugin p = readPlugin(folder, name);
            pluginByKey.insert(name.toLower(), p);
            folderPlugins.append({name, p.master});
        }
    }
    // The archives are handed out below in this order, which keeps the game's own archives and
    // those of each plugin sorted by name without another sort.
    std::sort(archives.begin(), archives.end(), lessByName);

    LoadOrder order;
    if (gameLoadsPlugins(rules.game)) {
        QVector<PluginsTxtLine> lines;
        // No plugins.txt (null) and an empty one are different cases: the first passes nullptr to
        // orderPlugins, the second a list of lines that may be empty.
        if (pluginsTxt)
            lines = parsePluginsTxt(*pluginsTxt);
        order = orderPlugins(folderPlugins, rules.gameMasters, pluginsTxt ? &lines : nullptr);
    }
    plan.inactive = order.inactive;
    plan.listedMissing = order.listedMissing;
    QHash<QString, int> activeByBase; // lower-case base name -> position in plan.plugins
    for (const QString &name : order.active) {
        // The size before the append is the position the plugin is about to get. When two active
        // plugins share a base name, the later replaces the earlier: with "foo" at 0 and again at
        // 2, the archives of that name go to plugin 2.
        activeByBase.insert(pluginBaseName(name).toLower(), plan.plugins.size());
        plan.plugins.append(pluginByKey.value(name.toLower()));
    }
    QHash<QString, QString> inactiveByBase;
    for (const QString &name : order.inactive)
        inactiveByBase.insert(pluginBaseName(name).toLower(), name);

    QHash<QString, int> iniPosition; // lower-case name -> position in the INI lists
    for (const QString &name : rules.iniArchives) {
        // A name listed twice keeps its first place, and positions stay without gaps: A, B, a, C
        // gives A 0, B 1 and C 2.
        if (!iniPosition.contains(name.toLower()))
            iniPosition.insert(name.toLower(), iniPosition.size());
    }
    QVector<DataArchive> own;
    QVector<DataArchive> listed;
    std::vector<QVector<DataArchive>> byPlugin(size_t(plan.plugins.size()));
    for (const QString &name : archives) {
        DataArchive a;
        a.fileName = name;
        const QString base = pluginLoadingArchive(rules.game, name).toLower();
        const auto active = activeByBase.constFind(base);
        // The first match decides, so each archive lands in exactly one list. An archive the INI
        // lists takes its place there even when an active plugin would load it too.
        if (isGameOwnArchive(rules.game, name)) {
            a.gameOwn = true;
            own.append(a);
        } else if (iniPosition.contains(name.toLower())) {
            a.iniListed = true;
            listed.append(a);
        } else if (!base.isEmpty() && active != activeByBase.constEnd()) {
            a.plugin = plan.plugins[active.value()].fileName;
            byPlugin[size_t(active.value())].append(a);
            plan.plugins[active.value()].archives << name;
        } else {
            a.whyNotLoaded = whyNotLoaded(rules, name, base, inactiveByBase);
            plan.notLoaded.append(a);
        }
    }
    // The archives arrive sorted by name, but those from the INI load in the order of its lists.
    std::sort(listed.begin(), listed.end(), [&](const DataArchive &x, const DataArchive &y) {
        return iniPosition.value(x.fileName.toLower()) < iniPosition.value(y.fileName.toLower());
    });
    // The load order: the game's own archives, then those of the INI, then those of each active
    // plugin in plugin order.
    plan.loaded = own + listed;
    for (const QVector<DataArchive> &list : byPlugin)
        plan.loaded += list;
    return true;
}

// A name as it is compared: lower-case ASCII letters (Windows' own folding
// beyond ASCII is left alone).
QByteArray nameKey(const char *name, int size)
{
    // A copy, so the archive's name buffer keeps its spelling, which conflictOf shows later.
    QByteArray key(name, size);
    char *p = key.data();
    for (int i = 0; i < size; ++i) {
        if (p[i] >= 'A' && p[i] <= 'Z')
            p[i] = char(p[i] - 'A' + 'a');
    }
    return key;
}

struct Holder {
    int archive = -1; // position in loaded; -1 for the loose file
    uint32_t entry = 0;
};

// Where each name is held: first, the first holder of every name; more,
// every holder of the names held more than once.
struct Holders {
    QHash<QByteArray, Holder> first;
    QHash<QByteArray, QVector<Holder>> more;
};

// Reads every loaded archive (one that cannot be read is noted with its
// error), counts them and their entries, and notes who holds each name.
void readLoaded(const QString &folder, DataFolderReport &report, std::vector<std::unique_ptr<Ba2Archive>> &archives,
                Holders &holders)
{
    holders.first.reserve(1 << 16);
    for (int a = 0; a < report.loaded.size(); ++a) {
        DataArchive &info = report.loaded[a];
        // Added before the read is tried, so that an archive that fails still fills its slot and
        // positions in archives and report.loaded stay equal.
        archives.push_back(std::make_unique<Ba2Archive>());
        Ba2Archive &archive = *archives.back();
        if (!archive.readArchive(folder + QLatin1Char('/') + info.fileName, ProgressHooks())) {
            info.readError = archive.readError;
            continue;
        }
        info.read = true;
        info.texture = archive.isTexture;
        info.entries = archive.fileCount;
        report.entriesLoaded += archive.fileCount;
        (archive.isTexture ? report.textureLoaded : report.generalLoaded) += 1;
        for (uint32_t i = 0; i < archive.fileCount; ++i) {
            const Ba2FileEntry &e = archive.entries[i];
            // The key ends at the first zero byte, or after nameSize bytes when there is none.
            const QByteArray key = nameKey(e.name, int(qstrnlen(e.name, e.nameSize)));
            auto it = holders.first.find(key);
            if (it == holders.first.end()) {
                holders.first.insert(key, Holder{a, i});
                continue;
            }
            // The list starts with the holder already in first, so holders stand in load order.
            QVector<Holder> &list = holders.more[key];
            if (list.isEmpty())
                list.append(it.value());
            if (list.last().archive == a)
                continue; // twice in one archive: the game sees one of them
            list.append(Holder{a, i});
        }
    }
    // Archives that could not be read still count against the limits: the
    // game opens them all the same.
    for (const DataArchive &info : report.loaded) {
        // Whether it holds textures is unknown without its header, so the file name decides: "Mod
        // - Textures.ba2" counts as a texture archive, "Mod - Main.ba2" as a general one.
        if (!info.read)
            (info.fileName.endsWith(QLatin1String("textures.ba2"), Qt::CaseInsensitive) ? report.textureLoaded
                                                                                         : report.generalLoaded) += 1;
    }
}

// Loose files below the folder's sub-folders that an archive also holds,
// by name key, each added to the holders of its name.
QHash<QByteArray, QString> looseAlsoHeld(const QString &folder, Holders &holders)
{
    QHash<QByteArray, QString> loose;
    // Absolute, so that the iterator's paths can be made relative to it. The relative paths use
    // "/", as the archive reader leaves its names.
    const QDir root(QFileInfo(folder).absoluteFilePath());
    for (const QString &sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (sub == kUnpackedFolder || sub.startsWith(kUnpackedFolder))
            continue;
        QDirIterator it(root.absoluteFilePath(sub), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QByteArray key = root.relativeFilePath(path).toUtf8().toLower();
            // Files that no loaded archive holds are dropped here, which keeps the map small in a
            // folder full of loose files. This needs holders.first complete, so readLoaded has to
            // run before.
            if (holders.first.contains(key))
                loose.insert(key, path);
        }
    }
    for (auto it = loose.constBegin(); it != loose.constEnd(); ++it) {
        QVector<Holder> &list = holders.more[it.key()];
        if (list.isEmpty())
            list.append(holders.first.value(it.key()));
        // The loose file goes last, behind at least one archive; conflictOf relies on that.
        list.append(Holder{-1, 0});
    }
    return loose;
}

// The conflict of one name held by list: its holders, and whether their
// contents are the same, differ, or could not all be read.
DataConflict conflictOf(const QVector<Holder> &list, const QString &looseFile, const DataFolderReport &report,
                        const std::vector<std::unique_ptr<Ba2Archive>> &archives, Ba2ItemBuffers &buffers)
{
    DataConflict c;
    // The first holder is always an archive, never the loose file, so its position is a valid
    // index.
    const Holder &h0 = list.first();
    c.name = entryNameText(archives[size_t(h0.archive)]->entries[h0.entry].name);
    QByteArray digest;
    for (const Holder &h : list) {
        EntryDigest d;
        if (h.archive < 0) {
            c.holders << kLooseHolder;
            c.loose = true;
            d = fileDigest(looseFile);
        } else {
            c.holders << report.loaded[h.archive].fileName;
            d = entryDigest(*archives[size_t(h.archive)], h.entry, buffers);
        }
        if (!d.ok()) {
            if (c.problem.isEmpty())
                c.problem = QStringLiteral("%1: %2").arg(c.holders.last(), d.problem);
            // Unknown is final: it replaces Differ, and the test for Same below keeps a later
            // difference from replacing it. Digests X, Y and then a failure end as Unknown, as do
            // a failure, X and Y. The problem kept is the first one.
            c.contents = DataConflict::Contents::Unknown;
        } else if (digest.isEmpty()) {
            digest = d.digest;
        } else if (d.digest != digest && c.contents == DataConflict::Contents::Same) {
            c.contents = DataConflict::Contents::Differ;
        }
    }
    return c;
}

} // namespace

// Fills in only the game and its master files. iniArchives keeps its default, so a caller that
// knows the INI lists adds them before the rules are used; otherwise those archives are treated as
// not listed.
DataFolderRules dataFolderRules(Game game)
{
    DataFolderRules rules;
    rules.game = game;
    switch (game) {
    case Game::Fallout4:
    case Game::Fallout4V8:
        rules.gameMasters = QStringList{"Fallout4.esm",      "DLCRobot.esm",      "DLCworkshop01.esm",
                                        "DLCCoast.esm",      "DLCworkshop02.esm", "DLCworkshop03.esm",
                                        "DLCNukaWorld.esm",  "DLCUltraHighResolution.esm"};
        break;
    case Game::Starfield:
        rules.gameMasters =
            QStringList{"Starfield.esm", "Constellation.esm", "OldMars.esm", "BlueprintShips-Starfield.esm"};
        break;
    case Game::Fallout76:
        rules.gameMasters = QStringList{gameMaster(game)};
        break;
    }
    return rules;
}

// Puts the archives that are not loaded first and the loaded ones after them in load order: with A
// and B loaded and C not, the result is C, A, B. On failure fileNames is left as it was, and why,
// which may be null, gets the reason.
bool dataFolderArchiveOrder(const QString &folder, const DataFolderRules &rules, const QByteArray *pluginsTxt,
                            QStringList &fileNames, QString *why)
{
    OrderPlan plan;
    if (!planOrder(folder, rules, pluginsTxt, plan, why))
        return false;
    fileNames.clear();
    for (const DataArchive &a : plan.notLoaded)
        fileNames << a.fileName;
    for (const DataArchive &a : plan.loaded)
        fileNames << a.fileName;
    return true;
}

// When the folder cannot be used, the report comes back with folderError set and nothing else
// filled in. An archive or entry that cannot be read does not stop the run; its error is noted
// where it belongs in the report.
DataFolderReport examineDataFolder(const QString &folder, const DataFolderRules &rules,
                                   const QByteArray *pluginsTxt)
{
    DataFolderReport report;
    OrderPlan plan;
    if (!planOrder(folder, rules, pluginsTxt, plan, &report.folderError))
        return report;
    report.folderRead = true;
    report.plugins = plan.plugins;
    report.inactivePlugins = plan.inactive;
    report.listedMissing = plan.listedMissing;
    report.notLoaded = plan.notLoaded;
    report.loaded = plan.loaded;

    std::vector<std::unique_ptr<Ba2Archive>> archives;
    Holders holders;
    readLoaded(folder, report, archives, holders);
    const QHash<QByteArray, QString> loose = looseAlsoHeld(folder, holders);
    // One set of buffers serves all the conflicts. The archives must stay alive until the loop
    // ends, since the holders refer to their entries and the digests are taken from them.
    Ba2ItemBuffers buffers(0);
    for (auto it = holders.more.constBegin(); it != holders.more.constEnd(); ++it)
        report.conflicts.append(conflictOf(it.value(), loose.value(it.key()), report, archives, buffers));
    // A hash has no fixed order, so sorting makes the report read the same from run to run.
    std::sort(report.conflicts.begin(), report.conflicts.end(),
              [](const DataConflict &a, const DataConflict &b) { return a.name < b.name; });
    return report;
}

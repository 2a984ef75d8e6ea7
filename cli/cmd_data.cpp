// korvo-cli data: a game's Data folder as the game will load it: plugins
// and their archives in load order, archives nothing loads, the archive
// counts against the game's limits, and the entries that several archives
// (or a loose file) provide, with the winner and whether they differ.
#include "command.h"
#include "exitstatus.h"
#include "numbertext.h"
#include "output.h"

#include "format/gameloading.h"
#include "read/datafolder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Only the Unknown case breaks out of the switch to reach the return below, where the reason held
// in c.problem is appended. There is no default label, so a compiler that checks switches over
// enums can point out an enumerator added later.
QString contentsText(const DataConflict &c)
{
    switch (c.contents) {
    case DataConflict::Contents::Same:
        return QStringLiteral("same content");
    case DataConflict::Contents::Differ:
        return QStringLiteral("contents differ");
    case DataConflict::Contents::Unknown:
        break;
    }
    return QStringLiteral("not compared: ") + c.problem;
}

// Builds one line such as "X.ba2  texture, 12 entries, listed in the INI". Both the text report's
// archive list and its order come from r.loaded, so this is called only for archives that
// something loads.
QString archiveLine(const DataArchive &a)
{
    // The read flag is tested before the texture flag, so an archive that could not be read is
    // called unreadable whatever its texture flag says. For the same reason the entry count below
    // is added only for archives that were read.
    QString line = a.fileName + QStringLiteral("  ") +
                   (!a.read ? QStringLiteral("unreadable")
                    : a.texture ? QStringLiteral("texture")
                                : QStringLiteral("general"));
    if (a.read)
        line += QStringLiteral(", %1 %2").arg(groupedText(a.entries), a.entries == 1 ? "entry" : "entries");
    // One reason is printed, the first that holds: the game's own, then the INI, then a plugin.
    // The last branch takes for granted that a.plugin is set when neither flag is.
    line += a.gameOwn     ? QStringLiteral(", the game's own")
            : a.iniListed ? QStringLiteral(", listed in the INI")
                          : QStringLiteral(", loaded by ") + a.plugin;
    return line;
}

// Formats one count against its limit. A count equal to the limit still fits and reads "0 remain";
// the warning starts one archive later.
QString limitLine(const char *kind, int count, int limit)
{
    // Negative once the limit is passed, so the sign picks the wording. With a limit of 256, a
    // count of 250 gives 6 and "6 remain", while 260 gives -4, negated below to print "4 too
    // many".
    const int left = limit - count;
    return QStringLiteral("  %1 archives: %2 of about %3, %4")
        .arg(QLatin1String(kind))
        .arg(count)
        .arg(limit)
        .arg(left >= 0 ? QStringLiteral("%1 remain").arg(left)
                       : QStringLiteral("%1 too many: the game may crash at the main menu or show wrong textures")
                             .arg(-left));
}

// Prints the report in a fixed sequence: plugins, archives, limits, conflicts. It only formats
// what the report already holds and returns nothing; runData decides the exit status.
void printText(const DataFolderReport &r, Game game, int generalLimit, int textureLimit)
{
    cliOut(QStringLiteral("plugins in load order:"));
    // Counts only the plugins that are not light, so it can fall behind the plugin's place in the
    // list.
    int slot = 0;
    for (const DataPlugin &p : r.plugins) {
        QStringList facts;
        if (p.master)
            facts << QStringLiteral("master");
        if (p.light)
            facts << QStringLiteral("light");
        if (!p.headerProblem.isEmpty())
            facts << QStringLiteral("header not read: ") + p.headerProblem;
        // A light plugin gets a dash and leaves the counter alone. A master, a light plugin and an
        // ordinary one in that order show as 1, - and 2. Both forms are three characters wide,
        // which keeps the file names aligned up to 999.
        const QString position = p.light ? QStringLiteral("  -") : QStringLiteral("%1").arg(++slot, 3);
        // The three texts go into a single arg() call, which replaces the markers in one pass.
        // With chained calls, a file name containing something like "%1" could be taken for a
        // marker.
        cliOut(QStringLiteral("%1 %2%3").arg(position, p.fileName,
                                             facts.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(facts.join(", "))));
    }
    for (const QString &p : r.inactivePlugins)
        cliOut(QStringLiteral("  inactive: %1").arg(p));
    for (const QString &p : r.listedMissing)
        cliOut(QStringLiteral("  listed, not in the folder: %1").arg(p));
    cliOut(QStringLiteral("archives in load order:"));
    int n = 0;
    // The number is filled in before the archive's text, so a percent sign in a file name cannot
    // be mistaken for the marker of a later arg().
    for (const DataArchive &a : r.loaded)
        cliOut(QStringLiteral("%1 %2").arg(++n, 3).arg(archiveLine(a)));
    if (!r.notLoaded.isEmpty()) {
        cliOut(QStringLiteral("archives nothing loads:"));
        for (const DataArchive &a : r.notLoaded)
            cliOut(QStringLiteral("  %1: %2").arg(a.fileName, a.whyNotLoaded));
    }
    cliOut(QStringLiteral("limits (%1):").arg(gameTitle(game)));
    // For a game without known count limits the two limit values are ignored, and only the plain
    // counts are shown.
    if (gameHasArchiveCountLimits(game)) {
        cliOut(limitLine("general", r.generalLoaded, generalLimit));
        cliOut(limitLine("texture", r.textureLoaded, textureLimit));
    } else {
        cliOut(QStringLiteral("  %1 general and %2 texture archives; no count is known to stop this game")
                   .arg(r.generalLoaded)
                   .arg(r.textureLoaded));
    }
    cliOut(QStringLiteral("conflicts: %1").arg(groupedText(uint64_t(r.conflicts.size()))));
    // Holders are joined in the order the report keeps them. The four texts share one arg() call,
    // so entry names with percent signs come out unchanged.
    for (const DataConflict &c : r.conflicts)
        cliOut(QStringLiteral("  %1: %2; %3 wins; %4")
                   .arg(c.name, c.holders.join(QStringLiteral(", ")), c.winner(), contentsText(c)));
}

// Gives the same report as printText in machine-readable form. Facts that do not apply become JSON
// null instead of an empty string or a made-up value, so the keys of each object in a list stay
// the same from one element to the next.
QJsonDocument reportDocument(const QString &folder, const DataFolderReport &r, Game game, int generalLimit,
                             int textureLimit)
{
    QJsonArray plugins;
    for (const DataPlugin &p : r.plugins) {
        // A default-constructed QJsonValue is null, so headerProblem is null when there was no
        // problem and holds the message otherwise.
        plugins.append(QJsonObject{{"file", p.fileName},
                                   {"master", p.master},
                                   {"light", p.light},
                                   {"headerProblem", p.headerProblem.isEmpty() ? QJsonValue() : p.headerProblem},
                                   {"archives", QJsonArray::fromStringList(p.archives)}});
    }
    QJsonArray loaded;
    for (const DataArchive &a : r.loaded) {
        // For an archive that was not read, kind and entries are null and readError holds the
        // message; for one that was read it is the other way round. Testing read first keeps a
        // count of 0 for an empty archive distinct from an unknown count. The cast selects the
        // qint64 constructor of QJsonValue.
        loaded.append(QJsonObject{{"file", a.fileName},
                                  {"kind", !a.read ? QJsonValue() : a.texture ? "texture" : "general"},
                                  {"entries", a.read ? QJsonValue(qint64(a.entries)) : QJsonValue()},
                                  {"readError", a.read ? QJsonValue() : a.readError},
                                  {"gameOwn", a.gameOwn},
                                  {"iniListed", a.iniListed},
                                  {"plugin", a.plugin.isEmpty() ? QJsonValue() : a.plugin}});
    }
    QJsonArray notLoaded;
    for (const DataArchive &a : r.notLoaded)
        notLoaded.append(QJsonObject{{"file", a.fileName}, {"why", a.whyNotLoaded}});
    QJsonArray conflicts;
    for (const DataConflict &c : r.conflicts) {
        // The three outcomes of the comparison are written as fixed words that readers of the JSON
        // may match on, so they should not change along with the wording in contentsText.
        conflicts.append(QJsonObject{
            {"name", c.name},
            {"holders", QJsonArray::fromStringList(c.holders)},
            {"winner", c.winner()},
            {"looseFile", c.loose},
            {"contents", c.contents == DataConflict::Contents::Same     ? "same"
                         : c.contents == DataConflict::Contents::Differ ? "differ"
                                                                         : "unknown"},
        });
    }
    // The counts are present for every game; the four keys about limits are added only where
    // limits apply, so a reader must allow for their absence.
    QJsonObject limits{{"general", r.generalLoaded}, {"texture", r.textureLoaded}};
    if (gameHasArchiveCountLimits(game)) {
        limits.insert("generalLimit", generalLimit);
        limits.insert("textureLimit", textureLimit);
        // Unlike the text report, the remaining number keeps its sign: 260 archives against a
        // limit of 256 gives -4.
        limits.insert("generalRemaining", generalLimit - r.generalLoaded);
        limits.insert("textureRemaining", textureLimit - r.textureLoaded);
    }
    return QJsonDocument(QJsonObject{
        {"folder", folder},
        {"game", QLatin1String(gameOption(game))},
        {"plugins", plugins},
        {"inactivePlugins", QJsonArray::fromStringList(r.inactivePlugins)},
        {"listedMissing", QJsonArray::fromStringList(r.listedMissing)},
        {"archives", loaded},
        {"notLoaded", notLoaded},
        {"limits", limits},
        {"conflicts", conflicts},
    });
}

// Checks the options and the operand first, then reads the plugins and INI files, examines the
// folder and prints. Wrong usage therefore ends the command before any file is opened, and an
// unreadable input file ends it before the folder is examined.
int runData(const CliInvocation &call)
{
    const GameLimits defaults;
    int chosen = 0;
    int generalLimit = defaults.generalArchives;
    int textureLimit = defaults.textureArchives;
    // The || stops at the first option that is refused, so later ones are not looked at. The
    // accepted range for both limits is 1 to 100000.
    if (!call.choiceValue("game", gameOptions(), chosen) || !call.intValue("general-limit", 1, 100000, generalLimit) ||
        !call.intValue("texture-limit", 1, 100000, textureLimit))
        return exitstatus::kUsage;
    Game game = Game::Fallout4;
    gameFromOption(gameOptions().value(chosen), game);
    // A nonzero status means the operand check failed and is passed on as the exit status. This
    // has to come before operands[0] is read below.
    if (const int status = call.oneOperand(QStringLiteral("Data folder")))
        return status;
    const QString folder = call.args.operands[0];
    QByteArray pluginsTxt;
    // The pointer doubles as the record of whether the option was given, which the call to
    // examineDataFolder needs later.
    const ParsedArgs::Given *plugins = call.args.last("plugins");
    if (plugins) {
        QFile file(plugins->value);
        if (!file.open(QIODevice::ReadOnly)) {
            cliError(QStringLiteral("cannot read %1: %2").arg(plugins->value, file.errorString()));
            return exitstatus::kFailed;
        }
        pluginsTxt = file.readAll();
    }
    // A local set of rules for the chosen game, which the loop below extends with the archives of
    // each INI file in turn.
    DataFolderRules rules = dataFolderRules(game);
    for (const QString &ini : call.args.values("ini")) {
        QFile file(ini);
        if (!file.open(QIODevice::ReadOnly)) {
            cliError(QStringLiteral("cannot read %1: %2").arg(ini, file.errorString()));
            return exitstatus::kFailed;
        }
        rules.iniArchives += archivesListedInIni(file.readAll());
    }
    // A null pointer means no plugins file was given, while an empty file is passed as a pointer
    // to an empty array. Testing pluginsTxt for emptiness instead would merge these two cases.
    const DataFolderReport r = examineDataFolder(folder, rules, plugins ? &pluginsTxt : nullptr);
    if (!r.folderRead) {
        cliError(QStringLiteral("cannot read the Data folder %1: %2").arg(folder, r.folderError));
        return exitstatus::kFailed;
    }
    // An unreadable archive does not stop the command: it is named here, still appears in the
    // report, and turns the exit status to failure at the end.
    for (const DataArchive &a : r.loaded) {
        if (!a.read)
            cliError(QStringLiteral("cannot read %1: %2").arg(a.fileName, a.readError));
    }
    if (call.args.has("json")) {
        const QByteArray bytes =
            reportDocument(folder, r, game, generalLimit, textureLimit).toJson(QJsonDocument::Indented);
        cliOutBytes(bytes.constData(), size_t(bytes.size()));
    } else {
        printText(r, game, generalLimit, textureLimit);
    }
    // Checked after printing so that the full report comes out even when the command fails. Only
    // archives that load count here; conflicts, archives nothing loads and passed limits leave the
    // status at success.
    for (const DataArchive &a : r.loaded) {
        if (!a.read)
            return exitstatus::kFailed;
    }
    return exitstatus::kSuccess;
}

} // namespace

// The option names must match the strings runData asks for, such as "general-limit". The default
// limits quoted in the help are plain text, while the values used come from GameLimits, so a
// change to one needs the same change in the other.
const CliCommand kDataCommand{
    "data",
    "[OPTION...] DATAFOLDER",
    "show the plugins and archives of a Data folder in load order, and conflicts",
    "Shows what the game makes of DATAFOLDER: its plugins in load order (the\n"
    "game's own masters first, then masters, then the rest, in the order of\n"
    "--plugins or else by name); the archives each loads by its name\n"
    "(\"P - Main.ba2\", \"P - Textures.ba2\", \"P - Voices_en.ba2\") in that order,\n"
    "after the game's own and those the --ini files list; the archives nothing\n"
    "loads, and why; the counts of general and texture archives against the\n"
    "game's limits and how many remain; and every entry that more than one\n"
    "archive holds, or an archive and a loose file: the one that wins (the last\n"
    "in load order; a loose file wins over every archive) and whether their\n"
    "contents differ.\n",
    {
        {"game", 'g', "fo4|fo4-v8|fo76|starfield",
         "the game whose rules apply (default fo4); Fallout 76 loads no plugins, only the archives its INI lists"},
        {"plugins", 'p', "FILE",
         "the game's plugins.txt: the load order, \"*\" before each active plugin (without it every plugin of "
         "the folder is active, by name)"},
        {"ini", 0, "FILE",
         "an INI file of the game (Fallout4Custom.ini, Fallout76Custom.ini, ...): the archives its archive lists "
         "name load too, after the game's own (may be given more than once)"},
        {"general-limit", 0, "N", "the general archives Fallout 4 loads (default: about 256, its own included)"},
        {"texture-limit", 0, "N", "the texture archives Fallout 4 loads (default: about 255, its own included)"},
        {"json", 0, nullptr, "print the whole report as one JSON document"},
    },
    "The archive limits are the figures modders report, not documented ones: a\n"
    "clean install of Fallout 4 has about 19 archives of its own.\n",
    runData,
};

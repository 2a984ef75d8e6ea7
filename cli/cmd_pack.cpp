// korvo-cli pack: a mod folder into the archives its game loads, with the
// game's preset (write/gamepresets.h): the plan checked first, every file
// left out counted (named with -v), and every archive written or none.
#include "command.h"
#include "exitstatus.h"
#include "output.h"
#include "outputfolder.h"
#include "progressmeter.h"
#include "stephooks.h"

#include "check/packcheck.h"
#include "format/crc32.h"
#include "format/gameloading.h"
#include "read/namepatterns.h"
#include "report/packbox.h"
#include "system/interruption.h"
#include "system/standardstreams.h"
#include "write/gamepresets.h"
#include "write/lightplugin.h"
#include "write/packplan.h"
#include "write/packreport.h"
#include "write/packwrite.h"

#include <QFileInfo>

#include <string>
#include <vector>

namespace {

// Returns 0 when the command line makes a request, otherwise the exit
// status (after a message).
int takeRequest(const CliInvocation &call, PackRequest &request, int &jobs)
{
    // A position in gamePresetOptions(), used below as an index into gamePresets(), so both must
    // keep the same order. 0, the first preset, stands when --game is not given.
    int game = 0;
    if (!call.choiceValue("game", gamePresetOptions(), game) || !call.intValue("jobs", 1, 1024, jobs))
        return exitstatus::kUsage;
    request.game = gamePresets()[size_t(game)].game;
    if (const ParsedArgs::Given *name = call.args.last("name")) {
        // An unusable name is refused here, before the mod folder is looked at; without --name the
        // request's name is left as it was.
        const QString why = packNameProblem(name->value);
        if (!why.isEmpty())
            return call.usageError(QStringLiteral("the name '%1' cannot name archives: %2").arg(name->value, why));
        request.name = name->value;
    }
    if (const ParsedArgs::Given *plugin = call.args.last("plugin")) {
        // The check is made on the base name, because the archives are named after it; the request
        // keeps the value as typed, so NAME.esp and NAME are both accepted.
        const QString why = packNameProblem(pluginBaseName(plugin->value));
        if (!why.isEmpty())
            return call.usageError(
                QStringLiteral("the plugin '%1' cannot name archives: %2").arg(plugin->value, why));
        request.plugin = plugin->value;
    }
    request.lightPlugin = call.args.has("light-plugin");
    if (request.lightPlugin) {
        // Depends on request.game, so --game has to be taken before this. An empty refusal means
        // that the game takes light plugins.
        const QString refusal = lightPluginRefusal(request.game);
        if (!refusal.isEmpty())
            return call.usageError(QStringLiteral("--light-plugin: %1").arg(refusal));
    }
    if (const ParsedArgs::Given *out = call.args.last("output")) {
        request.outDir = out->value;
        request.outDirMayBeMissing = true; // made before the archives are written
    }
    request.include = call.args.values("include");
    request.exclude = call.args.values("exclude");
    // Compiled only to find a bad pattern early: the list is dropped on return, and the request
    // carries the patterns as text.
    NamePatternList compiled;
    QString invalid;
    if (!compileNamePatterns(request.include, compiled, &invalid) ||
        !compileNamePatterns(request.exclude, compiled, &invalid)) {
        cliError(invalid);
        return exitstatus::kUsage;
    }
    // Comes last, so a wrong option is reported before a missing or extra operand.
    if (const int status = call.oneOperand(QStringLiteral("mod folder")))
        return status;
    request.modFolder = call.args.operands[0];
    return 0;
}

// The bytes of every file the pack writes, in the order it writes them,
// for the progress meter (zeros when it is not shown).
std::vector<uint64_t> stepBytes(const PackPlan &plan, bool shown)
{
    // One number per record, archive by archive. Two archives of 2 and 3 records give five
    // numbers, the third being the first file of the second archive. The order must stay that of
    // writePack's steps, or the meter counts the wrong sizes.
    std::vector<uint64_t> bytes;
    for (const PackedArchive &a : plan.archives)
        for (const PathRecord &rec : a.records)
            bytes.push_back(shown ? uint64_t(QFileInfo(rec.sourceFile()).size()) : 0);
    // When the meter is hidden no file is asked for its size, but the list keeps its full length,
    // so there is still a number for each step.
    return bytes;
}

// Success on stdout (the result's lines, then what was left out); a
// failure on stderr with its detail lines indented.
int report(const ResultBox &box, const PackPlan &plan, bool quiet)
{
    // split returns at least one piece, even for an empty text, so takeFirst has something to
    // take.
    QStringList lines = box.informativeText.split(QLatin1Char('\n'));
    const QString headline = lines.takeFirst();
    // Both the icon and the exact words "Complete." are needed for success. An information box
    // with any other headline goes to stderr and returns failure, so a change of that wording in
    // the result box would change the exit status.
    if (box.icon == BoxIcon::Information && headline == QLatin1String("Complete.")) {
        if (!quiet) {
            cliOut(box.text + QStringLiteral(": ") + headline);
            for (const QString &l : lines)
                cliOut(l);
            cliOut(leftOutSummary(plan.leftOut));
        }
        return exitstatus::kSuccess;
    }
    // The second line is pulled up beside the headline. With box text T and the lines "Failed.", "
    // disk full" and "a.nif", stderr gets "T: Failed. disk full" and below it "  a.nif".
    const QString second = lines.isEmpty() ? QString() : QLatin1Char(' ') + lines.takeFirst().trimmed();
    cliError(box.text + QStringLiteral(": ") + headline + second);
    for (const QString &l : lines)
        cliErrText(QStringLiteral("  ") + l + QLatin1Char('\n'));
    return exitstatus::kFailed;
}

// The game's verdict before anything is written: the plan's warnings and
// the check's findings on stderr (warnings not with -q). False when the
// check found errors and --force was not given: nothing is written then.
bool passesCheck(const CliInvocation &call, const PackPlan &plan)
{
    const CheckReport report = checkPackPlan(plan, CheckOptions());
    const bool quiet = call.quiet();
    const bool force = call.args.has("force");
    // Errors are printed even with -q, and also with --force, so a forced pack still shows what
    // was found.
    for (const Finding &f : report.findings)
        if (f.level == FindingLevel::Error || !quiet)
            cliError(findingLine(f));
    // A warning about the plan as a whole has no file and is printed as its reason alone.
    if (!quiet)
        for (const PackProblem &w : plan.warnings)
            cliError(QStringLiteral("warning: ") +
                     (w.file.isEmpty() ? w.reason : w.file + QStringLiteral(": ") + w.reason));
    // Warnings do not stop a pack; only errors lead to the question of --force.
    if (report.errors() == 0)
        return true;
    // -q hides this line but does not change the answer.
    if (force) {
        if (!quiet)
            cliError(QStringLiteral("packing anyway (--force): %1").arg(findingCount(report)));
        return true;
    }
    // Counted for the wording: "1 error", but "3 errors".
    const int errors = report.errors();
    cliError(QStringLiteral("nothing written: %1 the game would crash on, refuse or not load (--force packs anyway)")
                 .arg(errors == 1 ? QStringLiteral("1 error") : QStringLiteral("%1 errors").arg(errors)));
    return false;
}

// Fallout 76 loads no plugins: the line its INI needs, on stdout.
void printIniLine(const PackPlan &plan)
{
    // Without a line to add there is nothing to print, so callers need not ask which game it is.
    if (plan.iniLine.isEmpty())
        return;
    cliOut(QStringLiteral("Fallout 76 loads these archives only when %1 lists them; add under %2:")
               .arg(QLatin1String(kFallout76Ini), QLatin1String(kFallout76IniSection)));
    // Printed on a line of its own with nothing around it, so it can be copied into the INI as it
    // stands.
    cliOut(plan.iniLine);
}

// Once the archives are in place: the light plugin beside them.
int writePlugin(const PackPlan &plan, bool quiet)
{
    // An empty path means that the plan holds no light plugin, which counts as success.
    if (plan.lightPluginPath.isEmpty())
        return exitstatus::kSuccess;
    QString why;
    const QString file = QFileInfo(plan.lightPluginPath).fileName();
    // The archives are not taken back when this fails; the message says so, and the exit status
    // still reports the failure.
    if (!writeLightPlugin(plan.lightPluginPath, &why)) {
        cliError(QStringLiteral("the archives are in place, but the light plugin %1 could not be written: %2")
                     .arg(file, why));
        return exitstatus::kFailed;
    }
    if (!quiet)
        cliOut(QStringLiteral("%1: light plugin written (flagged light, no records: it loads the archives)")
                   .arg(file));
    return exitstatus::kSuccess;
}

// The plan is settled and checked before the output folder is made, and the plugin comes after the
// archives. --dry-run returns before that folder is made.
int runPack(const CliInvocation &call)
{
    PackRequest request;
    int jobs = 0;
    if (const int status = takeRequest(call, request, jobs))
        return status;
    const Crc32Table table;
    // This callback returns true to go on, the opposite sense of a canceled hook, hence the
    // negation. A plan stopped this way returns without a message from here.
    PackPlan plan = planPack(request, table, [] { return !interrupted(); });
    if (plan.cancelled)
        return exitstatus::kFailed;
    // --force does not help here: it is looked at in passesCheck, which a plan that cannot be
    // written does not reach. The problems are printed with -q too.
    if (!plan.writable()) {
        for (const QString &line : problemLines(plan))
            cliError(line);
        cliError(QStringLiteral("nothing written"));
        return exitstatus::kFailed;
    }
    // Runs for a dry run as well: with errors and no --force, --dry-run ends here with failure and
    // the plan is not printed.
    if (!passesCheck(call, plan))
        return exitstatus::kFailed;
    const bool dryRun = call.args.has("dry-run");
    // -v prints the plan before a real pack too, then goes on to write; --dry-run prints it and
    // stops. -q does not silence these lines.
    if (dryRun || call.verbose()) {
        for (const QString &line : describePackPlan(plan, call.verbose()))
            cliOut(line);
        if (!plan.lightPluginPath.isEmpty())
            cliOut(QStringLiteral("Light plugin: %1, written beside the archives once they are in place")
                       .arg(QFileInfo(plan.lightPluginPath).fileName()));
        if (dryRun) {
            // A dry run shows the INI line as well, since it comes from the plan and not from the
            // written archives.
            printIniLine(plan);
            return exitstatus::kSuccess;
        }
    }
    // The plan's lines on stdout are pushed out before the meter starts on stderr, so the two do
    // not mix on a terminal.
    cliOutFlush();
    if (!makeOutputFolder(plan.outDir))
        return exitstatus::kFailed;
    // The meter needs a terminal on stderr, so a log file gets no progress text. It is made first
    // because steps is built on it and stepBytes asks whether it is shown.
    ProgressMeter meter(isTerminal(StandardStream::Error) && !call.quiet(), QStringLiteral("files"));
    StepHooks steps(meter, stepBytes(plan, meter.shown()));
    PackOutcome outcome;
    writePack(plan, steps.hooks(), jobs, outcome);
    if (interrupted())
        return exitstatus::kFailed; // the program ends with "interrupted"
    // Takes the progress line away before the result is printed, so the two do not share a line.
    meter.clear();
    // A failed pack returns here, so neither the INI line nor the plugin is given for archives
    // that were not put in place.
    const int status = report(packResultBox(outcome), plan, call.quiet());
    if (status != exitstatus::kSuccess)
        return status;
    if (!call.quiet())
        printIniLine(plan);
    return writePlugin(plan, call.quiet());
}

// Fills up with spaces but does not cut: padded("1", 8) is "1" and seven spaces, while a text
// longer than its column pushes the rest of the row to the right.
QString padded(const QString &s, int width)
{
    return s.leftJustified(width);
}

// The presets as a table, and what is left out: from the table itself, so
// that the help says what the presets do.
const char *packNotes()
{
    // Built once, on the first call. The string is static because the pointer returned must stay
    // good for as long as kPackCommand holds it. That first call comes while kPackCommand is being
    // initialised, so gamePresets() has to work that early.
    static const std::string notes = [] {
        QString t = QStringLiteral("Presets (--game):\n  ") + padded(QStringLiteral("--game"), 10) +
                    padded(QStringLiteral("game"), 28) + padded(QStringLiteral("archive"), 20) +
                    QStringLiteral("version compression\n");
        // Two rows for each preset, the general archive and then the textures. The option and the
        // title stand in the first row; the second has blanks of the same width, so the columns
        // stay in line.
        for (const GamePreset &p : gamePresets()) {
            for (const PresetArchive *a : {&p.general, &p.textures}) {
                const bool first = a == &p.general;
                t += QStringLiteral("  ") + padded(first ? QLatin1String(p.option) : QString(), 10) +
                     padded(first ? QLatin1String(p.title) : QString(), 28) +
                     padded(QStringLiteral("NAME") + QLatin1String(a->suffix), 20) +
                     padded(QString::number(a->version), 8) + a->compressionName() + QLatin1Char('\n');
            }
        }
        // Unlike the table above, this text is written by hand and does not follow the presets or
        // the planner: a change in what pack does has to be made here too.
        t += QStringLiteral(
            "zlib at its default level (6), LZ4 with its default compressor. Versions 7\n"
            "and 8 have the layout of version 1; only Fallout 4's current releases load\n"
            "them, which is why fo4 writes version 1 and fo4-v8 is a choice of its own.\n"
            "Every preset stores sounds (.wav .xwm .fuz .wem), lip files (.lip), Flash\n"
            "movies (.swf), compiled scripts (.pex) and string tables (.strings\n"
            ".dlstrings .ilstrings) uncompressed, as the game reads them, and files of\n"
            "the same content once.\n"
            "\n"
            "Every .dds under textures/ goes into NAME - Textures.ba2, every other file\n"
            "into NAME - Main.ba2; names are relative to MODFOLDER and lower-cased. Any\n"
            "other file under textures/, and a DDS file a texture archive cannot hold,\n"
            "is named with its reason and nothing is written: move it, or leave it out\n"
            "with --exclude. NAME is the name of the one plugin directly in MODFOLDER\n"
            "(with two or more, --plugin says which), else the folder's own name, with\n"
            "a warning that the game will not load archives no plugin is named after:\n"
            "--plugin NAME names them, --light-plugin writes NAME.esp beside them, a\n"
            "light plugin with no records (Fallout 4 only). Fallout 76 loads no\n"
            "plugins: pack prints the sResourceArchive2List line for Fallout76Custom.ini.\n"
            "The archives go into MODFOLDER unless -o says otherwise. They are written\n"
            "aside, in a hidden .korvo-pack-* folder, and put in place only once all are\n"
            "complete: a failure or Ctrl-C leaves the folder as it was. A pack killed\n"
            "between the two renames leaves one archive new and the other old; the next\n"
            "pack into the folder puts the rest in place first and names them, and\n"
            "removes what stopped packs left. A pipe, a device or a folder of an\n"
            "archive's name is never replaced.\n"
            "\n"
            "Before writing, every file is checked as korvo-cli check checks a mod\n"
            "folder (korvo-cli check --help lists the rules): errors refuse the pack\n"
            "with their list and nothing is written, unless --force; warnings are\n"
            "printed and the pack goes on.\n"
            "\n"
            "Left out, counted in the summary and named with -v: plugins (.esp .esm\n"
            ".esl), archives (.ba2), script sources (.psc), the desktop's own files\n"
            "(Thumbs.db, desktop.ini, .DS_Store), and what --include and --exclude\n"
            "leave out. Hidden files are packed like any other, but never the work files\n"
            "of stopped or running packs, saves and extractions (.korvo-pack-* folders,\n"
            ".korvo-*.tmp files).\n"
            "\n"
            "Patterns match whole names as they go into the archive, ignoring letter\n"
            "case: \"*\" is any run of characters, \"/\" included, \"?\" one character,\n"
            "\"[abc]\" and \"[!abc]\" one character of (not of) a class; a folder\n"
            "is everything below it (--exclude sound leaves out all of sound/).\n");
        return t.toStdString();
    }();
    return notes.c_str();
}

// The values of --game as --help names them, "fo4|fo4-v8|...", from the
// presets: the completion offers them from there.
const char *gameChoices()
{
    // Comes from the same list that takeRequest accepts, so the help cannot offer a game that the
    // command refuses. Static for the same reason as the notes: the command table keeps the
    // pointer.
    static const std::string choices = gamePresetOptions().join(QLatin1Char('|')).toStdString();
    return choices.c_str();
}

} // namespace

// The option names are the keys that takeRequest, passesCheck and runPack look up. The texts from
// gameChoices() and packNotes() are made while this object is initialised; the other texts, such
// as the range of --jobs and the default fo4, are fixed and must be kept in step with takeRequest
// and the order of the presets.
const CliCommand kPackCommand{
    "pack",
    "[OPTION...] MODFOLDER",
    "pack a mod folder into the archives its game loads",
    "Packs MODFOLDER into \"NAME - Main.ba2\" and \"NAME - Textures.ba2\" with the\n"
    "versions and compression the game loads (see Presets below). Only archives\n"
    "that have files are written. The plan is checked before anything is written;\n"
    "--dry-run prints it: each archive with its settings, file count and size, and\n"
    "what is left out.\n",
    {
        {"game", 'g', gameChoices(), "the game (default: fo4); see Presets below"},
        {"name", 0, "NAME", "the archives' name (default: the plugin's, else the folder's)"},
        {"plugin", 0, "NAME", "the plugin that loads the archives, which are named after it (NAME.esp or NAME)"},
        {"light-plugin", 0, nullptr, "write NAME.esp, a light plugin with no records, beside the archives (fo4)"},
        {"force", 0, nullptr, "pack even when the check finds errors"},
        {"output", 'o', "OUTDIR",
         "the folder the archives go into, made with the folders above it when it is missing (default: MODFOLDER)"},
        {"include", 0, "PATTERN", "pack only files PATTERN matches (may be given more than once)", "a pattern"},
        {"exclude", 0, "PATTERN", "leave out the files PATTERN matches (may be given more than once)", "a pattern"},
        {"jobs", 'j', "N",
         "threads that compress: 1 to 1024 (default: one per core); the archives are the same for any number"},
        {"dry-run", 'n', nullptr, "print the plan and write nothing"},
        {"verbose", 'v', nullptr, "name every file of each archive and every file left out"},
        cliopt::kQuiet,
    },
    packNotes(),
    runPack,
};

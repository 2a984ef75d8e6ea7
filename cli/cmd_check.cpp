// korvo-cli check: what the game will do with archives, mod folders and
// Data folders, before a mod ships (archive/check/): each finding an error
// or a warning naming its file, its entry and its rule, then the count.
#include "command.h"
#include "exitstatus.h"
#include "output.h"

#include "check/pathcheck.h"
#include "format/gameloading.h"
#include "system/interruption.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>

namespace {

// Builds the --json output. The counts come from the report itself, so they agree with the exit
// status, which statusOf() takes from the same two calls.
QJsonDocument reportDocument(const CheckReport &report, Game game)
{
    QJsonArray findings;
    // A finding without an entry gets a JSON null there instead of an empty string, so the five
    // keys are present in every object.
    for (const Finding &f : report.findings)
        findings.append(QJsonObject{
            {QStringLiteral("level"), findingLevelName(f.level)},
            {QStringLiteral("rule"), QLatin1String(f.rule)},
            {QStringLiteral("file"), f.file},
            {QStringLiteral("entry"), f.entry.isEmpty() ? QJsonValue() : QJsonValue(f.entry)},
            {QStringLiteral("message"), f.message},
        });
    return QJsonDocument(QJsonObject{
        {QStringLiteral("game"), QLatin1String(gameOption(game))},
        {QStringLiteral("errors"), report.errors()},
        {QStringLiteral("warnings"), report.warnings()},
        {QStringLiteral("findings"), findings},
    });
}

// Errors outrank warnings: two errors and five warnings give kFailed, five warnings alone give
// kWarnings, and only a report with neither gives kSuccess.
int statusOf(const CheckReport &report)
{
    if (report.errors() > 0)
        return exitstatus::kFailed;
    return report.warnings() > 0 ? exitstatus::kWarnings : exitstatus::kSuccess;
}

// Reads the options, runs the checks in one call and prints the report afterwards, so no finding
// appears before all paths are done. Usage errors return before checkPaths() is reached.
int runCheck(const CliInvocation &call)
{
    CheckOptions options;
    // Index into gameOptions(). Without --game it stays 0, the first name in that list.
    int game = 0;
    // The chain stops at the first option with a bad value, so the ones after it are not read. The
    // ranges are inclusive bounds: --jobs 0 is refused, --jobs 1 is accepted.
    if (!call.choiceValue("game", gameOptions(), game) || !call.intValue("jobs", 1, 1024, options.jobs) ||
        !call.intValue("max-general", 1, 1000000, options.limits.generalArchives) ||
        !call.intValue("max-textures", 1, 1000000, options.limits.textureArchives))
        return exitstatus::kUsage;
    // The index was chosen from this same list, so the name looked up here is one the list offers.
    gameFromOption(gameOptions().at(game), options.game);
    options.iniFiles = call.args.values("ini");
    if (call.args.operands.isEmpty())
        return call.usageError(QStringLiteral("no path given"));
    // Checking writes nothing: a signal ends it at the next file or entry.
    const auto endWhenInterrupted = [] {
        if (interrupted()) {
            cliError(QStringLiteral("interrupted"));
            endByInterruption();
        }
    };
    // The progress value is ignored: the hook serves only as a regular moment to look for a
    // signal. Both hooks hold their own copy of the lambda, which captures nothing.
    options.hooks.setValue = [endWhenInterrupted](int) { endWhenInterrupted(); };
    // This answers true whenever it returns; stopping is left to endByInterruption(), not to the
    // return value.
    options.proceed = [endWhenInterrupted] {
        endWhenInterrupted();
        return true;
    };
    const CheckReport report = checkPaths(call.args.operands, options);
    // JSON output is the whole document, so --quiet does not remove the counts from it. The exit
    // status is the same as for the text form.
    if (call.args.has("json")) {
        cliOutText(QString::fromUtf8(reportDocument(report, options.game).toJson(QJsonDocument::Indented)));
        return statusOf(report);
    }
    for (const Finding &f : report.findings)
        cliOut(findingLine(f));
    if (!call.quiet())
        cliOut(findingCount(report));
    return statusOf(report);
}

// The rules, from the table the checks use: a line each with its level and
// where it comes from.
const char *checkNotes()
{
    // Static because the pointer returned points into this string, which must outlive the call. It
    // is built once, on the first call, and so is ready even while kCheckCommand is being
    // initialized.
    static const std::string notes = [] {
        QString t = QStringLiteral("Rules: level, word, what it checks (where the rule comes from):\n");
        for (const CheckRule &r : checkRules()) {
            // The level is padded to eight columns so that the rule words line up: a level of five
            // letters gets three spaces after it, one of seven gets one.
            t += QStringLiteral("  ") + findingLevelName(r.level).leftJustified(8) + QLatin1String(r.id) +
                 QLatin1Char('\n');
            // Three spaces here and the one put before each word make an indent of four.
            QString line = QStringLiteral("   ");
            const QString says =
                QLatin1String(r.says) + QStringLiteral(" (") + QLatin1String(r.source) + QLatin1Char(')');
            for (const QString &word : says.split(QLatin1Char(' '))) {
                // Wraps at 79 columns, counting the space before the word: a line of 70 takes a
                // word of 8 letters (70 + 1 + 8 = 79), but one of 9 starts a new line. Words are
                // never cut, so a very long one can exceed the limit.
                if (line.size() + 1 + word.size() > 79) {
                    t += line + QLatin1Char('\n');
                    line = QStringLiteral("   ");
                }
                line += QLatin1Char(' ') + word;
            }
            // The loop writes a line out only when the next word does not fit, so the last one is
            // still pending here.
            t += line + QLatin1Char('\n');
        }
        t += QStringLiteral("\n"
                            "An error is what the game crashes on, refuses or does not load; a warning\n"
                            "is what it loads but does not expect, or what a mod should not ship. A\n"
                            "finding reads \"error: FILE: ENTRY: WHY [rule]\" (no ENTRY for a loose\n"
                            "file); the last line counts them.\n"
                            "\n"
                            "PATH is an archive (the plugins and INI files beside it decide whether\n"
                            "it loads), a mod folder before packing, or a game's Data folder: its\n"
                            "archives at the top are checked, the plugins and INI files there (and\n"
                            "in the folder above) decide which load, and every other file below it\n"
                            "is checked as a loose file. The game's own archives (\"Fallout4 - *.ba2\")\n"
                            "load by its INI.\n"
                            "\n"
                            "Exit status: 0 no findings, 1 errors, 4 warnings only, 2 a wrong\n"
                            "command line.\n");
        return t.toStdString();
    }();
    return notes.c_str();
}

// The values of --game as --help names them, "fo4|fo4-v8|...": the
// completion offers them from there.
const char *gameChoices()
{
    // Joined from the list runCheck() parses with, so the help and the accepted values cannot
    // drift apart. Static for the same reason as the notes.
    static const std::string choices = gameOptions().join(QLatin1Char('|')).toStdString();
    return choices.c_str();
}

} // namespace

// The long option names are the keys runCheck() looks up as strings; renaming one here alone
// compiles, but the lookup there no longer matches it.
const CliCommand kCheckCommand{
    "check",
    "[OPTION...] PATH...",
    "say what the game will crash on, refuse or not load, before a mod ships",
    "Checks archives, mod folders and Data folders against what the game\n"
    "loads: textures, sounds, junk that should not ship, the archive's version\n"
    "and size, whether the game loads an archive by its name at all, and every\n"
    "item decoded. Writes nothing.\n",
    {
        {"game", 'g', gameChoices(), "the game (default: fo4)"},
        {"ini", 0, "FILE", "an INI file whose archive lists the game reads (may be given more than once)", "a file"},
        {"max-general", 0, "N", "general archives Fallout 4 loads in all (default: about 256)"},
        {"max-textures", 0, "N", "texture archives Fallout 4 loads in all (default: about 255)"},
        {"json", 0, nullptr, "the findings and their counts as one JSON document"},
        cliopt::kDecodeJobs,
        {"quiet", 'q', nullptr, "print the findings without the count"},
    },
    checkNotes(),
    runCheck,
};

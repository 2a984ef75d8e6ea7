// korvo-cli extract: the Extract All run, for every entry or for the
// entries the patterns choose, with a progress line on stderr and the
// result's text on stdout; a failure's text and detail (the entry or
// folder, and the system's reason) go to stderr.
#include "cli_archive.h"
#include "command.h"
#include "exitstatus.h"
#include "output.h"
#include "read/namepatterns.h"

#include <cstdio>
#include <memory>

namespace {

// Progress as a line rewritten in place, once per percent. The run sets the
// range to the number of entries it writes first, and to 0..100 once it is
// complete.
ProgressHooks progressLine()
{
    struct Progress {
        int total = -1;
        bool complete = false;
        int lastPercent = -1;
    };
    auto state = std::make_shared<Progress>();
    ProgressHooks hooks;
    hooks.setRange = [state](int, int hi) {
        if (state->total < 0)
            state->total = hi;
        else
            state->complete = true;
    };
    hooks.setValue = [state](int v) {
        const int total = state->total;
        const int done = state->complete ? total : v;
        const int percent = total > 0 ? int(qint64(done) * 100 / total) : 100;
        if (percent != state->lastPercent) {
            state->lastPercent = percent;
            std::fprintf(stderr, "\rextracting %d/%d (%d%%)", done, total, percent);
            std::fflush(stderr);
        }
    };
    hooks.close = [state] {
        if (state->lastPercent >= 0)
            std::fputc('\n', stderr);
    };
    return hooks;
}

int runExtract(const CliInvocation &call)
{
    int jobs = 0;
    if (!call.intValue("jobs", 1, 1024, jobs))
        return exitstatus::kUsage;
    QStringList operands = call.args.operands;
    if (operands.size() < 2)
        return call.usageError(operands.isEmpty() ? QStringLiteral("no archive given")
                                                  : QStringLiteral("no output folder given"));
    const QString archivePath = operands.takeFirst();
    const QString outputDir = operands.takeFirst();
    NamePatternList include;
    NamePatternList exclude;
    QString invalid;
    if (!compileNamePatterns(operands, include, &invalid) ||
        !compileNamePatterns(call.args.values("exclude"), exclude, &invalid)) {
        cliError(invalid);
        return exitstatus::kUsage;
    }

    Ba2Archive archive;
    if (!openArchiveForCli(archive, archivePath))
        return exitstatus::kFailed;

    int code;
    if (include.empty() && exclude.empty()) {
        code = archive.extractAll(outputDir, progressLine(), jobs);
    } else {
        const std::vector<uint32_t> chosen = selectEntries(archive, include, exclude);
        // An empty choice is most likely a mistyped pattern: say so rather
        // than report a complete run that wrote nothing.
        if (chosen.empty()) {
            cliError(QStringLiteral("no entry of %1 matches the patterns; nothing extracted").arg(archivePath));
            return exitstatus::kNothingChosen;
        }
        code = archive.extractEntries(outputDir, chosen, progressLine(), jobs);
    }
    cliOut(archive.extractMessage);
    if (!archive.extractDetail.isEmpty())
        cliError(archive.extractDetail);
    return code == 1 ? exitstatus::kSuccess : exitstatus::kFailed;
}

} // namespace

const CliCommand kExtractCommand{
    "extract",
    "[OPTION...] ARCHIVE OUTDIR [PATTERN...]",
    "extract every entry, or those a pattern chooses, into a folder",
    "Writes every entry of ARCHIVE below OUTDIR (an existing folder), texture\n"
    "entries as DDS files with a rebuilt header; with PATTERNs only the entries\n"
    "whose name matches one of them and no --exclude pattern.\n",
    {
        {"exclude", 0, "PATTERN", "leave out the entries PATTERN matches (may be given more than once)",
         "a pattern"},
        cliopt::kDecodeJobs,
    },
    "Patterns match whole entry names as list shows them, ignoring letter case:\n"
    "\"*\" is any run of characters, \"/\" included, \"?\" one character, \"[abc]\",\n"
    "\"[a-z]\" and \"[!abc]\" one character of (not of) a class; \"\\\" stands for \"/\".\n"
    "Quote them for the shell: extract a.ba2 out '*.dds' 'meshes/armor/*'.\n",
    runExtract,
};

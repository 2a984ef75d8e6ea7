// korvo-cli extract [--jobs N] ARCHIVE OUTDIR [PATTERN...] [--exclude
// PATTERN]...: the Extract All run, for every entry or for the entries the
// patterns choose, with a progress line on stderr and the result's text on
// stdout; a failure's detail (the entry or folder, and the system's reason)
// follows on stderr. --jobs: the threads that decode (one per core when
// not given); the files and the output are the same for any number.
#include "cli_archive.h"
#include "commands.h"
#include "read/namepatterns.h"

#include <cstdio>
#include <memory>

namespace {

const char kUsage[] = "usage: korvo-cli extract [--jobs N] ARCHIVE OUTDIR [PATTERN...] [--exclude PATTERN]...";

struct Options {
    QString archive;
    QString outputDir;
    QStringList include;
    QStringList exclude;
    int jobs = 0; // one per core
};

// Returns 0 when parsed, otherwise the exit status (after a message).
int parse(const QStringList &args, Options &o)
{
    QStringList positional;
    bool optionsDone = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        int status = 0;
        if (optionsDone || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            positional << a;
        } else if (takeJobsOption(args, i, o.jobs, status)) {
            if (status)
                return status;
        } else if (a == QLatin1String("--")) {
            optionsDone = true;
        } else if (a == QLatin1String("--exclude")) {
            if (i + 1 >= args.size()) {
                cliError(QStringLiteral("option --exclude needs a pattern"));
                return exitstatus::kUsage;
            }
            o.exclude << args[++i];
        } else if (a.startsWith(QLatin1String("--exclude="))) {
            o.exclude << a.mid(10);
        } else {
            cliError(QStringLiteral("unknown option %1 (try --help)").arg(a));
            return exitstatus::kUsage;
        }
    }
    if (positional.size() < 2) {
        cliError(QString::fromLatin1(kUsage));
        return exitstatus::kUsage;
    }
    o.archive = positional.takeFirst();
    o.outputDir = positional.takeFirst();
    o.include = positional;
    return 0;
}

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

} // namespace

int runExtract(const QStringList &args)
{
    Options o;
    if (const int status = parse(args, o))
        return status;
    NamePatternList include;
    NamePatternList exclude;
    QString invalid;
    if (!compileNamePatterns(o.include, include, &invalid) || !compileNamePatterns(o.exclude, exclude, &invalid)) {
        cliError(invalid);
        return exitstatus::kUsage;
    }

    Ba2Archive archive;
    if (!openArchiveForCli(archive, o.archive))
        return exitstatus::kFailed;

    int code;
    if (include.empty() && exclude.empty()) {
        code = archive.extractAll(o.outputDir, progressLine(), o.jobs);
    } else {
        const std::vector<uint32_t> chosen = selectEntries(archive, include, exclude);
        // An empty choice is most likely a mistyped pattern: say so rather
        // than report a complete run that wrote nothing.
        if (chosen.empty()) {
            cliError(QStringLiteral("no entry of %1 matches the patterns; nothing extracted").arg(o.archive));
            return exitstatus::kNothingChosen;
        }
        code = archive.extractEntries(o.outputDir, chosen, progressLine(), o.jobs);
    }
    cliOut(archive.extractMessage);
    if (!archive.extractDetail.isEmpty())
        cliError(archive.extractDetail);
    return code == 1 ? exitstatus::kSuccess : exitstatus::kFailed;
}

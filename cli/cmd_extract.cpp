// korvo-cli extract: the Extract All run, for every entry or for the
// entries chosen by patterns and name lists, into a folder it makes when it
// is missing. Results go to stdout ("Complete.", -v's names); every failure
// goes to stderr, each failing entry named with the reason; progress and
// the closing summary only to a terminal.
#include "cli_archive.h"
#include "command.h"
#include "entrychoice.h"
#include "entrysizes.h"
#include "exitstatus.h"
#include "namelist.h"
#include "numbertext.h"
#include "output.h"
#include "progressmeter.h"
#include "stephooks.h"

#include "format/entrynametext.h"
#include "format/extractresult.h"
#include "system/interruption.h"
#include "system/standardstreams.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace {

struct Options {
    QString archive;
    QString outputDir;
    QStringList patterns;
    ExtractOptions run;
};

// Returns 0 when the command line makes sense, otherwise the exit status
// (after a message).
int takeOptions(const CliInvocation &call, Options &o)
{
    if (!call.intValue("jobs", 1, 1024, o.run.jobs))
        return exitstatus::kUsage;
    if (call.args.has("skip-existing") && call.args.has("keep-newer"))
        return call.usageError(QStringLiteral("--skip-existing and --keep-newer do not go together"));
    if (call.args.has("skip-existing"))
        o.run.existing = ExtractOptions::Existing::Skip;
    if (call.args.has("keep-newer"))
        o.run.existing = ExtractOptions::Existing::KeepNewer;
    o.run.keepGoing = call.args.has("keep-going");
    if (call.args.has("null") && !call.args.has("files-from"))
        return call.usageError(QStringLiteral("--null is for the list of --files-from"));
    QStringList operands = call.args.operands;
    if (operands.isEmpty())
        return call.usageError(QStringLiteral("no archive given"));
    o.archive = operands.takeFirst();
    if (const ParsedArgs::Given *directory = call.args.last("directory")) {
        o.outputDir = directory->value;
    } else if (!operands.isEmpty()) {
        o.outputDir = operands.takeFirst();
    } else {
        return call.usageError(QStringLiteral("no output folder given"));
    }
    if (o.outputDir.isEmpty())
        return call.usageError(QStringLiteral("the output folder is an empty name"));
    o.patterns = operands;
    return 0;
}

// The output folder, with the folders above it, unless it is there. False
// after a message naming the first folder that could not be made and why.
bool makeOutputFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        return true; // a file of that name is the run's own "not a folder"
    const QString absolute = QDir::cleanPath(info.absoluteFilePath());
    const QStringList parts = absolute.split(QLatin1Char('/'));
    QString p;
    for (int i = 0; i < parts.size(); ++i) {
        p += (i ? QStringLiteral("/") : QString()) + parts[i];
        // A file in the way is met by the next folder's mkdir, which says so.
        if (p.isEmpty() || QFileInfo(p).isDir() || (i + 1 < parts.size() && QFileInfo::exists(p)))
            continue;
        if (!QDir().mkdir(p)) {
            // Right after the call, errno is mkdir's.
            const int error = errno;
            cliError(QStringLiteral("cannot make the output folder %1: %2")
                         .arg(p, QString::fromLocal8Bit(std::strerror(error))));
            return false;
        }
    }
    return true;
}

// What one failing entry is: its name, then why ("a.nif: does not inflate
// (zlib) to its size of 100 bytes", "../x: the name leads outside the
// output folder", "t.dds: Unsupported DXGI Format 200").
QString failureLine(const Ba2Archive &archive, const ExtractFailure &f)
{
    const QString name = entryNameText(archive.entries[f.index].name);
    if (f.detail.startsWith(name + QLatin1Char(':')) || f.detail.startsWith(name + QLatin1Char(',')))
        return f.detail;
    if (f.detail.isEmpty() || f.detail == name)
        return name + QStringLiteral(": ") + f.text;
    return name + QStringLiteral(": ") + f.detail;
}

// The run's failures on stderr: its result's text, each failing entry, and
// what was not written.
void reportFailures(const Ba2Archive &archive, const Options &o, size_t chosen)
{
    const ExtractReport &r = archive.extractReport;
    cliError(archive.extractMessage);
    if (r.failures.empty() && !archive.extractDetail.isEmpty())
        cliError(archive.extractDetail);
    for (const ExtractFailure &f : r.failures)
        cliError(failureLine(archive, f));
    if (o.run.keepGoing && r.failures.size() > 1)
        cliError(QStringLiteral("%1 of %2 entries failed").arg(groupedText(r.failures.size()), groupedText(chosen)));
    if (r.notWritten > 0 && !r.failures.empty())
        cliError(QStringLiteral("stopped after %1 of %2 entries; --keep-going extracts every sound one")
                     .arg(groupedText(r.written + r.skipped), groupedText(chosen)));
}

int runExtract(const CliInvocation &call)
{
    Options o;
    if (const int status = takeOptions(call, o))
        return status;
    QList<QByteArray> listed;
    if (!readFilesFrom(call, listed))
        return exitstatus::kFailed;
    QStringList names;
    for (const QByteArray &b : listed)
        names << entryNameText(b.constData(), b.size());
    EntryChooser chooser;
    QString invalid;
    if (!chooser.prepare(o.patterns, call.args.values("exclude"), names, call.args.has("files-from"), &invalid)) {
        cliError(invalid);
        return exitstatus::kUsage;
    }

    Ba2Archive archive;
    if (!openArchiveForCli(archive, o.archive))
        return exitstatus::kFailed;
    const EntryChoice choice = chooser.choose(archive);
    // An empty choice is most likely a mistyped pattern: say so rather than
    // report a complete run that wrote nothing.
    if (choice.chosen.empty() && (chooser.chooses() || !call.args.values("exclude").isEmpty()) &&
        archive.fileCount > 0) {
        cliError(QStringLiteral("no entry of %1 matches the patterns; nothing extracted").arg(o.archive));
        return exitstatus::kNothingChosen;
    }
    for (const QString &p : choice.unmatchedPatterns)
        cliError(QStringLiteral("no entry matches '%1'").arg(p));
    for (const QString &n : choice.unmatchedNames)
        cliError(QStringLiteral("no entry is named '%1'").arg(n));
    if (!makeOutputFolder(o.outputDir))
        return exitstatus::kFailed;

    ProgressMeter meter(isTerminal(StandardStream::Error) && !call.quiet(), QStringLiteral("files"));
    std::vector<uint64_t> bytes;
    uint64_t stored = 0;
    bytes.reserve(choice.chosen.size());
    for (uint32_t index : choice.chosen) {
        const EntrySizes sizes = entrySizes(archive, index);
        bytes.push_back(sizes.extracted());
        stored += sizes.packed;
    }
    StepHooks steps(meter, bytes);
    ExtractReport seen; // what the report said after the last step named
    if (call.verbose()) {
        // The report grows entry by entry: a step whose entry added to the
        // files written is named.
        steps.stepDone = [&](size_t step) {
            const ExtractReport &now = archive.extractReport;
            if (now.written > seen.written) {
                cliOut(entryNameText(archive.entries[choice.chosen[step]].name));
                cliOutFlush();
            }
            seen.written = now.written;
        };
    }
    const int code = archive.extractEntries(o.outputDir, choice.chosen, steps.hooks(), o.run);
    if (interrupted())
        return exitstatus::kFailed; // the program ends with "interrupted"
    const ExtractReport &r = archive.extractReport;
    if (code != extract::kComplete) {
        meter.clear();
        reportFailures(archive, o, choice.chosen.size());
        return exitstatus::kFailed;
    }
    if (!call.quiet()) {
        cliOut(archive.extractMessage);
        if (r.skipped > 0)
            cliOut(QStringLiteral("kept %1 existing %2")
                       .arg(groupedText(r.skipped), r.skipped == 1 ? QStringLiteral("file") : QStringLiteral("files")));
    }
    meter.finish(QStringLiteral("%1 files, %2 extracted in %3 (stored as %4, %5)")
                     .arg(groupedText(r.written), sizeText(steps.totalBytes()), durationText(meter.elapsedSeconds()),
                          sizeText(stored), percentText(stored, steps.totalBytes())));
    if (!choice.unmatchedPatterns.isEmpty() || !choice.unmatchedNames.isEmpty())
        return exitstatus::kNothingChosen;
    return exitstatus::kSuccess;
}

} // namespace

const CliCommand kExtractCommand{
    "extract",
    "[OPTION...] ARCHIVE OUTDIR [PATTERN...]\n"
    "[OPTION...] -C OUTDIR ARCHIVE [PATTERN...]",
    "extract every entry, or those a pattern chooses, into a folder",
    "Writes every entry of ARCHIVE below the folder OUTDIR, made with the folders\n"
    "above it when it is missing; texture entries become DDS files with a rebuilt\n"
    "header. With PATTERNs or --files-from, only the entries a PATTERN matches or\n"
    "the list names, less those an --exclude PATTERN matches. Existing files are\n"
    "replaced unless --skip-existing or --keep-newer says otherwise.\n",
    {
        {"directory", 'C', "OUTDIR",
         "the output folder, given as an option; every operand after ARCHIVE is then a "
         "PATTERN"},
        {"exclude", 0, "PATTERN", "leave out the entries PATTERN matches (may be given more than once)", "a pattern"},
        {"files-from", 'T', "FILE",
         "also extract the entries FILE names, one a line, as list --names prints them (\"-\": standard "
         "input); whole names, not patterns"},
        cliopt::kNull,
        {"skip-existing", 'k', nullptr, "keep every file that exists already; it is counted, not replaced"},
        {"keep-newer", 0, nullptr, "keep an existing file when it was modified after the archive was"},
        {"keep-going", 0, nullptr,
         "extract every sound entry even when some fail; each failing entry is named, and the exit status is 1"},
        cliopt::kDecodeJobs,
        cliopt::kQuiet,
        cliopt::kVerbose,
    },
    "Patterns match whole entry names as list shows them, ignoring letter case:\n"
    "\"*\" is any run of characters, \"/\" included, \"?\" one character, \"[abc]\",\n"
    "\"[a-z]\" and \"[!abc]\" one character of (not of) a class; \"\\\" stands for \"/\".\n"
    "Quote them for the shell: extract a.ba2 out '*.dds' 'meshes/armor/*'.\n"
    "A PATTERN or a listed name that matches no entry is named on stderr, and the\n"
    "exit status is then 3 after the entries chosen are extracted.\n",
    runExtract,
};

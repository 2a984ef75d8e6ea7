// korvo-cli extract: the Extract All run, for every entry or for the
// entries chosen by patterns and name lists, into a folder it makes when it
// is missing. Results go to stdout ("Complete.", -v's names); every failure
// goes to stderr, each failing entry named with the reason; progress and
// the closing summary only to a terminal. With --to-stdout the chosen
// entries' bytes go to stdout instead, one after another, and -v's names
// to stderr.
#include "cli_archive.h"
#include "command.h"
#include "entrychoice.h"
#include "entrysizes.h"
#include "exitstatus.h"
#include "extractseveral.h"
#include "namelist.h"
#include "numbertext.h"
#include "output.h"
#include "outputfolder.h"
#include "progressmeter.h"
#include "stephooks.h"
#include "writtennames.h"

#include "format/entrynametext.h"
#include "format/extractresult.h"
#include "read/entrystream.h"
#include "system/interruption.h"
#include "system/standardstreams.h"

#include <QFileInfo>

namespace {

struct Options {
    QString archive;
    QStringList moreArchives; // archive files given after the first
    QString outputDir;
    QStringList patterns;
    bool toStdout = false; // -O: the bytes to standard output, no folder
    ExtractOptions run;
};

// What --to-stdout cannot go with: the options that say what becomes of
// files in the output folder.
int refuseWithStdout(const CliInvocation &call)
{
    for (const char *name : {"directory", "skip-existing", "keep-newer"}) {
        if (const ParsedArgs::Given *g = call.args.last(name))
            return call.usageError(QStringLiteral("%1 is for an output folder; %2 writes none")
                                       .arg(g->spelling, call.args.last("to-stdout")->spelling));
    }
    return 0;
}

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
    o.toStdout = call.args.has("to-stdout");
    if (call.args.has("force") && !o.toStdout)
        return call.usageError(QStringLiteral("--force is for --to-stdout"));
    if (o.toStdout) {
        if (const int status = refuseWithStdout(call))
            return status;
    }
    QStringList operands = call.args.operands;
    if (operands.isEmpty())
        return call.usageError(QStringLiteral("no archive given"));
    o.archive = operands.takeFirst();
    if (o.toStdout) {
        o.patterns = operands;
        return 0;
    }
    // Archive files that follow the first are archives too; the first
    // operand that is no existing *.ba2 file is the output folder (or,
    // after -C, the first pattern).
    while (!operands.isEmpty() && operands[0].endsWith(QLatin1String(".ba2"), Qt::CaseInsensitive) &&
           QFileInfo(operands[0]).isFile())
        o.moreArchives << operands.takeFirst();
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
    cliError(extractResultText(archive.extractResult));
    if (r.failures.empty() && !archive.extractResult.detail.isEmpty())
        cliError(archive.extractResult.detail);
    for (const ExtractFailure &f : r.failures)
        cliError(failureLine(archive, f));
    if (o.run.keepGoing && r.failures.size() > 1)
        cliError(QStringLiteral("%1 of %2 entries failed").arg(groupedText(r.failures.size()), groupedText(chosen)));
    if (r.notWritten > 0 && !r.failures.empty()) {
        // With --keep-going only a refusal of the whole run (names that
        // clash) stops it: the hint would offer what was given.
        const QString stopped = QStringLiteral("stopped after %1 of %2 entries")
                                    .arg(groupedText(r.written + r.skipped), groupedText(chosen));
        cliError(o.run.keepGoing ? stopped : stopped + QStringLiteral("; --keep-going extracts every undamaged one"));
    }
}

// The chosen entries' bytes on standard output, in archive order: what
// their files would hold. A failing entry is named with the reason; what it
// gave before the failure is out already. It ends the run unless
// --keep-going, as in a run into a folder.
int writeToStdout(Ba2Archive &archive, const Options &o, const EntryChoice &choice, const CliInvocation &call)
{
    ProgressMeter meter(isTerminal(StandardStream::Error) && !call.quiet(), QStringLiteral("files"));
    std::vector<uint64_t> bytes;
    bytes.reserve(choice.chosen.size());
    for (uint32_t index : choice.chosen)
        bytes.push_back(entrySizes(archive, index).extracted());
    StepHooks steps(meter, bytes);
    const ProgressHooks hooks = steps.hooks();
    hooks.range(0, int(choice.chosen.size()));
    Ba2ItemBuffers buffers(0); // grown to what the items need
    const ByteSink sink = [](const char *data, uint64_t n) {
        cliOutBytes(data, size_t(n));
        return !interrupted();
    };
    size_t failed = 0;
    for (size_t step = 0; step < choice.chosen.size(); ++step) {
        const uint32_t index = choice.chosen[step];
        hooks.value(int(step));
        const ExtractResult r = streamEntry(archive, index, buffers, sink);
        if (interrupted())
            return exitstatus::kFailed; // the program ends with "interrupted"
        const QString name = entryNameText(archive.entries[index].name);
        if (!r.complete()) {
            cliError(extractResultText(r.code, name));
            cliError(r.detail.isEmpty() ? name : name + QStringLiteral(": ") + r.detail);
            ++failed;
            if (!o.run.keepGoing) {
                cliError(QStringLiteral("stopped after %1 of %2 entries; --keep-going writes every undamaged one")
                             .arg(groupedText(step), groupedText(choice.chosen.size())));
                return exitstatus::kFailed;
            }
        } else if (call.verbose()) {
            cliErrText(name + QLatin1Char('\n'));
        }
    }
    hooks.value(int(choice.chosen.size()));
    cliOutFlush();
    if (failed > 0) {
        meter.clear();
        if (failed > 1)
            cliError(
                QStringLiteral("%1 of %2 entries failed").arg(groupedText(failed), groupedText(choice.chosen.size())));
        return exitstatus::kFailed;
    }
    meter.finish(QStringLiteral("%1 files, %2 written to standard output in %3")
                     .arg(groupedText(choice.chosen.size()), sizeText(steps.totalBytes()),
                          durationText(meter.elapsedSeconds())));
    if (!choice.unmatchedPatterns.isEmpty() || !choice.unmatchedNames.isEmpty())
        return exitstatus::kNothingChosen;
    return exitstatus::kSuccess;
}

// The chooser of the entries: the patterns, the exclusions and the names
// of --files-from. Returns 0 or the exit status, after a message.
int prepareChooser(const CliInvocation &call, const Options &o, EntryChooser &chooser)
{
    QList<QByteArray> listed;
    if (!readFilesFrom(call, listed))
        return exitstatus::kFailed;
    QStringList names;
    for (const QByteArray &b : listed)
        names << entryNameText(b.constData(), b.size());
    QString invalid;
    if (!chooser.prepare(o.patterns, call.args.values("exclude"), names, call.args.has("files-from"), &invalid)) {
        cliError(invalid);
        return exitstatus::kUsage;
    }
    return 0;
}

// Every pattern and name that matched nothing is named, also when nothing
// at all is chosen: most likely a mistyped one. An empty choice is said to
// be rather than reported as a complete run that wrote nothing. Returns 0
// or the exit status.
int reportChoice(const CliInvocation &call, const Options &o, const EntryChooser &chooser, const Ba2Archive &archive,
                 const EntryChoice &choice)
{
    for (const QString &p : choice.unmatchedPatterns)
        cliError(QStringLiteral("no entry matches '%1'").arg(p));
    for (const QString &n : choice.unmatchedNames)
        cliError(QStringLiteral("no entry is named '%1'").arg(n));
    if (choice.chosen.empty() && (chooser.chooses() || !call.args.values("exclude").isEmpty()) &&
        archive.fileCount > 0) {
        cliError(QStringLiteral("no entry of %1 matches the patterns; nothing extracted").arg(o.archive));
        return exitstatus::kNothingChosen;
    }
    return 0;
}

// Extracts the chosen entries below the output folder, with progress on a
// terminal and with -v each file's name as it is written. Returns the exit
// status.
int extractToFolder(const CliInvocation &call, const Options &o, Ba2Archive &archive, const EntryChoice &choice)
{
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
    if (call.verbose())
        nameEntriesAsWritten(steps, archive, choice.chosen);
    const ExtractCode code = archive.extractEntries(o.outputDir, choice.chosen, steps.hooks(), o.run);
    if (interrupted())
        return exitstatus::kFailed; // the program ends with "interrupted"
    const ExtractReport &r = archive.extractReport;
    if (code != ExtractCode::Complete) {
        meter.clear();
        reportFailures(archive, o, choice.chosen.size());
        return exitstatus::kFailed;
    }
    if (!call.quiet()) {
        cliOut(extractResultText(archive.extractResult));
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

int runExtract(const CliInvocation &call)
{
    Options o;
    if (const int status = takeOptions(call, o))
        return status;
    EntryChooser chooser;
    if (const int status = prepareChooser(call, o, chooser))
        return status;

    // Bytes meant for a file are not shown on a terminal unless asked for.
    if (o.toStdout && isTerminal(StandardStream::Output) && !call.args.has("force")) {
        cliError(QStringLiteral("standard output is a terminal; %1 writes the entries' bytes to it only with --force")
                     .arg(call.args.last("to-stdout")->spelling));
        return exitstatus::kUsage;
    }

    if (!o.toStdout && (!o.moreArchives.isEmpty() || QFileInfo(o.archive).isDir())) {
        return extractSeveral(call, SeveralExtraction{QStringList{o.archive} + o.moreArchives, o.outputDir, o.run},
                              chooser);
    }
    Ba2Archive archive;
    if (!openArchiveForCli(archive, o.archive))
        return exitstatus::kFailed;
    const EntryChoice choice = chooser.choose(archive);
    if (const int status = reportChoice(call, o, chooser, archive, choice))
        return status;
    if (o.toStdout)
        return writeToStdout(archive, o, choice, call);
    if (!makeOutputFolder(o.outputDir))
        return exitstatus::kFailed;
    return extractToFolder(call, o, archive, choice);
}

} // namespace

const CliCommand kExtractCommand{
    "extract",
    "[OPTION...] ARCHIVE... OUTDIR [PATTERN...]\n"
    "[OPTION...] -C OUTDIR ARCHIVE... [PATTERN...]\n"
    "[OPTION...] -O ARCHIVE [PATTERN...]",
    "extract every entry, or those a pattern chooses, into a folder",
    "Writes every entry of ARCHIVE below the folder OUTDIR, made with the folders\n"
    "above it when it is missing; texture entries become DDS files with a rebuilt\n"
    "header. With PATTERNs or --files-from, only the entries a PATTERN matches or\n"
    "the list names, less those an --exclude PATTERN matches. Existing files are\n"
    "replaced unless --skip-existing or --keep-newer says otherwise. With -O, the\n"
    "chosen entries' bytes go to standard output, one after another, instead.\n"
    "Several archives (the *.ba2 files after the first), or a folder of them, are\n"
    "extracted in load order: as given, a folder's in the order Fallout 4 loads\n"
    "them. An entry that several hold is written once, from the last of them (with\n"
    "--skip-existing the first), and named in the summary.\n",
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
         "extract every undamaged entry even when some fail; each failing entry is named, and the exit status is 1"},
        {"to-stdout", 'O', nullptr,
         "write the chosen entries' bytes (a texture's with its DDS header) to standard output, one after another, "
         "instead of files; there is no OUTDIR, and -v names go to stderr"},
        {"force", 'f', nullptr, "with -O, write to standard output even when it is a terminal"},
        cliopt::kDecodeJobs,
        cliopt::kQuiet,
        cliopt::kVerbose,
    },
    "Patterns match whole entry names as list shows them, ignoring letter case:\n"
    "\"*\" is any run of characters, \"/\" included, \"?\" one character, \"[abc]\",\n"
    "\"[a-z]\" and \"[!abc]\" one character of (not of) a class; \"\\\" stands for \"/\".\n"
    "A pattern that matches a folder matches everything below it, as in tar:\n"
    "\"meshes\" and \"meshes/\" are all of meshes/. Quote patterns for the shell:\n"
    "extract a.ba2 out '*.dds' 'meshes/armor/*'.\n"
    "A PATTERN or a listed name that matches no entry is named on stderr, and the\n"
    "exit status is then 3 after the entries chosen are extracted.\n",
    runExtract,
};

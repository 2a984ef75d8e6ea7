/*
 * Extracts several archives into one folder in fixed stages: expand the operands, open every
 * archive, collect what the chooser offers of each, settle one winner per name, then extract each
 * archive's winning entries. The sources, the offered lists and the winners' lists all share one
 * index, the load order, so nothing may be reordered or dropped between the stages. An archive
 * that fails ends the run or is only counted, depending on keepGoing, and the exit status is
 * worked out from that count and the unmatched patterns.
 */
#include "extractseveral.h"

#include "archiveoperands.h"
#include "cli_archive.h"
#include "command.h"
#include "entrysizes.h"
#include "entrywinners.h"
#include "exitstatus.h"
#include "numbertext.h"
#include "output.h"
#include "outputfolder.h"
#include "progressmeter.h"
#include "stephooks.h"
#include "writtennames.h"

#include "format/entrynametext.h"
#include "format/extractresult.h"
#include "read/ba2archive.h"
#include "system/interruption.h"
#include "system/standardstreams.h"

#include <QFileInfo>

#include <memory>
#include <vector>

namespace {

struct Source {
    QString path;
    // Owned here: the raw pointers that chooseInEach collects are good only as long as the sources
    // live.
    std::unique_ptr<Ba2Archive> archive;
    std::vector<uint32_t> chosen; // the entries it wins
};

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Every archive is read before anything is written: one that cannot be
// read would change which archive wins. Returns 0 or the exit status.
int readSources(const QStringList &paths, std::vector<Source> &sources)
{
    for (const QString &path : paths) {
        Source s;
        s.path = path;
        s.archive = std::make_unique<Ba2Archive>();
        if (!openArchiveForCli(*s.archive, path)) {
            cliError(QStringLiteral("nothing extracted"));
            // The sources read so far stay in the vector, but the caller returns on a status other
            // than 0 and uses none of them.
            return exitstatus::kFailed;
        }
        sources.push_back(std::move(s));
    }
    return 0;
}

// The patterns and names that no archive matches.
struct Unmatched {
    QStringList patterns;
    QStringList names;
    bool empty() const { return patterns.isEmpty() && names.isEmpty(); }
};

// What the chooser offers of each archive, into archives and offered, and
// which patterns and names none of them matches.
Unmatched chooseInEach(const EntryChooser &chooser, const std::vector<Source> &sources,
                       std::vector<const Ba2Archive *> &archives, std::vector<std::vector<uint32_t>> &offered)
{
    Unmatched unmatched;
    for (size_t s = 0; s < sources.size(); ++s) {
        const EntryChoice choice = chooser.choose(*sources[s].archive);
        archives.push_back(sources[s].archive.get());
        offered.push_back(choice.chosen);
        // The first archive gives the starting lists and each later one can only shorten them,
        // since a pattern counts as unmatched only if every archive misses it. If the first misses
        // a and b and the second misses only b, b is left.
        if (s == 0) {
            unmatched.patterns = choice.unmatchedPatterns;
            unmatched.names = choice.unmatchedNames;
            continue;
        }
        QStringList patterns, names;
        for (const QString &x : unmatched.patterns)
            if (choice.unmatchedPatterns.contains(x))
                patterns << x;
        for (const QString &x : unmatched.names)
            if (choice.unmatchedNames.contains(x))
                names << x;
        unmatched.patterns = patterns;
        unmatched.names = names;
    }
    return unmatched;
}

enum class SourceOutcome {
    Extracted,
    Failed, // named, and the run goes on (--keep-going)
    EndRun, // interrupted, or failed without --keep-going
};

// Extracts the entries one archive wins, adding its counts to total; a
// failure is named with its entries.
SourceOutcome extractSource(const CliInvocation &call, const SeveralExtraction &job, Source &s, ProgressMeter &meter,
                            ExtractReport &total)
{
    Ba2Archive &archive = *s.archive;
    std::vector<uint64_t> bytes;
    // One size for each chosen entry, in the same order as s.chosen; the two lists go to the steps
    // and the extraction side by side.
    for (uint32_t index : s.chosen)
        bytes.push_back(entrySizes(archive, index).extracted());
    StepHooks steps(meter, bytes);
    if (call.verbose())
        nameEntriesAsWritten(steps, archive, s.chosen);
    const ExtractCode code = archive.extractEntries(job.outputDir, s.chosen, steps.hooks(), job.run);
    // Tested before the result is looked at, so that an interrupted run is not also reported as a
    // failed archive.
    if (interrupted())
        return SourceOutcome::EndRun; // the program ends with "interrupted"
    const ExtractReport &r = archive.extractReport;
    // Added before the code is tested, so that what a failed archive did write still counts in the
    // summary.
    total.written += r.written;
    total.skipped += r.skipped;
    if (code == ExtractCode::Complete)
        return SourceOutcome::Extracted;
    meter.clear();
    cliError(QStringLiteral("%1: %2").arg(s.path, extractResultText(archive.extractResult)));
    // The detail for the whole archive is printed only when no entry is named as failed; otherwise
    // the loop below gives each entry's own detail, or its text when it has none.
    if (r.failures.empty() && !archive.extractResult.detail.isEmpty())
        cliError(archive.extractResult.detail);
    for (const ExtractFailure &f : r.failures)
        cliError(QStringLiteral("%1: %2").arg(entryNameText(archive.entries[f.index].name),
                                              f.detail.isEmpty() ? f.text : f.detail));
    if (!job.run.keepGoing) {
        cliError(QStringLiteral("stopped at %1; the archives after it were not extracted").arg(s.path));
        return SourceOutcome::EndRun;
    }
    return SourceOutcome::Failed;
}

// "Complete." when nothing failed, which archive's entry stands in the
// folder where several hold it, and the existing files kept.
void reportSeveral(const std::vector<Source> &sources, const EntryWinners &winners, bool firstWins, int failed,
                   const ExtractReport &total)
{
    if (failed == 0)
        cliOut(QStringLiteral("Complete."));
    for (const EntryWinners::Overlap &o : winners.overlaps) {
        QStringList others;
        for (int a : o.others)
            others << fileName(sources[size_t(a)].path);
        const QString won = fileName(sources[size_t(o.winner)].path);
        // With A, B and C holding x, this prints "kept: x from A, not from B, C" when the first
        // wins and "overwritten: x of A, B by C" when the last does. The names go into a single
        // arg call, so a "%1" inside a file name is not taken for a placeholder.
        cliOut(firstWins ? QStringLiteral("kept: %1 from %2, not from %3").arg(o.name, won, others.join(", "))
                         : QStringLiteral("overwritten: %1 of %2 by %3").arg(o.name, others.join(", "), won));
    }
    if (total.skipped > 0)
        cliOut(QStringLiteral("kept %1 existing %2")
                   .arg(groupedText(total.skipped), total.skipped == 1 ? QStringLiteral("file") : QStringLiteral("files")));
}

} // namespace

int extractSeveral(const CliInvocation &call, const SeveralExtraction &job, const EntryChooser &chooser)
{
    QStringList paths;
    if (!expandArchiveOperands(job.operands, FolderOrder::LoadOrder, paths))
        return exitstatus::kFailed;
    if (paths.isEmpty())
        return exitstatus::kFailed;
    std::vector<Source> sources;
    if (const int status = readSources(paths, sources))
        return status;

    // Which patterns and names no archive matches, and who wins each name.
    std::vector<const Ba2Archive *> archives;
    std::vector<std::vector<uint32_t>> offered;
    const Unmatched unmatched = chooseInEach(chooser, sources, archives, offered);
    // With Skip a file already in the folder stays, so the first archive to hold a name has to win
    // it; in the other modes the last one does.
    const bool firstWins = job.run.existing == ExtractOptions::Existing::Skip;
    const EntryWinners winners = chooseEntryWinners(archives, offered, firstWins);
    // These messages do not stop the run by themselves: entries that other patterns match are
    // still extracted, and the status at the end tells of the miss.
    for (const QString &p : unmatched.patterns)
        cliError(QStringLiteral("no entry matches '%1'").arg(p));
    for (const QString &n : unmatched.names)
        cliError(QStringLiteral("no entry is named '%1'").arg(n));
    // Having no names is an error only when the chooser or --exclude narrowed the choice. Archives
    // that simply offer no entries go on and end as a run of zero files.
    if (winners.names == 0 && (chooser.chooses() || !call.args.values("exclude").isEmpty())) {
        cliError(QStringLiteral("no entry of the %1 archives matches the patterns; nothing extracted")
                     .arg(sources.size()));
        return exitstatus::kNothingChosen;
    }
    // A source that wins nothing gets an empty list and still passes through extractSource.
    for (size_t s = 0; s < sources.size(); ++s)
        sources[s].chosen = winners.chosen[s];
    // Made only now, so that a run that cannot read an archive or chooses nothing leaves no new
    // folder behind.
    if (!makeOutputFolder(job.outputDir))
        return exitstatus::kFailed;

    ProgressMeter meter(isTerminal(StandardStream::Error) && !call.quiet(), QStringLiteral("files"));
    ExtractReport total;
    int failed = 0;
    for (Source &s : sources) {
        const SourceOutcome outcome = extractSource(call, job, s, meter, total);
        // Returns without a summary; extractSource has already named a failure, and an
        // interruption is announced when the program ends.
        if (outcome == SourceOutcome::EndRun)
            return exitstatus::kFailed;
        if (outcome == SourceOutcome::Failed)
            ++failed;
    }
    meter.clear();
    if (!call.quiet())
        reportSeveral(sources, winners, firstWins, failed, total);
    meter.finish(QStringLiteral("%1 files from %2 archives extracted in %3")
                     .arg(groupedText(total.written))
                     .arg(sources.size())
                     .arg(durationText(meter.elapsedSeconds())));
    // A failed archive outranks an unmatched pattern: with both, the status is kFailed.
    if (failed > 0)
        return exitstatus::kFailed;
    if (!unmatched.empty())
        return exitstatus::kNothingChosen;
    return exitstatus::kSuccess;
}

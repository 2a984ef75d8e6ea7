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
    std::unique_ptr<Ba2Archive> archive;
    std::vector<uint32_t> chosen; // the entries it wins
};

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

int extractSeveral(const CliInvocation &call, const SeveralExtraction &job, const EntryChooser &chooser)
{
    QStringList paths;
    if (!expandArchiveOperands(job.operands, FolderOrder::LoadOrder, paths))
        return exitstatus::kFailed;
    if (paths.isEmpty())
        return exitstatus::kFailed;
    // Every archive is read before anything is written: one that cannot be
    // read would change which archive wins.
    std::vector<Source> sources;
    for (const QString &path : paths) {
        Source s;
        s.path = path;
        s.archive = std::make_unique<Ba2Archive>();
        if (!openArchiveForCli(*s.archive, path)) {
            cliError(QStringLiteral("nothing extracted"));
            return exitstatus::kFailed;
        }
        sources.push_back(std::move(s));
    }

    // Which patterns and names no archive matches, and who wins each name.
    QStringList unmatchedPatterns;
    QStringList unmatchedNames;
    std::vector<const Ba2Archive *> archives;
    std::vector<std::vector<uint32_t>> offered;
    for (size_t s = 0; s < sources.size(); ++s) {
        const EntryChoice choice = chooser.choose(*sources[s].archive);
        archives.push_back(sources[s].archive.get());
        offered.push_back(choice.chosen);
        if (s == 0) {
            unmatchedPatterns = choice.unmatchedPatterns;
            unmatchedNames = choice.unmatchedNames;
            continue;
        }
        QStringList patterns, names;
        for (const QString &x : unmatchedPatterns)
            if (choice.unmatchedPatterns.contains(x))
                patterns << x;
        for (const QString &x : unmatchedNames)
            if (choice.unmatchedNames.contains(x))
                names << x;
        unmatchedPatterns = patterns;
        unmatchedNames = names;
    }
    const bool firstWins = job.run.existing == ExtractOptions::Existing::Skip;
    const EntryWinners winners = chooseEntryWinners(archives, offered, firstWins);
    for (const QString &p : unmatchedPatterns)
        cliError(QStringLiteral("no entry matches '%1'").arg(p));
    for (const QString &n : unmatchedNames)
        cliError(QStringLiteral("no entry is named '%1'").arg(n));
    if (winners.names == 0 && (chooser.chooses() || !call.args.values("exclude").isEmpty())) {
        cliError(QStringLiteral("no entry of the %1 archives matches the patterns; nothing extracted")
                     .arg(sources.size()));
        return exitstatus::kNothingChosen;
    }
    for (size_t s = 0; s < sources.size(); ++s)
        sources[s].chosen = winners.chosen[s];
    if (!makeOutputFolder(job.outputDir))
        return exitstatus::kFailed;

    ProgressMeter meter(isTerminal(StandardStream::Error) && !call.quiet(), QStringLiteral("files"));
    ExtractReport total;
    int failed = 0;
    for (Source &s : sources) {
        Ba2Archive &archive = *s.archive;
        std::vector<uint64_t> bytes;
        for (uint32_t index : s.chosen)
            bytes.push_back(entrySizes(archive, index).extracted());
        StepHooks steps(meter, bytes);
        ExtractReport seen;
        if (call.verbose()) {
            steps.stepDone = [&](size_t step) {
                const ExtractReport &now = archive.extractReport;
                if (now.written > seen.written) {
                    cliOut(entryNameText(archive.entries[s.chosen[step]].name));
                    cliOutFlush();
                }
                seen.written = now.written;
            };
        }
        const int code = archive.extractEntries(job.outputDir, s.chosen, steps.hooks(), job.run);
        if (interrupted())
            return exitstatus::kFailed; // the program ends with "interrupted"
        const ExtractReport &r = archive.extractReport;
        total.written += r.written;
        total.skipped += r.skipped;
        if (code != extract::kComplete) {
            meter.clear();
            ++failed;
            cliError(QStringLiteral("%1: %2").arg(s.path, archive.extractMessage));
            if (r.failures.empty() && !archive.extractDetail.isEmpty())
                cliError(archive.extractDetail);
            for (const ExtractFailure &f : r.failures)
                cliError(QStringLiteral("%1: %2").arg(entryNameText(archive.entries[f.index].name),
                                                      f.detail.isEmpty() ? f.text : f.detail));
            if (!job.run.keepGoing) {
                cliError(QStringLiteral("stopped at %1; the archives after it were not extracted").arg(s.path));
                return exitstatus::kFailed;
            }
        }
    }
    meter.clear();
    if (!call.quiet()) {
        if (failed == 0)
            cliOut(QStringLiteral("Complete."));
        // Which archive's entry stands in the folder where several hold it.
        for (const EntryWinners::Overlap &o : winners.overlaps) {
            QStringList others;
            for (int a : o.others)
                others << fileName(sources[size_t(a)].path);
            const QString won = fileName(sources[size_t(o.winner)].path);
            cliOut(firstWins ? QStringLiteral("kept: %1 from %2, not from %3").arg(o.name, won, others.join(", "))
                             : QStringLiteral("overwritten: %1 of %2 by %3").arg(o.name, others.join(", "), won));
        }
        if (total.skipped > 0)
            cliOut(QStringLiteral("kept %1 existing %2")
                       .arg(groupedText(total.skipped),
                            total.skipped == 1 ? QStringLiteral("file") : QStringLiteral("files")));
    }
    meter.finish(QStringLiteral("%1 files from %2 archives extracted in %3")
                     .arg(groupedText(total.written))
                     .arg(sources.size())
                     .arg(durationText(meter.elapsedSeconds())));
    if (failed > 0)
        return exitstatus::kFailed;
    if (!unmatchedPatterns.isEmpty() || !unmatchedNames.isEmpty())
        return exitstatus::kNothingChosen;
    return exitstatus::kSuccess;
}

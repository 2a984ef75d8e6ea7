// korvo-cli verify: decodes every item in memory and names each damaged
// entry and why.
#include "archiveoperands.h"
#include "cli_archive.h"
#include "command.h"
#include "entrysizes.h"
#include "exitstatus.h"
#include "numbertext.h"
#include "output.h"
#include "progressmeter.h"
#include "stephooks.h"

#include "read/verify.h"
#include "system/interruption.h"
#include "system/standardstreams.h"

namespace {

// Verification writes nothing and cannot be cancelled halfway, so a signal
// that asks the program to stop ends it at the next entry.
void endWhenInterrupted()
{
    // The message must go out first, since endByInterruption is not expected to come back. Without
    // a pending signal the call does nothing, so it can be made at every step.
    if (interrupted()) {
        cliError(QStringLiteral("interrupted"));
        endByInterruption();
    }
}

// Several archives, or the archives of folders: each verified in turn,
// every line of its verdict after its path ("a.ba2: damaged: 2: a.nif:
// ...", "a.ba2: undamaged: ..."). The status is 1 when any archive is damaged
// or cannot be read.
int verifySeveral(const CliInvocation &call, int jobs)
{
    QStringList paths;
    if (!expandArchiveOperands(call.args.operands, FolderOrder::ByName, paths))
        return exitstatus::kFailed;
    // Operands that expand to no archive at all leave nothing verified, which must not pass for
    // success.
    int status = paths.isEmpty() ? exitstatus::kFailed : exitstatus::kSuccess;
    int damaged = 0;
    for (const QString &path : paths) {
        // A fresh object for each path, so nothing read from one archive carries over to the next.
        Ba2Archive archive;
        if (!openArchiveForCli(archive, path)) {
            status = exitstatus::kFailed;
            continue;
        }
        // Runs with empty hooks, so no meter is shown. The signal is looked at before the verdict
        // is printed: an interrupted run says nothing about this archive.
        const VerifyReport report = verifyArchive(archive, ProgressHooks(), jobs);
        endWhenInterrupted();
        const QString prefix = path + QStringLiteral(": ");
        // index counts from 0, the printed number from 1. Name and reason go into one arg() call,
        // which fills both places at once; in separate calls a "%3" inside an entry name would be
        // taken for a place to fill. The path is joined with + for the same reason.
        for (const DamagedEntry &issue : report.issues)
            cliOut(prefix +
                   QStringLiteral("damaged: %1: %2: %3").arg(issue.index + 1).arg(issue.name, issue.reason));
        // Comes before intact(), because a check that broke off gives no verdict. Such an archive
        // makes the status failed but is not counted as damaged.
        if (report.failureCode != ExtractCode::Complete) {
            cliError(prefix + report.failure + QLatin1Char(' ') + report.failureDetail);
            status = exitstatus::kFailed;
        } else if (!report.intact()) {
            cliOut(prefix +
                   QStringLiteral("damaged: %1 of %2 entries").arg(report.issues.size()).arg(archive.fileCount));
            status = exitstatus::kFailed;
            ++damaged;
        } else if (!call.quiet()) {
            cliOut(prefix + QStringLiteral("undamaged: %1 %2, %3 items decoded")
                                .arg(archive.fileCount)
                                .arg(archive.fileCount == 1 ? QStringLiteral("entry") : QStringLiteral("entries"))
                                .arg(report.itemsChecked));
        }
    }
    // The total includes archives that could not be opened or checked: of three, one damaged and
    // one unreadable give "damaged: 1 of 3 archives". Printed even with --quiet.
    if (damaged > 0)
        cliOut(QStringLiteral("damaged: %1 of %2 archives").arg(damaged).arg(paths.size()));
    return status;
}

int runVerify(const CliInvocation &call)
{
    int jobs = 0;
    if (!call.intValue("jobs", 1, 1024, jobs))
        return exitstatus::kUsage;
    // Has to come before oneOperand, which would refuse a second operand as a usage error.
    if (severalArchives(call.args.operands))
        return verifySeveral(call, jobs);
    if (const int status = call.oneOperand(QStringLiteral("archive")))
        return status;
    Ba2Archive archive;
    if (!openArchiveForCli(archive, call.args.operands[0]))
        return exitstatus::kFailed;

    ProgressMeter meter(isTerminal(StandardStream::Error) && !call.quiet(), QStringLiteral("entries"));
    // One unpacked size per entry, at the entry's index, lets StepHooks reckon progress in bytes
    // rather than entries. The packed sizes are only summed, for the closing line.
    std::vector<uint64_t> bytes(archive.fileCount);
    uint64_t stored = 0;
    for (uint32_t i = 0; i < archive.fileCount; ++i) {
        const EntrySizes sizes = entrySizes(archive, i);
        bytes[i] = sizes.unpacked;
        stored += sizes.packed;
    }
    StepHooks steps(meter, bytes);
    ProgressHooks hooks = steps.hooks();
    // The original callback is copied out before it is replaced. If the new one called
    // hooks.setValue instead, it would call itself without end.
    const auto value = hooks.setValue;
    hooks.setValue = [value](int v) {
        endWhenInterrupted();
        value(v);
    };
    const VerifyReport report = verifyArchive(archive, hooks, jobs);
    // Catches a signal that came after the last progress step, before any verdict is printed.
    endWhenInterrupted();
    // Takes the meter off the terminal first, so that the lines below do not run into it.
    meter.clear();
    for (const DamagedEntry &issue : report.issues)
        cliOut(QStringLiteral("damaged: %1: %2: %3").arg(issue.index + 1).arg(issue.name, issue.reason));
    if (report.failureCode != ExtractCode::Complete) {
        // The check could not go on (no memory): no verdict on the archive.
        cliError(report.failure + QLatin1Char(' ') + report.failureDetail);
        return exitstatus::kFailed;
    }
    if (!report.intact()) {
        cliOut(QStringLiteral("damaged: %1 of %2 entries").arg(report.issues.size()).arg(archive.fileCount));
        return exitstatus::kFailed;
    }
    if (!call.quiet())
        cliOut(QStringLiteral("undamaged: %1 %2, %3 items decoded")
                   .arg(archive.fileCount)
                   .arg(archive.fileCount == 1 ? QStringLiteral("entry") : QStringLiteral("entries"))
                   .arg(report.itemsChecked));
    // Standard output is flushed so that the verdict appears before the meter's closing line,
    // which goes by another stream.
    cliOutFlush();
    meter.finish(QStringLiteral("%1 entries, %2 decoded in %3 (stored as %4, %5)")
                     .arg(groupedText(archive.fileCount), sizeText(steps.totalBytes()),
                          durationText(meter.elapsedSeconds()), sizeText(stored),
                          percentText(stored, steps.totalBytes())));
    return exitstatus::kSuccess;
}

} // namespace

// Spells out its own quiet option instead of cliopt::kQuiet, because damaged entries are still
// printed here and the shared help text would be wrong.
const CliCommand kVerifyCommand{
    "verify",
    "[OPTION...] ARCHIVE...",
    "decode every item in memory and name each damaged entry",
    "Reads and decodes every item of ARCHIVE in memory, writing nothing, and checks\n"
    "every entry for what extraction would refuse. Each damaged entry is named on\n"
    "standard output with its number and the reason (\"damaged: 2: a.nif: ...\").\n"
    "Several archives, or a folder (its *.ba2 files by name), are verified in turn,\n"
    "each line of a verdict after the archive's path (\"a.ba2: undamaged: ...\").\n",
    {
        cliopt::kDecodeJobs,
        {"quiet", 'q', nullptr, "print nothing for an undamaged archive; damaged entries are still named"},
    },
    "",
    runVerify,
};

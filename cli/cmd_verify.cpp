// korvo-cli verify: decodes every item in memory and names each damaged
// entry and why.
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
    if (interrupted()) {
        cliError(QStringLiteral("interrupted"));
        endByInterruption();
    }
}

int runVerify(const CliInvocation &call)
{
    int jobs = 0;
    if (!call.intValue("jobs", 1, 1024, jobs))
        return exitstatus::kUsage;
    if (const int status = call.oneOperand(QStringLiteral("archive")))
        return status;
    Ba2Archive archive;
    if (!openArchiveForCli(archive, call.args.operands[0]))
        return exitstatus::kFailed;

    ProgressMeter meter(isTerminal(StandardStream::Error) && !call.quiet(), QStringLiteral("entries"));
    std::vector<uint64_t> bytes(archive.fileCount);
    uint64_t stored = 0;
    for (uint32_t i = 0; i < archive.fileCount; ++i) {
        const EntrySizes sizes = entrySizes(archive, i);
        bytes[i] = sizes.unpacked;
        stored += sizes.packed;
    }
    StepHooks steps(meter, bytes);
    ProgressHooks hooks = steps.hooks();
    const auto value = hooks.setValue;
    hooks.setValue = [value](int v) {
        endWhenInterrupted();
        value(v);
    };
    const VerifyReport report = verifyArchive(archive, hooks, jobs);
    endWhenInterrupted();
    meter.clear();
    for (const VerifyIssue &issue : report.issues)
        cliOut(QStringLiteral("damaged: %1: %2: %3").arg(issue.index + 1).arg(issue.name, issue.reason));
    if (report.failureCode != 1) {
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
    cliOutFlush();
    meter.finish(QStringLiteral("%1 entries, %2 decoded in %3 (stored as %4, %5)")
                     .arg(groupedText(archive.fileCount), sizeText(steps.totalBytes()),
                          durationText(meter.elapsedSeconds()), sizeText(stored),
                          percentText(stored, steps.totalBytes())));
    return exitstatus::kSuccess;
}

} // namespace

const CliCommand kVerifyCommand{
    "verify",
    "[OPTION...] ARCHIVE",
    "decode every item in memory and name each damaged entry",
    "Reads and decodes every item of ARCHIVE in memory, writing nothing, and checks\n"
    "every entry for what extraction would refuse. Each damaged entry is named on\n"
    "standard output with its number and the reason (\"damaged: 2: a.nif: ...\").\n",
    {
        cliopt::kDecodeJobs,
        {"quiet", 'q', nullptr, "print nothing for an undamaged archive; damaged entries are still named"},
    },
    "",
    runVerify,
};

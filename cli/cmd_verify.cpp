// korvo-cli verify: decodes every item in memory and names each damaged
// entry and why.
#include "cli_archive.h"
#include "command.h"
#include "exitstatus.h"
#include "output.h"
#include "read/verify.h"

namespace {

int runVerify(const CliInvocation &call)
{
    int jobs = 0;
    if (!call.intValue("jobs", 1, 1024, jobs))
        return exitstatus::kUsage;
    if (call.args.operands.size() != 1)
        return call.usageError(call.args.operands.isEmpty() ? QStringLiteral("no archive given")
                                                            : QStringLiteral("one archive at a time"));
    Ba2Archive archive;
    if (!openArchiveForCli(archive, call.args.operands[0]))
        return exitstatus::kFailed;
    const VerifyReport report = verifyArchive(archive, ProgressHooks(), jobs);
    for (const VerifyIssue &issue : report.issues)
        cliOut(QStringLiteral("damaged: %1: %2: %3").arg(issue.index + 1).arg(issue.name, issue.reason));
    if (report.sound()) {
        if (!call.quiet())
            cliOut(QStringLiteral("sound: %1 %2, %3 items decoded")
                       .arg(archive.fileCount)
                       .arg(archive.fileCount == 1 ? QStringLiteral("entry") : QStringLiteral("entries"))
                       .arg(report.itemsChecked));
        return exitstatus::kSuccess;
    }
    cliOut(QStringLiteral("damaged: %1 of %2 entries").arg(report.issues.size()).arg(archive.fileCount));
    return exitstatus::kFailed;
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
        {"quiet", 'q', nullptr, "print nothing for a sound archive; damaged entries are still named"},
    },
    "",
    runVerify,
};

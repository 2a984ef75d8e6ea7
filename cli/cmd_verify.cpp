// korvo-cli verify [--jobs N] ARCHIVE: decodes every item in memory and
// names each damaged entry and why. --jobs: the threads that decode (one
// per core when not given); the report is the same for any number.
#include "cli_archive.h"
#include "commands.h"
#include "read/verify.h"

int runVerify(const QStringList &args)
{
    QStringList positional;
    int jobs = 0;
    for (int i = 0; i < args.size(); ++i) {
        int status = 0;
        if (takeJobsOption(args, i, jobs, status)) {
            if (status)
                return status;
        } else {
            positional << args[i];
        }
    }
    if (positional.size() != 1) {
        cliError(QStringLiteral("usage: korvo-cli verify [--jobs N] ARCHIVE"));
        return 2;
    }
    Ba2Archive archive;
    if (!openArchiveForCli(archive, positional[0]))
        return 1;
    const VerifyReport report = verifyArchive(archive, ProgressHooks(), jobs);
    for (const VerifyIssue &issue : report.issues)
        cliOut(QStringLiteral("damaged: %1: %2: %3").arg(issue.index + 1).arg(issue.name, issue.reason));
    if (report.sound()) {
        cliOut(QStringLiteral("sound: %1 %2, %3 items decoded")
                   .arg(archive.fileCount)
                   .arg(archive.fileCount == 1 ? QStringLiteral("entry") : QStringLiteral("entries"))
                   .arg(report.itemsChecked));
        return 0;
    }
    cliOut(QStringLiteral("damaged: %1 of %2 entries").arg(report.issues.size()).arg(archive.fileCount));
    return 1;
}

// korvo-cli verify ARCHIVE: decodes every item in memory and names each
// damaged entry and why.
#include "cli_archive.h"
#include "commands.h"
#include "verify.h"

int runVerify(const QStringList &args)
{
    if (args.size() != 1) {
        cliError(QStringLiteral("usage: korvo-cli verify ARCHIVE"));
        return 2;
    }
    Ba2Archive archive;
    if (!openArchiveForCli(archive, args[0]))
        return 1;
    const VerifyReport report = verifyArchive(archive);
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

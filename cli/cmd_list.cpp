// korvo-cli list ARCHIVE: the summary lines and the numbered entry names.
#include "cli_archive.h"
#include "commands.h"
#include "summary.h"

int runList(const QStringList &args)
{
    if (args.size() != 1) {
        cliError(QStringLiteral("usage: korvo-cli list ARCHIVE"));
        return 2;
    }
    Ba2Archive archive;
    if (!openArchiveForCli(archive, args[0]))
        return 1;
    cliOut(summaryLine1(archive));
    cliOut(summaryLine2(archive));
    cliOut(summaryLine3(archive));
    for (uint32_t i = 0; i < archive.fileCount; ++i)
        cliOut(entryListLine(i + 1, archive.entries[i].name));
    return 0;
}

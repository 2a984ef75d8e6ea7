// korvo-cli: the Korvo engine for scripts and headless machines.
#include "commands.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

const char kUsage[] = "Usage: korvo-cli COMMAND ARGS...\n"
                      "\n"
                      "  list ARCHIVE             print the archive summary and its entry names\n"
                      "  extract ARCHIVE OUTDIR   extract every entry into OUTDIR (an existing folder)\n"
                      "  verify ARCHIVE           decode every item in memory and report damaged entries\n"
                      "  create -o ARCHIVE [--format general|texture] [--version 1|2|3]\n"
                      "         [--zlib 0-9] [--lz4 0|1|2] PATH...\n"
                      "                           write a new archive from folders and files\n"
                      "  --help                   show this text\n"
                      "\n"
                      "Exit status:\n"
                      "  0  the command fully succeeded (verify: every entry is sound)\n"
                      "  1  it failed: the archive cannot be read, the extraction or the new archive\n"
                      "     did not complete, verify found damaged entries, or files were refused\n"
                      "  2  the command line is wrong (unknown command, missing or extra arguments)\n"
                      "A failure is explained on stderr; an archive that cannot be read ends with the\n"
                      "reason's short code in brackets, e.g. [bad-magic] or [entry-table-truncated].\n";

} // namespace

void cliError(const QString &message)
{
    QTextStream(stderr) << "korvo-cli: " << message << '\n';
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.isEmpty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QString command = args.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == QLatin1String("list"))
        return runList(args);
    if (command == QLatin1String("extract"))
        return runExtract(args);
    if (command == QLatin1String("verify"))
        return runVerify(args);
    if (command == QLatin1String("create"))
        return runCreate(args);
    cliError(QStringLiteral("unknown command '%1' (try --help)").arg(command));
    return 2;
}

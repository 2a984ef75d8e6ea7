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
                      "         [--zlib 0-9] [--lz4 0|1|2] [--jobs N] PATH...\n"
                      "                           write a new archive from folders and files\n"
                      "                           (--jobs: threads that compress; one per core\n"
                      "                           by default, 1 for a single thread)\n"
                      "  --help                   show this text\n"
                      "\n"
                      "Exit status is 0 only when the command fully succeeded.\n";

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

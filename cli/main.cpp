// korvo-cli: the Korvo engine for scripts and headless machines.
#include "commands.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

const char kUsage[] = "Usage: korvo-cli COMMAND ARGS...\n"
                      "\n"
                      "  list [--long | --json] ARCHIVE\n"
                      "                           print the archive summary and its entry names; --long adds\n"
                      "                           each entry's sizes (unpacked, and as stored) and a texture's\n"
                      "                           format, width x height, mips and chunks; --json prints the\n"
                      "                           summary and every entry as one JSON document\n"
                      "  extract [--jobs N] ARCHIVE OUTDIR [PATTERN...] [--exclude PATTERN]...\n"
                      "                           extract into OUTDIR (an existing folder) every entry, or\n"
                      "                           those whose name matches a PATTERN and no --exclude PATTERN\n"
                      "  verify [--jobs N] ARCHIVE\n"
                      "                           decode every item in memory and report damaged entries\n"
                      "                           (--jobs: threads that decode; one per core by default,\n"
                      "                           1 for a single thread)\n"
                      "  create -o ARCHIVE [--format general|texture] [--version 1|2|3]\n"
                      "         [--zlib 0-9] [--lz4 0|1|2] [--jobs N] PATH...\n"
                      "                           write a new archive from folders and files\n"
                      "                           (--jobs: threads that compress; one per core\n"
                      "                           by default, 1 for a single thread)\n"
                      "  --help                   show this text\n"
                      "\n"
                      "Patterns match whole entry names as list shows them, ignoring letter case:\n"
                      "\"*\" is any run of characters, \"/\" included, \"?\" one character, \"[abc]\",\n"
                      "\"[a-z]\" and \"[!abc]\" one character of (not of) a class; \"\\\" stands for \"/\".\n"
                      "Quote them for the shell: extract a.ba2 out '*.dds' 'meshes/armor/*'.\n"
                      "\n"
                      "Exit status:\n"
                      "  0  the command fully succeeded (verify: every entry is sound)\n"
                      "  1  it failed: the archive cannot be read, the extraction or the new archive\n"
                      "     did not complete, verify found damaged entries, or files were refused\n"
                      "  2  the command line is wrong (unknown command or option, missing or extra\n"
                      "     arguments, an invalid pattern)\n"
                      "  3  extract: the patterns choose no entry of the archive; nothing was written\n"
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
        return exitstatus::kUsage;
    }
    const QString command = args.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        std::fputs(kUsage, stdout);
        return exitstatus::kSuccess;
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
    return exitstatus::kUsage;
}

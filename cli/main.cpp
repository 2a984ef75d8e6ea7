// korvo-cli: the Korvo engine for scripts and headless machines.
#include "command.h"
#include "exitstatus.h"
#include "output.h"
#include "usage.h"

#include "system/interruption.h"
#include "system/standardstreams.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// Qt's own warnings ("QFile::at: Cannot set file position") are for
// developers: every failure the user should know of has its own message.
// A fatal one still ends the program, with its text.
void quietQtMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Qt aborts the program itself once the handler returns, so printing the text is all there is
    // to do here.
    if (type == QtFatalMsg)
        std::fprintf(stderr, "korvo-cli: %s\n", message.toLocal8Bit().constData());
}

// Parses args against the command's own options and runs it only when the parse neither failed nor
// met a help switch. The result is the exit status.
int runCommand(const CliCommand &command, const QStringList &args)
{
    ParsedArgs parsed;
    const ParseResult result = parseCommandLine(args, command.options, parsed);
    if (result.outcome == ParseOutcome::Help) {
        cliOutText(commandHelp(command));
        return exitstatus::kSuccess;
    }
    if (result.outcome == ParseOutcome::Error) {
        cliError(result.error);
        return exitstatus::kUsage;
    }
    // The parsed options point into command.options, so command must outlive the invocation.
    return command.run(CliInvocation(command, std::move(parsed)));
}

// korvo-cli help [COMMAND]
int runHelp(const QStringList &args)
{
    if (args.isEmpty()) {
        cliOutText(generalHelp());
        return exitstatus::kSuccess;
    }
    // Anything but exactly one name leaves command null, and the count then picks the message.
    const CliCommand *command = args.size() == 1 ? findCliCommand(args[0]) : nullptr;
    if (!command) {
        cliError(args.size() == 1 ? QStringLiteral("unknown command '%1' (try --help)").arg(args[0])
                                  : QStringLiteral("help takes one command"));
        return exitstatus::kUsage;
    }
    cliOutText(commandHelp(*command));
    return exitstatus::kSuccess;
}

int run(QStringList args)
{
    // A bare call is a usage error, so the help goes to standard error and standard output stays
    // empty for a script that reads it.
    if (args.isEmpty()) {
        cliErrText(generalHelp());
        return exitstatus::kUsage;
    }
    // The command must come first: only the arguments after it reach its parser.
    const QString first = args.takeFirst();
    // Arguments after --help are dropped here, while "help" hands them to runHelp.
    if (first == QLatin1String("--help") || first == QLatin1String("-h"))
        return runHelp({});
    if (first == QLatin1String("help"))
        return runHelp(args);
    if (first == QLatin1String("--version") || first == QLatin1String("-V")) {
        cliOutText(versionText());
        return exitstatus::kSuccess;
    }
    if (const CliCommand *command = findCliCommand(first))
        return runCommand(*command, args);
    if (first.startsWith(QLatin1Char('-')))
        cliError(QStringLiteral("unknown option %1 (try --help)").arg(first));
    else
        cliError(QStringLiteral("unknown command '%1' (try --help)").arg(first));
    return exitstatus::kUsage;
}

} // namespace

int main(int argc, char **argv)
{
    useBinaryStandardStreams();
    catchInterruptions();
    qInstallMessageHandler(quietQtMessages);
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    const int status = finishOutput(run(args));
    if (interrupted()) {
        // The run has stopped cleanly: what it wrote is whole, its
        // temporary files are gone.
        cliError(QStringLiteral("interrupted"));
        endByInterruption();
    }
    return status;
}

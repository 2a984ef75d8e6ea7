// The subcommands of korvo-cli. Each takes the arguments after its own name
// and returns the process exit status.
#pragma once

#include <QStringList>

// The exit statuses of korvo-cli, as its --help explains them.
namespace exitstatus {
constexpr int kSuccess = 0; // the command fully succeeded
constexpr int kFailed = 1; // the archive cannot be read, the run did not complete, ...
constexpr int kUsage = 2; // the command line is wrong
constexpr int kNothingChosen = 3; // extract: the patterns choose no entry; nothing was written
} // namespace exitstatus

int runList(const QStringList &args);
int runExtract(const QStringList &args);
int runVerify(const QStringList &args);
int runCreate(const QStringList &args);

// Writes "korvo-cli: MESSAGE" on stderr.
void cliError(const QString &message);

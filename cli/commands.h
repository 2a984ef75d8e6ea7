// The subcommands of korvo-cli. Each takes the arguments after its own name
// and returns the process exit status.
#pragma once

#include <QStringList>

int runList(const QStringList &args);
int runExtract(const QStringList &args);
int runVerify(const QStringList &args);
int runCreate(const QStringList &args);

// Writes "korvo-cli: MESSAGE" on stderr.
void cliError(const QString &message);

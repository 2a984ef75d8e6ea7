// The help texts of korvo-cli, made from the command table so that they
// always list the options the parser takes.
#pragma once

#include <QString>

struct CliCommand;

// korvo-cli --help: the commands, how to get their help, the exit statuses
// and the version.
QString generalHelp();
// korvo-cli NAME --help: the usage lines, what the command does, every
// option with its explanation, and the command's notes.
QString commandHelp(const CliCommand &command);
// korvo-cli --version.
QString versionText();

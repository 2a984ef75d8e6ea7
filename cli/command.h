// A korvo-cli command: its name, its usage texts, its options and the
// function that runs it. Every command lives in a cmd_*.cpp file of its own
// that defines one CliCommand; commandtable.cpp lists them in the order the
// general help shows them. Adding a command is a new file, its line in the
// table and its declaration below.
#pragma once

#include "options.h"

#include <QString>

#include <vector>

struct CliCommand;

// One run of a command: what was given, with checks of option values that
// explain themselves on stderr.
class CliInvocation {
public:
    CliInvocation(const CliCommand &command, ParsedArgs args) : command(command), args(std::move(args)) {}

    const CliCommand &command;
    const ParsedArgs args;

    bool quiet() const { return args.has("quiet"); }
    bool verbose() const { return args.has("verbose"); }

    // "korvo-cli: WHY; usage: korvo-cli NAME SYNOPSIS" on stderr; returns the
    // usage error's exit status.
    int usageError(const QString &why) const;
    // 0 when exactly one operand was given; otherwise the usage error "no
    // WHAT given" or "one WHAT at a time", and its exit status.
    int oneOperand(const QString &what) const;
    // The option's last value as a whole number in lo..hi, into out (left
    // as it is when the option was not given). False after "invalid value
    // 'V' for --name" on stderr.
    bool intValue(const char *longName, int lo, int hi, int &out) const;
    // The position in choices of the option's last value, into out (left as
    // it is when the option was not given); false as intValue.
    bool choiceValue(const char *longName, const QStringList &choices, int &out) const;
    // "invalid value 'V' for --name" on stderr.
    void invalidValue(const ParsedArgs::Given &given) const;
};

struct CliCommand {
    const char *name;
    // What follows "korvo-cli NAME" in a usage line; '\n' separates forms.
    const char *synopsis;
    // One line for the list of commands in korvo-cli --help.
    const char *summary;
    // NAME --help: what the command does, under the usage lines.
    const char *description;
    std::vector<CliOption> options; // --help and -h are added to every command
    // NAME --help: what follows the options (naming rules, patterns); "" for none.
    const char *notes;
    int (*run)(const CliInvocation &call);
};

// The commands, in the order korvo-cli --help lists them.
const std::vector<const CliCommand *> &cliCommands();
// The command of that name, or null.
const CliCommand *findCliCommand(const QString &name);

// Options more than one command takes, spelt and explained alike.
namespace cliopt {
extern const CliOption kQuiet;
extern const CliOption kVerbose;
extern const CliOption kDecodeJobs; // the threads that decode
extern const CliOption kNull; // how the names of --files-from end
} // namespace cliopt

extern const CliCommand kListCommand;
extern const CliCommand kExtractCommand;
extern const CliCommand kVerifyCommand;
extern const CliCommand kCreateCommand;
extern const CliCommand kPackCommand;
extern const CliCommand kConvertCommand;
extern const CliCommand kCheckCommand;
extern const CliCommand kFindCommand;
extern const CliCommand kDiffCommand;
extern const CliCommand kDataCommand;
extern const CliCommand kMergeCommand;
extern const CliCommand kUnpackSmallCommand;

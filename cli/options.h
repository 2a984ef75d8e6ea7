// The options of a korvo-cli command, and the one parser that reads every
// command's arguments the way GNU getopt_long does:
//   --name VALUE, --name=VALUE   a long option with a value
//   -n VALUE, -nVALUE            a short option with a value
//   -qv                          short switches together
//   --                           ends the options: every later argument is
//                                an operand, even one that begins with "-"
//   -                            an operand (standard input or output)
// Options and operands may come in any order. An argument that begins with
// "-" and names no option of the command is an error, never an operand.
// --help and -h are every command's: they end the parse at once.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

struct CliOption {
    const char *longName = nullptr; // "output": without the dashes; every option has one
    char shortName = 0; // 'o'; 0 when there is no short form
    const char *valueName = nullptr; // "ARCHIVE" when the option takes a value; null for a switch
    const char *help = ""; // what it does, for --help (wrapped to fit); '\n' starts another line
    const char *missingValue = "a value"; // completes "option --x needs ..."
    // A former long name, still accepted for scripts that use it and taken
    // as longName (messages name it as typed); --help shows longName only.
    const char *formerName = nullptr;
};

// The options given, in order, and the operands.
class ParsedArgs {
public:
    struct Given {
        const CliOption *option = nullptr;
        QString spelling; // as typed, without its value: "--jobs", "-j"
        QString value; // empty for a switch
    };

    std::vector<Given> given;
    QStringList operands;

    bool has(const char *longName) const { return last(longName) != nullptr; }
    // The last time the option was given (a later one overrides an earlier
    // one), or null.
    const Given *last(const char *longName) const;
    // Every value of an option that may be given more than once, in order.
    QStringList values(const char *longName) const;
};

enum class ParseOutcome {
    Parsed,
    Help, // --help or -h: print the command's usage and succeed
    Error, // the message says what is wrong
};

struct ParseResult {
    ParseOutcome outcome = ParseOutcome::Parsed;
    QString error; // "unknown option --wide (try --help)", "option --jobs needs a value", ...
};

ParseResult parseCommandLine(const QStringList &args, const std::vector<CliOption> &options, ParsedArgs &out);

// The switch every command takes: --help, -h.
const CliOption &helpOption();

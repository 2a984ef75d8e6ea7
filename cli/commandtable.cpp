/*
 * Keeps the one list of commands, finds a command in it by name, and defines the options that
 * several commands share. The lookup walks the same list that callers get, so a command missing
 * from it cannot be found by name either.
 */
#include "command.h"

const std::vector<const CliCommand *> &cliCommands()
{
    // Built on the first call and kept. It stores only addresses, so it does not depend on the
    // commands in other source files being initialized first.
    static const std::vector<const CliCommand *> table{
        &kListCommand, // cmd_list.cpp
        &kExtractCommand, // cmd_extract.cpp
        &kVerifyCommand, // cmd_verify.cpp
        &kCreateCommand, // cmd_create.cpp
        &kPackCommand, // cmd_pack.cpp
        &kConvertCommand, // cmd_convert.cpp
        &kCheckCommand, // cmd_check.cpp
        &kFindCommand, // cmd_find.cpp
        &kDiffCommand, // cmd_diff.cpp
        &kDataCommand, // cmd_data.cpp
        &kMergeCommand, // cmd_merge.cpp
        &kUnpackSmallCommand, // cmd_unpacksmall.cpp
    };
    return table;
}

const CliCommand *findCliCommand(const QString &name)
{
    // The comparison is exact, letter case included: "Verify" gives null.
    for (const CliCommand *c : cliCommands()) {
        if (name == QLatin1String(c->name))
            return c;
    }
    return nullptr;
}

namespace cliopt {
const CliOption kQuiet{"quiet", 'q', nullptr, "print nothing but errors"};
const CliOption kVerbose{"verbose", 'v', nullptr, "name each file as it is written"};
const CliOption kDecodeJobs{"jobs", 'j', "N",
                            "threads that decode: 1 to 1024 (default: one per core; 1 does everything on one "
                            "thread); the result is the same for any number"};
const CliOption kNull{"null", 0, nullptr,
                      "the names of --files-from end with a NUL byte (as find -print0 and list --null write "
                      "them) instead of a newline"};
} // namespace cliopt

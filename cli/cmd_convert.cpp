// korvo-cli convert: another version for an archive of the first layout
// (1, 7 or 8) without repacking: the header's version field alone changes,
// for players of releases that load only some of them.
#include "command.h"
#include "exitstatus.h"
#include "output.h"

#include "system/savefile.h"
#include "write/versionchange.h"

namespace {

// Settles the version, the operand and the destination in that order, each with its own early
// return, before changeArchiveVersion() is called as the one step that writes.
int runConvert(const CliInvocation &call)
{
    // Stays -1 when --version is absent, which tells a missing option from a wrong value:
    // choiceValue() fails only for the latter.
    int choice = -1;
    if (!call.choiceValue("version", {QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("8")}, choice))
        return exitstatus::kUsage;
    if (choice < 0)
        return call.usageError(QStringLiteral("--version 1|7|8 is required"));
    if (const int status = call.oneOperand(QStringLiteral("archive")))
        return status;
    // Maps the position in the list above to the version number: choice 1 gives 7. A version added
    // there needs its case here, or it would become 8.
    const uint32_t version = uint32_t(choice == 0 ? 1 : choice == 1 ? 7 : 8);
    const QString archive = call.args.operands[0];
    const ParsedArgs::Given *out = call.args.last("output");
    // Without -o the archive is its own destination and is replaced. When -o is given more than
    // once, the last one counts.
    const QString destination = out ? out->value : archive;
    // Asked before the archive is touched, so an unusable destination is reported as such and not
    // as a failed conversion.
    const QString notAFile = saveDestinationProblem(destination);
    if (!notAFile.isEmpty()) {
        cliError(QStringLiteral("cannot write %1: %2").arg(destination, notAFile));
        return exitstatus::kFailed;
    }
    const VersionChange change = changeArchiveVersion(archive, destination, version);
    if (!change.ok) {
        cliError(QStringLiteral("cannot convert %1: %2; nothing written").arg(archive, change.error));
        return exitstatus::kFailed;
    }
    // Names the destination, not the source, as that is the file now holding the new version;
    // change.from is the number the archive had before.
    if (!call.quiet())
        cliOut(QStringLiteral("%1: version %2 -> %3").arg(destination).arg(change.from).arg(version));
    return exitstatus::kSuccess;
}

} // namespace

const CliCommand kConvertCommand{
    "convert",
    "--version 1|7|8 [OPTION...] ARCHIVE",
    "give an archive of version 1, 7 or 8 another of those versions",
    "Writes ARCHIVE with another version number, in place or as -o OUT. Versions\n"
    "1, 7 and 8 share one layout and differ only in the header's version field,\n"
    "which tells Fallout 4's releases whether they may load the archive: the older\n"
    "releases load version 1 only. Nothing but that field changes; the new file is\n"
    "written aside and put in place in one step. Archives of other versions\n"
    "(2 and 3 have layouts of their own) are refused.\n",
    {
        {"version", 0, "1|7|8", "the version to give the archive (required)"},
        {"output", 'o', "OUT", "write the result here instead of over ARCHIVE"},
        cliopt::kQuiet,
    },
    "",
    runConvert,
};

// korvo-cli find: which archives hold entries whose names match a pattern,
// across archives and folders of them.
#include "archiveoperands.h"
#include "cli_archive.h"
#include "command.h"
#include "exitstatus.h"
#include "output.h"

#include "format/entrynametext.h"
#include "read/namepatterns.h"

namespace {

// The exit status is settled only after the last archive, so matches already printed stay valid
// output even when the run ends in kFailed.
int runFind(const CliInvocation &call)
{
    QStringList operands = call.args.operands;
    if (operands.isEmpty())
        return call.usageError(QStringLiteral("no pattern given"));
    // Taken off before the second check, so a lone operand counts as the pattern and the missing
    // archive is what gets reported.
    const QString pattern = operands.takeFirst();
    if (operands.isEmpty())
        return call.usageError(QStringLiteral("no archive or folder given"));
    NamePatternList patterns;
    NamePatternList excludes;
    QString invalid;
    // Both lists compile before any archive is opened, so a bad pattern ends the run with no
    // output; a bad PATTERN is reported before a bad --exclude.
    if (!compileNamePatterns({pattern}, patterns, &invalid) ||
        !compileNamePatterns(call.args.values("exclude"), excludes, &invalid)) {
        cliError(invalid);
        return exitstatus::kUsage;
    }
    QStringList paths;
    if (!expandArchiveOperands(operands, FolderOrder::ByName, paths))
        return exitstatus::kFailed;
    const bool archivesOnly = call.args.has("archives");
    // With no paths nothing was searched, so the run must end as failed rather than claim that
    // nothing matched.
    bool unreadable = paths.isEmpty();
    uint64_t found = 0;
    for (const QString &path : paths) {
        Ba2Archive archive;
        if (!openArchiveForCli(archive, path)) {
            unreadable = true;
            continue;
        }
        const std::vector<uint32_t> chosen = selectEntries(archive, patterns, excludes);
        // Counted ahead of the output branches, because each of them may leave the iteration early
        // and the exit status needs the sum.
        found += chosen.size();
        // Tested before --count alone: for archives with 2, 0 and 5 matches, -c prints three
        // lines, -l two paths, and -l -c two lines with counts.
        if (archivesOnly) {
            if (!chosen.empty())
                cliOut(call.args.has("count") ? QStringLiteral("%1\t%2").arg(path).arg(chosen.size()) : path);
            continue;
        }
        if (call.args.has("count")) {
            cliOut(QStringLiteral("%1\t%2").arg(path).arg(chosen.size()));
            continue;
        }
        for (uint32_t index : chosen)
            cliOut(path + QLatin1Char('\t') + entryNameText(archive.entries[index].name));
    }
    // A failed archive outranks the match count, since its entries could not be searched.
    if (unreadable)
        return exitstatus::kFailed;
    return found > 0 ? exitstatus::kSuccess : exitstatus::kNothingChosen;
}

} // namespace

// The long option names here must stay the same as the strings runFind looks up.
const CliCommand kFindCommand{
    "find",
    "[OPTION...] PATTERN ARCHIVE|FOLDER...",
    "name the archives that hold entries matching a pattern",
    "Prints \"ARCHIVE<tab>name\" for every entry whose name PATTERN matches, archive\n"
    "by archive in the order given; a FOLDER stands for its *.ba2 files, by name.\n"
    "The exit status is 3 when no entry matches.\n",
    {
        {"archives", 'l', nullptr, "print only the archives that hold a match, each once"},
        {"count", 'c', nullptr, "print \"ARCHIVE<tab>N\", the number of matching entries, for every archive"},
        {"exclude", 0, "PATTERN", "leave out the entries PATTERN matches (may be given more than once)", "a pattern"},
    },
    "PATTERN takes the patterns of korvo-cli extract (see korvo-cli extract --help):\n"
    "find '*.nif' Data, find 'textures/armor/*' a.ba2 b.ba2.\n",
    runFind,
};

// korvo-cli unpack-small: the small archives of a Data folder become loose
// files, so that they stop counting against the game's archive limits;
// --restore puts them back. The steps and how a kill is recovered from
// are read/unpacksmall.h's.
#include "command.h"
#include "exitstatus.h"
#include "numbertext.h"
#include "output.h"

#include "format/gameloading.h"
#include "read/datafolder.h"
#include "read/unpackmanifest.h"
#include "read/unpacksmall.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// "500000", "512K", "1.5M", "2G" (binary units; "KiB", "MB" and the like
// are read the same). False for anything else.
bool parseSize(const QString &text, int64_t &bytes)
{
    // Anchored at both ends, so a sign, an exponent or a second number fails. Group 1 is the
    // number, which needs a digit before any point; group 2 is the unit letter, empty for plain
    // bytes. "1.5 MiB" gives "1.5" and "M", hence 1.5 * 1048576 = 1572864.
    static const QRegularExpression re(QStringLiteral("^([0-9]+(?:\\.[0-9]+)?)\\s*([kmg]?)(?:i?b)?$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    const QString unit = m.captured(2).toLower();
    const double scale = unit == QLatin1String("k")   ? 1024.0
                         : unit == QLatin1String("m") ? 1024.0 * 1024.0
                         : unit == QLatin1String("g") ? 1024.0 * 1024.0 * 1024.0
                                                      : 1.0;
    const double value = m.captured(1).toDouble() * scale;
    // 9e18 lies below 2^63 (about 9.22e18), so the cast to int64_t cannot overflow. "0" and "0.5"
    // are refused, while "0.5K" passes as 512; the cast drops a fraction of a byte, so "1.5" is 1.
    if (value < 1 || value > 9e18)
        return false;
    bytes = int64_t(value);
    return true;
}

// The game's own archives are listed in its INI: they are left as they
// are, whichever game's they are.
bool isGameOwn(const QString &fileName)
{
    // The command is not told which game the folder belongs to, so a name that is any of the three
    // games' own is enough.
    for (const Game game : {Game::Fallout4, Game::Fallout76, Game::Starfield}) {
        if (isGameOwnArchive(game, fileName))
            return true;
    }
    return false;
}

QString filesText(int n)
{
    return groupedText(uint64_t(n)) + (n == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

// The files in the way, up to ten, and how many more.
QString inTheWayText(const QStringList &files)
{
    // mid() stops at the end of a shorter list, so up to ten names are shown whole; twelve files
    // give ten names and " and 2 more".
    QString text = files.mid(0, 10).join(QStringLiteral(", "));
    if (files.size() > 10)
        text += QStringLiteral(" and %1 more").arg(files.size() - 10);
    return text;
}

// Deals with what a killed run left behind, before new work starts. An archive that cannot be
// settled is reported and the loop goes on; the callers take the returned status as their starting
// value, so the run still handles the other archives but ends as failed. quiet hides the settled
// ones only.
int settle(const QString &folder, bool restoring, bool quiet)
{
    int status = exitstatus::kSuccess;
    for (const InterruptedWork &w : settleInterrupted(folder, restoring)) {
        if (!w.settled) {
            cliError(QStringLiteral("cannot settle the interrupted work on %1: %2").arg(w.archive, w.outcome));
            status = exitstatus::kFailed;
        } else if (!quiet) {
            cliOut(QStringLiteral("interrupted before, now %1: %2").arg(w.outcome, w.archive));
        }
    }
    return status;
}

// Handles each archive that has a manifest on its own: one that fails is reported and the next is
// still tried. The status only ever changes to failed, so a later success cannot hide an earlier
// failure.
int runRestore(const CliInvocation &call, const QString &folder)
{
    int status = settle(folder, true, call.quiet());
    for (const QString &archive : archivesWithManifests(folder)) {
        if (call.args.has("dry-run")) {
            cliOut(QStringLiteral("would restore: %1").arg(archive));
            continue;
        }
        const UnpackResult r = restoreArchive(folder, archive);
        // Tested before done, because files in the way have a message of their own that names
        // them; problem is shown for the other failures.
        if (!r.inTheWay.isEmpty()) {
            cliError(QStringLiteral("kept %1 unpacked: loose files changed or gone since: %2")
                         .arg(archive, inTheWayText(r.inTheWay)));
            status = exitstatus::kFailed;
        } else if (!r.done) {
            cliError(QStringLiteral("cannot restore %1: %2").arg(archive, r.problem));
            status = exitstatus::kFailed;
        } else if (!call.quiet()) {
            cliOut(QStringLiteral("restored: %1 (%2 removed)").arg(archive, filesText(r.files)));
        }
    }
    // Comes after the loop, when no more archives are to be put back. A dry run has put none back
    // and leaves the folder alone.
    if (!call.args.has("dry-run"))
        removeUnpackedFolderIfEmpty(folder);
    return status;
}

int runUnpackSmall(const CliInvocation &call)
{
    // 0 stands for "not given": intValue leaves it untouched then, and accepts only 1 to 1024 from
    // the user. It is handed to unpackArchive as it is.
    int jobs = 0;
    if (!call.intValue("jobs", 1, 1024, jobs))
        return exitstatus::kUsage;
    // oneOperand returns 0 for exactly one operand, which is what makes operands[0] valid below.
    if (const int status = call.oneOperand(QStringLiteral("Data folder")))
        return status;
    const QString folder = call.args.operands[0];
    if (!QFileInfo(folder).isDir()) {
        cliError(QStringLiteral("%1 is not a folder").arg(folder));
        return exitstatus::kFailed;
    }
    const bool restore = call.args.has("restore");
    const ParsedArgs::Given *below = call.args.last("below");
    // Exactly one of the two modes must be chosen: both together are refused here, neither is
    // refused after the restore branch. Past that second check below is not null and can be
    // dereferenced.
    if (restore && below)
        return call.usageError(QStringLiteral("--restore and --below do not go together"));
    if (restore)
        return runRestore(call, folder);
    if (!below)
        return call.usageError(QStringLiteral("--below SIZE is required (or --restore)"));
    int64_t limit = 0;
    if (!parseSize(below->value, limit)) {
        call.invalidValue(*below);
        return exitstatus::kUsage;
    }
    const bool dryRun = call.args.has("dry-run");
    // Settling finishes or undoes a killed run and so may change the folder, which a dry run must
    // not do here. Otherwise it has to come before archivesBelow, so that the list is taken from
    // the settled folder.
    int status = dryRun ? exitstatus::kSuccess : settle(folder, false, call.quiet());
    // Loose files load whatever the plugins, and win over every archive:
    // an archive no plugin loaded now loads, and the entries an unpacked
    // archive lost to a later one in load order now win over it. Both are
    // said.
    const QVector<SmallArchive> small = archivesBelow(folder, limit);
    // Taken before the loop, as it must describe what loaded and what won while the small archives
    // were still in place; once they are moved away that can no longer be found out. With no small
    // archive there is nothing to report on, and the examination is spared.
    const DataFolderReport before =
        small.isEmpty() ? DataFolderReport() : examineDataFolder(folder, dataFolderRules(Game::Fallout4), nullptr);
    for (const SmallArchive &a : small) {
        // Passing over a game archive is no failure, so the status stays as it is.
        if (isGameOwn(a.fileName)) {
            if (!call.quiet())
                cliOut(QStringLiteral("left alone: %1 (the game's own)").arg(a.fileName));
            continue;
        }
        // Both calls return the same kind of result, so a dry run goes through the same branches
        // below and reports the same obstacles and exit status; only the verb of the success line
        // differs.
        const UnpackResult r = dryRun ? checkUnpack(folder, a.fileName) : unpackArchive(folder, a.fileName, jobs);
        if (!r.inTheWay.isEmpty()) {
            cliError(QStringLiteral("skipped %1: loose files there already: %2")
                         .arg(a.fileName, inTheWayText(r.inTheWay)));
            status = exitstatus::kFailed;
        } else if (!r.done) {
            cliError(QStringLiteral("cannot unpack %1: %2").arg(a.fileName, r.problem));
            status = exitstatus::kFailed;
        } else if (!call.quiet()) {
            cliOut(QStringLiteral("%1: %2 (%3, %4)")
                       .arg(dryRun ? QStringLiteral("would unpack") : QStringLiteral("unpacked"), a.fileName,
                            sizeText(uint64_t(a.size)), filesText(r.files)));
            // These notes follow the archive's own line, hence the indent, and are left out with
            // --quiet along with it.
            for (const DataArchive &n : before.notLoaded) {
                if (n.fileName == a.fileName)
                    cliOut(QStringLiteral("  no plugin loaded it (%1); as loose files its entries now load")
                               .arg(n.whyNotLoaded));
            }
            // Names the entries whose winner changes. If a.nif is held by Small.ba2 and Big.ba2
            // and Big.ba2 won, unpacking Small.ba2 prints "a.nif now wins over Big.ba2 as a loose
            // file". Entries the archive won already, and conflicts marked loose, are not named.
            for (const DataConflict &c : before.conflicts) {
                if (c.holders.contains(a.fileName) && c.winner() != a.fileName && !c.loose)
                    cliOut(QStringLiteral("  %1 now wins over %2 as a loose file").arg(c.name, c.winner()));
            }
        }
    }
    return status;
}

} // namespace

// The initializers follow the order of CliCommand's fields. The code above looks options up by
// these long names, so a renamed option must be renamed in its has(), last() or intValue() call
// too; the compiler would not notice.
const CliCommand kUnpackSmallCommand{
    "unpack-small",
    "--below SIZE [OPTION...] DATAFOLDER\n"
    "--restore [OPTION...] DATAFOLDER",
    "turn a Data folder's small archives into loose files, or put them back",
    "Extracts every archive directly in DATAFOLDER smaller than SIZE into loose\n"
    "files in DATAFOLDER and moves the archive into DATAFOLDER/.korvo-unpacked/ with\n"
    "a manifest of what it did, so that it no longer counts against the game's\n"
    "archive limits. --restore puts every archive unpacked so back and removes its\n"
    "loose files, once each is checked to be still the archive's. A file that is\n"
    "in the Data folder already is never overwritten: it is named and that archive\n"
    "skipped. A run that was killed is finished or undone by the next run. The\n"
    "game's own archives are left alone. Loose files load whatever the plugins\n"
    "and win over every archive: the entries an unpacked archive lost to a later\n"
    "one now win, and an archive no plugin loaded now loads; both are named.\n",
    {
        {"below", 0, "SIZE", "unpack the archives smaller than SIZE: bytes, or with K, M or G (KiB, MiB, GiB)"},
        {"restore", 0, nullptr, "put back every archive unpacked before, and remove its loose files"},
        {"dry-run", 'n', nullptr, "say what would be unpacked (or restored) and what is in the way; change nothing"},
        cliopt::kDecodeJobs,
        cliopt::kQuiet,
    },
    "",
    runUnpackSmall,
};

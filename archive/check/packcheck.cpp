/*
 * Turns a pack plan into a list of loose files, checks each archive's total size on the way, and
 * leaves the other rules to checkLooseFiles.
 */
#include "check/packcheck.h"

#include "check/loosecheck.h"

CheckReport checkPackPlan(const PackPlan &plan, CheckOptions options)
{
    CheckReport report;
    // options is a copy, so the caller's game stays as it was.
    if (plan.preset)
        options.game = plan.preset->game;
    std::vector<LooseCheckFile> files;
    const QString prefix = plan.modFolder + QLatin1Char('/');
    for (const PackedArchive &a : plan.archives) {
        if (a.bytes > options.limits.archiveBytes)
            report.add(rule::kArchiveSize, a.fileName, QString(),
                       QStringLiteral("%1 MiB of files: more than 4 GiB, where the game's tools stop (at about "
                                      "4,000 MiB)")
                           .arg(a.bytes >> 20));
        for (const PathRecord &rec : a.records) {
            const QString source = rec.sourceFile();
            // The prefix ends in a slash, so a folder "Mod" does not shorten "Mod2/a.dds".
            const QString shown = source.startsWith(prefix) ? source.mid(prefix.size()) : source;
            files.push_back({QString::fromLocal8Bit(rec.archiveName()), source, shown});
        }
    }
    checkLooseFiles(files, options, report);
    report.sortErrorsFirst();
    return report;
}

#include "write/packreport.h"

#include "write/storedkinds.h"

#include <algorithm>
#include <map>

namespace {

// "%'llu" groups digits in threes with ","; QString::asprintf supports the
// flag, which ISO C++ printf does not know, so the format is kept out of the
// compiler's format checking.
const char *groupedFormat()
{
    return "%'llu";
}

// "  NAME - Main.ba2: general, version 1, zlib, 14 files, 119,156 bytes in
// the files; 10 stored by their kind": the bytes are the files' own, as
// the archive's are not known before it is written.
QString archiveLine(const PackedArchive &a, bool storeByKind)
{
    const PresetArchive &s = a.settings;
    QString line = QStringLiteral("  %1: %2, version %3, %4, %5, %6 in the files")
                       .arg(a.fileName, s.texture ? QStringLiteral("texture") : QStringLiteral("general"))
                       .arg(s.version)
                       .arg(s.compressionName(), countedText(a.records.size(), "file", "files"),
                            countedText(a.bytes, "byte", "bytes"));
    if (!storeByKind)
        return line;
    const auto stored = std::count_if(a.records.begin(), a.records.end(), storedByKind);
    if (stored > 0)
        line += QStringLiteral("; %1 stored by their kind").arg(groupedCount(uint64_t(stored)));
    return line;
}

} // namespace

QString groupedCount(uint64_t n)
{
    // The cast makes the argument match %llu on platforms where uint64_t is unsigned long.
    return QString::asprintf(groupedFormat(), static_cast<unsigned long long>(n));
}

QString countedText(uint64_t n, const char *one, const char *many)
{
    // Zero takes the plural: "0 files".
    return groupedCount(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

QString leftOutSummary(const std::vector<LeftOutFile> &leftOut)
{
    if (leftOut.empty())
        return QStringLiteral("Left out: nothing");
    // The map keeps the kinds in the order of the enum, whatever the order of the files, and a
    // kind without files gets no entry. Two plugins and one .psc give "Left out: 3 files (2
    // plugins, 1 script source)".
    std::map<LeftOutKind, size_t> byKind;
    for (const LeftOutFile &f : leftOut)
        ++byKind[f.kind];
    QStringList parts;
    for (const auto &k : byKind)
        parts << groupedCount(k.second) + QLatin1Char(' ') + leftOutKindName(k.first, k.second != 1);
    return QStringLiteral("Left out: %1 (%2)").arg(countedText(leftOut.size(), "file", "files"), parts.join(", "));
}

QStringList describePackPlan(const PackPlan &plan, bool verbose)
{
    QStringList lines;
    lines << QStringLiteral("Pack \"%1\" for %2 into %3")
                 .arg(plan.name, QLatin1String(plan.preset ? plan.preset->title : ""), plan.outDir);
    for (const PackedArchive &a : plan.archives) {
        lines << archiveLine(a, plan.preset && plan.preset->storeByKind);
        if (verbose)
            for (const PathRecord &rec : a.records)
                lines << QStringLiteral("    ") + QString::fromLocal8Bit(rec.archiveName());
    }
    lines << leftOutSummary(plan.leftOut);
    if (verbose)
        for (const LeftOutFile &f : plan.leftOut)
            lines << QStringLiteral("  left out: %1 (%2)").arg(f.name, leftOutKindName(f.kind));
    return lines;
}

QStringList problemLines(const PackPlan &plan)
{
    QStringList lines;
    // In the order they were found; a problem with the patterns or the pack's name has no file and
    // stands alone.
    for (const PackProblem &p : plan.problems)
        lines << (p.file.isEmpty() ? p.reason : p.file + QStringLiteral(": ") + p.reason);
    return lines;
}

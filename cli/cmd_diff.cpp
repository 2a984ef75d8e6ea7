// korvo-cli diff: two archives compared entry by entry, by the content
// extraction writes (decoded), never by the bytes as stored, so that an
// archive packed again with other settings compares the same.
#include "cli_archive.h"
#include "command.h"
#include "exitstatus.h"
#include "numbertext.h"
#include "output.h"

#include "format/entrynametext.h"
#include "read/entrydigest.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// The entries of an archive by their name as compared (ignoring letter
// case), the first of a name held twice.
QHash<QString, uint32_t> entriesByName(const Ba2Archive &archive)
{
    // Maps the lower-cased name to the entry's index in archive.entries. The index leads back to
    // the original spelling, which is what gets printed.
    QHash<QString, uint32_t> byName;
    byName.reserve(int(archive.fileCount));
    for (uint32_t i = 0; i < archive.fileCount; ++i) {
        const QString key = entryNameText(archive.entries[i].name).toLower();
        // QHash::insert replaces an existing value, so without this test the last duplicate would
        // win. With "A.txt" at index 0 and "a.TXT" at index 5, both have the key "a.txt" and index
        // 0 is kept.
        if (!byName.contains(key))
            byName.insert(key, i);
    }
    return byName;
}

// Takes the list by value and sorts that copy. QHash iterates in no defined order, so unsorted
// lists could differ between runs on the same archives. QString's ordering goes by character code,
// which puts "Z" before "a".
QStringList sortedNames(QStringList names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// Sorts every name into one of five lists, prints them as JSON or text, and derives the exit
// status from which lists are empty.
int runDiff(const CliInvocation &call)
{
    if (call.args.operands.size() != 2)
        return call.usageError(call.args.operands.size() < 2 ? QStringLiteral("two archives are needed")
                                                             : QStringLiteral("two archives at a time"));
    const QString pathA = call.args.operands[0];
    const QString pathB = call.args.operands[1];
    Ba2Archive a;
    Ba2Archive b;
    // If the first archive fails to open, the second is not tried.
    if (!openArchiveForCli(a, pathA) || !openArchiveForCli(b, pathB))
        return exitstatus::kFailed;
    const QHash<QString, uint32_t> inA = entriesByName(a);
    const QHash<QString, uint32_t> inB = entriesByName(b);

    QStringList onlyA, onlyB, same, differ, unknown;
    // One buffers object is handed to every digest call for both archives, instead of a new one
    // for each entry.
    Ba2ItemBuffers buffers(0);
    // Walks A's names and looks each up in B. Names found in both are reported with A's spelling,
    // even where B's letter case differs.
    for (auto it = inA.constBegin(); it != inA.constEnd(); ++it) {
        const QString name = entryNameText(a.entries[it.value()].name);
        const auto other = inB.constFind(it.key());
        if (other == inB.constEnd()) {
            onlyA << name;
            continue;
        }
        const EntryDigest da = entryDigest(a, it.value(), buffers);
        const EntryDigest db = entryDigest(b, other.value(), buffers);
        // An entry that cannot be decoded on either side goes to unknown, and the loop goes on
        // with the rest. If both sides fail, only A's problem is shown.
        if (!da.ok() || !db.ok()) {
            cliError(QStringLiteral("cannot compare %1: %2")
                         .arg(name, !da.ok() ? pathA + QStringLiteral(": ") + da.problem
                                             : pathB + QStringLiteral(": ") + db.problem));
            unknown << name;
        } else {
            (da.digest == db.digest ? same : differ) << name;
        }
    }
    // Names present in both archives were settled by the loop above, so this pass only gathers
    // what A lacks.
    for (auto it = inB.constBegin(); it != inB.constEnd(); ++it) {
        if (!inA.contains(it.key()))
            onlyB << entryNameText(b.entries[it.value()].name);
    }
    onlyA = sortedNames(onlyA);
    onlyB = sortedNames(onlyB);
    same = sortedNames(same);
    differ = sortedNames(differ);
    unknown = sortedNames(unknown);

    // The JSON form carries all five lists whatever --brief or --quiet say; those two are
    // consulted only in the text branch.
    if (call.args.has("json")) {
        const QJsonObject o{
            {QStringLiteral("a"), pathA},
            {QStringLiteral("b"), pathB},
            {QStringLiteral("onlyInA"), QJsonArray::fromStringList(onlyA)},
            {QStringLiteral("onlyInB"), QJsonArray::fromStringList(onlyB)},
            {QStringLiteral("same"), QJsonArray::fromStringList(same)},
            {QStringLiteral("differ"), QJsonArray::fromStringList(differ)},
            {QStringLiteral("notCompared"), QJsonArray::fromStringList(unknown)},
        };
        const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Indented);
        cliOutBytes(bytes.constData(), size_t(bytes.size()));
    } else {
        const bool all = !call.args.has("brief");
        for (const QString &n : onlyA)
            cliOut(QStringLiteral("only in %1: %2").arg(pathA, n));
        for (const QString &n : onlyB)
            cliOut(QStringLiteral("only in %1: %2").arg(pathB, n));
        // Entries that could not be compared have no list in the text form, since cliError already
        // named each one during the comparison.
        for (const QString &n : differ)
            cliOut(QStringLiteral("differs: %1").arg(n));
        if (all) {
            for (const QString &n : same)
                cliOut(QStringLiteral("same: %1").arg(n));
        }
        if (!call.quiet())
            cliOut(QStringLiteral("%1 only in %2, %3 only in %4, %5 differ, %6 the same")
                       .arg(groupedText(uint64_t(onlyA.size())), pathA, groupedText(uint64_t(onlyB.size())), pathB,
                            groupedText(uint64_t(differ.size())), groupedText(uint64_t(same.size()))));
    }
    // An entry that could not be compared counts against equality, because its content was never
    // shown to match. Two archives without entries leave all the lists empty and so count as
    // equal.
    const bool equal = onlyA.isEmpty() && onlyB.isEmpty() && differ.isEmpty() && unknown.isEmpty();
    return equal ? exitstatus::kSuccess : exitstatus::kFailed;
}

} // namespace

// The names "brief" and "json" must match the strings runDiff passes to args.has(), while quiet is
// asked for through call.quiet().
const CliCommand kDiffCommand{
    "diff",
    "[OPTION...] ARCHIVE-A ARCHIVE-B",
    "compare two archives entry by entry, by decoded content",
    "Names the entries only in ARCHIVE-A (\"only in A: name\"), only in ARCHIVE-B,\n"
    "in both with different content (\"differs: name\") and in both with the same\n"
    "(\"same: name\"), then the counts. Content is what extract writes: decoded, a\n"
    "texture with its DDS header, so the compression of each archive does not\n"
    "matter. Names compare ignoring letter case. The exit status is 0 when the\n"
    "archives hold the same entries with the same content, 1 otherwise.\n",
    {
        {"brief", 0, nullptr, "leave out the entries that are the same"},
        {"json", 0, nullptr, "print the four lists (onlyInA, onlyInB, same, differ) as one JSON document"},
        {"quiet", 'q', nullptr, "leave out the line of counts"},
    },
    "",
    runDiff,
};

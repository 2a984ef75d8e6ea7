/*
 * Turns the outcome of a pack into one box, branching on its code: a complete pack lists its
 * archives, a cancelled one says nothing was written, and a failure builds on the text of
 * writeResultBox. Each path ends with finishedEarlierLine, which brings its own leading newline or
 * is empty, so it is appended without a check.
 */
#include "report/packbox.h"
#include "report/writebox.h"
#include "write/packreport.h"
#include "write/writereasons.h"

namespace {

const char kNothingWritten[] = "Nothing was written.";

// "NAME - Main.ba2: 14 files, 61,234 bytes in the archive; 1 file shares
// data with another; 10 stored by their kind"
QString writtenLine(const WrittenArchive &a)
{
    const WriteSummary &s = a.summary;
    QString line = QStringLiteral("%1: %2, %3 in the archive")
                       .arg(a.fileName, countedText(s.filesWritten, "file", "files"),
                            countedText(s.archiveBytes, "byte", "bytes"));
    // A count of zero drops its clause. The verb goes in with the noun because it changes with the
    // number too.
    if (s.filesSharingData)
        line += QStringLiteral("; %1 data with another")
                    .arg(countedText(s.filesSharingData, "file shares", "files share"));
    if (s.filesStoredByKind)
        line += QStringLiteral("; %1 stored by their kind").arg(groupedCount(s.filesStoredByKind));
    for (const WriteSummary::LeftOutTail &tail : s.trailingBytesLeftOut)
        line += QStringLiteral("; ") + trailingBytesNote(tail.file, tail.bytes);
    return line;
}

// The archives of a stopped pack that this one put in place first.
QString finishedEarlierLine(const PackOutcome &outcome)
{
    if (outcome.finishedEarlier.isEmpty())
        return QString();
    return QStringLiteral("\nPut in place first, from an earlier pack that was stopped while placing: ") +
           outcome.finishedEarlier.join(QStringLiteral(", "));
}

} // namespace

ResultBox packResultBox(const PackOutcome &outcome)
{
    ResultBox box;
    box.text = QStringLiteral("Pack for Game");
    if (outcome.code == WriteCode::Complete) {
        box.informativeText = QStringLiteral("Complete.");
        for (const WrittenArchive &a : outcome.written)
            box.informativeText += QLatin1Char('\n') + writtenLine(a);
        box.informativeText += finishedEarlierLine(outcome);
        return box;
    }
    if (outcome.code == WriteCode::Cancelled) {
        box.informativeText =
            QStringLiteral("Aborted.\n") + QLatin1String(kNothingWritten) + finishedEarlierLine(outcome);
        return box;
    }
    box.icon = BoxIcon::Warning;
    // Only the informative text is taken from the Save Archive box; the title and icon set above
    // stay.
    QString text = writeResultBox(outcome.code, outcome.detail).informativeText;
    if (!outcome.archive.isEmpty())
        text += QStringLiteral("\nArchive: ") + outcome.archive;
    // Said only while written is empty: a failure can come with archives already in that list, and
    // the sentence would then be untrue.
    if (outcome.written.empty())
        text += QLatin1Char('\n') + QLatin1String(kNothingWritten);
    box.informativeText = text + finishedEarlierLine(outcome);
    return box;
}

/*
 * Builds the Save Archive box in two layers: the first overload words the code and its detail, and
 * the second calls it and appends notes from the summary.
 */
#include "report/writebox.h"
#include "write/writereasons.h"

ResultBox writeResultBox(WriteCode code, const WriteDetail &detail)
{
    ResultBox box;
    box.text = QStringLiteral("Save Archive");
    if (code == WriteCode::Complete || code == WriteCode::Cancelled) {
        box.icon = BoxIcon::Information;
        box.informativeText = code == WriteCode::Complete ? QStringLiteral("Complete.") : QStringLiteral("Aborted.");
    } else {
        box.icon = BoxIcon::Warning;
        // The %s of asprintf expects UTF-8, and the temporary from toUtf8 lives until the call has
        // returned.
        box.informativeText = QString::asprintf("Save Archive Error.\n %s", writeResultText(code).toUtf8().constData());
        if (!detail.folder.isEmpty())
            box.informativeText += QStringLiteral("\nFolder: ") + detail.folder;
        if (!detail.file.isEmpty())
            box.informativeText += QStringLiteral("\nFile: ") + detail.file;
        if (!detail.reason.isEmpty())
            box.informativeText += QStringLiteral("\nReason: ") + detail.reason;
    }
    return box;
}

ResultBox writeResultBox(const WriteResult &result, const WriteSummary &summary)
{
    ResultBox box = writeResultBox(result.code, result.detail);
    // Left-out tails are named only for a complete save; after a failure or a cancel the summary
    // is ignored.
    if (result.code == WriteCode::Complete) {
        for (const WriteSummary::LeftOutTail &tail : summary.trailingBytesLeftOut)
            box.informativeText += QLatin1Char('\n') + trailingBytesNote(tail.file, tail.bytes);
    }
    return box;
}

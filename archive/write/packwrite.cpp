#include "write/packwrite.h"

#include "system/filemove.h"
#include "write/packreport.h"
#include "write/writer.h"
#include "write/writereasons.h"

#include <QTemporaryDir>

#include <memory>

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
    if (s.filesSharingData)
        line += QStringLiteral("; %1 data with another")
                    .arg(countedText(s.filesSharingData, "file shares", "files share"));
    if (s.filesStoredByKind)
        line += QStringLiteral("; %1 stored by their kind").arg(groupedCount(s.filesStoredByKind));
    for (const WriteSummary::LeftOutTail &tail : s.trailingBytesLeftOut)
        line += QStringLiteral("; ") + trailingBytesNote(tail.file, tail.bytes);
    return line;
}

// The writer's hooks for one archive of the pack: its values count on from
// the files of the archives before it, its end marker and its box stay
// here, and Cancel and the keep-alive are the pack's.
ProgressHooks partOfPack(const ProgressHooks &outer, int filesBefore, ResultBox &box)
{
    ProgressHooks h;
    auto ranges = std::make_shared<int>(0);
    h.setRange = [ranges](int, int) { ++*ranges; }; // the first counts the files, the second marks the end
    h.setValue = [&outer, filesBefore, ranges](int v) {
        if (*ranges == 1)
            outer.value(filesBefore + v);
    };
    h.canceled = [&outer] { return outer.wasCanceled(); };
    h.processEvents = [&outer] { outer.events(); };
    h.keepResponsive = [&outer] { outer.stayResponsive(); };
    h.showBox = [&box](const ResultBox &b) { box = b; };
    return h;
}

WriteOptions optionsFor(const GamePreset &preset, const PresetArchive &a, int jobs)
{
    WriteOptions o;
    o.textureFormat = a.texture;
    o.version = a.version;
    o.zlibLevel = a.zlibLevel;
    o.lz4Mode = a.lz4Mode;
    o.jobs = jobs;
    o.shareData = preset.shareData;
    o.storeIncompressible = preset.storeIncompressible;
    o.storeUnshrunk = true; // no item larger than its bytes
    return o;
}

// Every archive into the staging folder; their summaries are kept in
// outcome.written, which lists them once they are in place.
int writeStaged(PackPlan &plan, const QString &staging, const ProgressHooks &hooks, int jobs,
                PackOutcome &outcome, std::vector<WriteSummary> &summaries)
{
    int filesBefore = 0;
    for (PackedArchive &a : plan.archives) {
        ResultBox box;
        WriteSummary summary;
        const int r = writeArchive(a.records, staging + QLatin1Char('/') + a.fileName,
                                   optionsFor(*plan.preset, a.settings, jobs), partOfPack(hooks, filesBefore, box),
                                   &summary);
        if (r != writecode::kComplete) {
            outcome.archive = a.fileName;
            if (r < 0)
                outcome.writerText = box.informativeText;
            return r;
        }
        summaries.push_back(summary);
        filesBefore += int(a.records.size());
    }
    return writecode::kComplete;
}

// Every staged archive over its destination, then the folder to the disk.
int placeAll(const PackPlan &plan, const QString &staging, const std::vector<WriteSummary> &summaries,
             PackOutcome &outcome)
{
    for (size_t i = 0; i < plan.archives.size(); ++i) {
        const PackedArchive &a = plan.archives[i];
        QString error;
        if (!moveReplacing(staging + QLatin1Char('/') + a.fileName, a.path, &error)) {
            outcome.archive = a.fileName;
            outcome.detail.file = a.path;
            outcome.detail.reason = error;
            if (!outcome.written.empty())
                outcome.detail.reason += QStringLiteral(" (the archives before it are in place)");
            return writecode::kReplaceError;
        }
        outcome.written.push_back({a.fileName, a.path, summaries[i]});
    }
    QString error;
    if (!syncFolderEntries(plan.outDir, &error)) {
        outcome.detail.folder = plan.outDir;
        outcome.detail.reason =
            QStringLiteral("the archives are in place, but the folder could not be flushed to the disk: ") + error;
        return writecode::kWriteError;
    }
    return writecode::kComplete;
}

int pack(PackPlan &plan, const ProgressHooks &hooks, int jobs, PackOutcome &outcome)
{
    hooks.range(0, int(plan.fileCount()));
    hooks.value(0);
    // Hidden, so that the window's scans pass it by; an archive a killed pack
    // left in it is an archive the next pack leaves out.
    QTemporaryDir staging(plan.outDir + QStringLiteral("/.korvo-pack-XXXXXX"));
    if (!staging.isValid()) {
        outcome.detail.folder = plan.outDir;
        outcome.detail.reason = QStringLiteral("no folder for the new archives: ") + staging.errorString();
        return writecode::kOpenError;
    }
    std::vector<WriteSummary> summaries;
    int r = writeStaged(plan, staging.path(), hooks, jobs, outcome, summaries);
    if (r != writecode::kComplete)
        return r;
    if ((r = placeAll(plan, staging.path(), summaries, outcome)) != writecode::kComplete)
        return r;
    hooks.range(0, 100);
    hooks.value(100);
    return writecode::kComplete;
}

} // namespace

int writePack(PackPlan &plan, const ProgressHooks &hooks, int jobs, PackOutcome &outcome)
{
    outcome = PackOutcome();
    outcome.code = pack(plan, hooks, jobs, outcome);
    hooks.done();
    hooks.events();
    hooks.box(packResultBox(outcome));
    return outcome.code;
}

ResultBox packResultBox(const PackOutcome &outcome)
{
    ResultBox box;
    box.text = QStringLiteral("Pack for Game");
    if (outcome.code == writecode::kComplete) {
        box.informativeText = QStringLiteral("Complete.");
        for (const WrittenArchive &a : outcome.written)
            box.informativeText += QLatin1Char('\n') + writtenLine(a);
        return box;
    }
    if (outcome.code == writecode::kCancelled) {
        box.informativeText = QStringLiteral("Aborted.\n") + QLatin1String(kNothingWritten);
        return box;
    }
    box.icon = BoxIcon::Warning;
    QString text = outcome.writerText.isEmpty() ? writeResultBox(outcome.code, outcome.detail).informativeText
                                                : outcome.writerText;
    if (!outcome.archive.isEmpty())
        text += QStringLiteral("\nArchive: ") + outcome.archive;
    if (outcome.written.empty())
        text += QLatin1Char('\n') + QLatin1String(kNothingWritten);
    box.informativeText = text;
    return box;
}

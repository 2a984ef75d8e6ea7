#include "write/packwrite.h"

#include "system/packstaging.h"
#include "system/savefile.h"
#include "write/packreport.h"
#include "write/writer.h"
#include "write/writereasons.h"

#include <memory>

namespace {

// The writer's hooks for one archive of the pack: its values count on from
// the files of the archives before it, its end marker stays here, and
// Cancel and the keep-alive are the pack's. Its bytes are its share of the
// pack's (the files' sizes as planned), after the archives before it.
ProgressHooks partOfPack(const ProgressHooks &outer, int filesBefore, uint64_t bytesBefore, uint64_t share,
                         uint64_t packBytes)
{
    ProgressHooks h;
    if (outer.setBytes)
        h.setBytes = [&outer, bytesBefore, share, packBytes](uint64_t done, uint64_t total) {
            outer.bytes(bytesBefore + scaledBytes(done, total, share), packBytes);
        };
    auto ranges = std::make_shared<int>(0);
    h.setRange = [ranges](int, int) { ++*ranges; }; // the first counts the files, the second marks the end
    h.setValue = [&outer, filesBefore, ranges](int v) {
        if (*ranges == 1)
            outer.value(filesBefore + v);
    };
    h.canceled = [&outer] { return outer.wasCanceled(); };
    h.processEvents = [&outer] { outer.events(); };
    h.keepResponsive = [&outer] { outer.stayResponsive(); };
    return h;
}

WriteOptions optionsFor(const GamePreset &preset, const PresetArchive &a, int jobs, int folderFd)
{
    WriteOptions o;
    o.format = a.texture ? ArchiveFormat::Texture : ArchiveFormat::General;
    o.version = ArchiveVersion(a.version);
    o.zlibLevel = a.zlibLevel;
    o.lz4Mode = Lz4Mode(a.lz4Mode);
    o.jobs = jobs;
    o.shareData = preset.shareData;
    o.storeByKind = preset.storeByKind;
    o.storeUnshrunk = true; // no item larger than its bytes
    o.folderFd = folderFd;
    return o;
}

// Every archive into the staging folder, saved through its descriptor;
// their summaries are kept in outcome.written, which lists them once they
// are in place.
WriteCode writeStaged(PackPlan &plan, const PackStaging &staging, const ProgressHooks &hooks, int jobs,
                PackOutcome &outcome, std::vector<WriteSummary> &summaries)
{
    int filesBefore = 0;
    uint64_t bytesBefore = 0;
    uint64_t packBytes = 0;
    for (const PackedArchive &a : plan.archives)
        packBytes += a.bytes;
    for (PackedArchive &a : plan.archives) {
        WriteSummary summary;
        const WriteResult r = writeArchive(a.records, staging.path() + QLatin1Char('/') + a.fileName,
                                           optionsFor(*plan.preset, a.settings, jobs, staging.folderFd()),
                                           partOfPack(hooks, filesBefore, bytesBefore, a.bytes, packBytes), &summary);
        if (r.code != WriteCode::Complete) {
            outcome.archive = a.fileName;
            if (isWriteFailure(r.code))
                outcome.detail = r.detail;
            return r.code;
        }
        summaries.push_back(summary);
        filesBefore += int(a.records.size());
        bytesBefore += a.bytes;
    }
    return WriteCode::Complete;
}

// A pipe, a device or a folder where an archive is to go: the pack is
// refused before any work.
WriteCode checkDestinations(const PackPlan &plan, PackOutcome &outcome)
{
    for (const PackedArchive &a : plan.archives) {
        const QString refused = saveDestinationProblem(a.path);
        if (!refused.isEmpty()) {
            outcome.archive = a.fileName;
            outcome.detail.file = a.path;
            outcome.detail.reason = refused;
            return WriteCode::OpenError;
        }
    }
    return WriteCode::Complete;
}

// Every staged archive over its destination, marked first so that a pack
// stopped between the renames is finished by the next one; then the folder
// to the disk.
WriteCode placeAll(const PackPlan &plan, PackStaging &staging, const std::vector<WriteSummary> &summaries,
             PackOutcome &outcome)
{
    if (!staging.beginPlacing()) {
        outcome.detail.folder = staging.path();
        outcome.detail.reason = staging.errorString();
        return WriteCode::WriteError;
    }
    for (size_t i = 0; i < plan.archives.size(); ++i) {
        const PackedArchive &a = plan.archives[i];
        if (!staging.place(a.fileName)) {
            outcome.archive = a.fileName;
            outcome.detail.file = a.path;
            outcome.detail.reason = staging.errorString();
            if (!outcome.written.empty())
                outcome.detail.reason += QStringLiteral(" (the archives before it are in place)");
            return WriteCode::ReplaceError;
        }
        outcome.written.push_back({a.fileName, a.path, summaries[i]});
    }
    if (!staging.finish()) {
        outcome.detail.folder = plan.outDir;
        outcome.detail.reason = QStringLiteral("the archives are in place, but the folder could not be flushed to the "
                                               "disk: ") +
                                staging.errorString();
        return WriteCode::WriteError;
    }
    return WriteCode::Complete;
}

WriteCode pack(PackPlan &plan, const ProgressHooks &hooks, int jobs, PackOutcome &outcome)
{
    WriteCode r = checkDestinations(plan, outcome);
    if (r != WriteCode::Complete)
        return r;
    hooks.range(0, int(plan.fileCount()));
    hooks.value(0);
    // Hidden, so that the window's scans pass it by, and passed by in every
    // scan for an archive; what stopped packs left is finished or removed
    // first.
    PackStaging staging;
    const bool made = staging.create(plan.outDir);
    outcome.finishedEarlier = staging.finishedEarlier();
    if (!made) {
        outcome.detail.folder = plan.outDir;
        outcome.detail.reason = QStringLiteral("no folder for the new archives: ") + staging.errorString();
        return WriteCode::OpenError;
    }
    std::vector<WriteSummary> summaries;
    r = writeStaged(plan, staging, hooks, jobs, outcome, summaries);
    if (r != WriteCode::Complete)
        return r;
    if ((r = placeAll(plan, staging, summaries, outcome)) != WriteCode::Complete)
        return r;
    hooks.range(0, 100);
    hooks.value(100);
    return WriteCode::Complete;
}

} // namespace

WriteCode writePack(PackPlan &plan, const ProgressHooks &hooks, int jobs, PackOutcome &outcome)
{
    outcome = PackOutcome();
    outcome.code = pack(plan, hooks, jobs, outcome);
    hooks.done();
    hooks.events();
    return outcome.code;
}

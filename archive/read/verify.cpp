// Verification: every item of every entry decoded into nothing by the walk
// that extraction uses (worker threads ahead, the calling thread taking each
// entry's results in order), and every entry checked for what extraction
// would refuse.
#include "read/verify.h"
#include "format/ba2format.h"
#include "format/ddsheader.h"
#include "format/entrynametext.h"
#include "format/extractresult.h"
#include "read/entrynames.h"
#include "read/entrywalk.h"
#include "read/outputclashes.h"
#include "system/positionedread.h"

#include <climits>
#include <cstring>
#include <numeric>

namespace {

// Each item of the entry, decoded into nothing; an item short of memory
// makes the entry's outcome that, so that the walk does it again alone.
void decodeEntry(Ba2Archive &archive, int handle, uint32_t index, EntryWorkContext &context, EntryOutcome &out)
{
    bool stopped = false;
    const ByteSink sink = [&](const char *, uint64_t) {
        stopped = stopped || !context.gate();
        return !stopped;
    };
    for (int k = 0; k < archive.itemCount(index) && !stopped; ++k) {
        const Ba2Item item = archive.item(index, k);
        out.items.push_back(handle >= 0 ? decodeItemAt(handle, archive.fileSize, item, context.buffers, sink)
                                        : archive.decodeItem(item, context.buffers, sink));
        if (out.items.back().code == ItemCode::NoMemory)
            out.code = ExtractCode::NoMemory;
    }
    if (stopped)
        out.code = ExtractCode::Aborted;
}

} // namespace

VerifyReport verifyArchive(Ba2Archive &archive, const ProgressHooks &hooksIn, int jobs)
{
    VerifyReport report;
    if (!archive.entries || !archive.file.isOpen())
        return report;
    ProgressHooks hooks = hooksIn;
    hooks.canceled = nullptr; // no Cancel here
    const int handle = positionedReadHandle(archive.file);
    EntryWalk walk(
        archive.fileCount, handle >= 0 ? OrderedPool::workersFor(jobs) : 0, hooks,
        [&archive, handle](size_t pos, EntryWorkContext &context, EntryOutcome &out) {
            decodeEntry(archive, handle, uint32_t(pos), context, out);
        },
        [&archive](size_t pos) { return archive.decodedSize(uint32_t(pos)); }, 0);
    const EntryNameCheck names(archive);
    // Without an output folder, names clash when they are the same apart
    // from letter case only on a file system that ignores case: that is
    // left to extraction, which asks its folder.
    std::vector<uint32_t> all(archive.fileCount);
    std::iota(all.begin(), all.end(), 0u);
    const std::vector<OutputClash> clashes = findOutputClashes(archive, all, false);
    auto clash = clashes.begin();
    uint8_t header[kDdsHeaderDx10Size];
    prepareDdsHeader(header);
    hooks.range(0, archive.fileCount > uint32_t(INT_MAX) ? INT_MAX : int(archive.fileCount));
    for (uint32_t i = 0; i < archive.fileCount; ++i) {
        hooks.value(i > uint32_t(INT_MAX) ? INT_MAX : int(i));
        hooks.stayResponsive();
        const Ba2FileEntry &e = archive.entries[i];
        QStringList reasons;
        QVector<ExtractCode> codes;
        auto note = [&](ExtractCode code, const QString &reason) {
            codes << code;
            reasons << reason;
        };
        const NameVerdict verdict = names.check(i);
        if (!verdict.ok())
            note(verdict.code, verdict.reason);
        if (clash != clashes.end() && clash->index == i)
            note(ExtractCode::InvalidName, outputClashReason((clash++)->other));
        // The header extraction would write: none for a format it cannot describe.
        if (archive.isTexture && buildDdsHeader(e, header) <= 0)
            note(ExtractCode::UnsupportedFormat,
                 QStringLiteral("texture format %1 cannot be described by a DDS header").arg(e.dxgiFormat));
        const EntryOutcome *out = walk.take(i);
        if (out && out->code == ExtractCode::NoMemory) {
            // Even alone there is no memory for it: that says nothing of the
            // archive, and the rest cannot be checked either.
            report.failureCode = ExtractCode::NoMemory;
            report.failure = extractResultText(ExtractCode::NoMemory);
            for (const ItemResult &r : out->items) {
                if (r.code == ItemCode::NoMemory)
                    report.failureDetail = entryNameText(e.name) + QStringLiteral(": ") + r.detail;
            }
            return report;
        }
        for (size_t k = 0; out && k < out->items.size(); ++k) {
            const ItemResult &r = out->items[k];
            ++report.itemsChecked;
            if (!r.ok())
                note(extractCodeOf(r.code), archive.isTexture ? QStringLiteral("chunk %1: ").arg(k + 1) + r.detail : r.detail);
        }
        if (!reasons.isEmpty())
            report.issues.push_back({i, entryNameText(e.name), reasons.join(QStringLiteral("; ")), codes});
    }
    return report;
}

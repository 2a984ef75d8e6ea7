#include "read/verify.h"
#include "format/ba2format.h"
#include "format/ddsheader.h"
#include "read/entrydecoder.h"
#include "read/entrynames.h"
#include "format/extractresult.h"
#include "format/entrynametext.h"
#include "read/outputclashes.h"

#include <climits>
#include <numeric>

VerifyReport verifyArchive(Ba2Archive &archive, const ProgressHooks &hooks, int jobs)
{
    VerifyReport report;
    if (!archive.entries || !archive.file.isOpen())
        return report;
    EntryDecoder decoder(archive, nullptr, OrderedPool::workersFor(jobs), EntryDecoder::Keep::Result, hooks);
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
        const QString name = entryNameText(e.name);
        QStringList reasons;
        QVector<int> codes;
        auto note = [&](int code, const QString &reason) {
            codes << code;
            reasons << reason;
        };
        const NameVerdict verdict = names.check(i);
        if (!verdict.ok())
            note(verdict.code, verdict.reason);
        if (clash != clashes.end() && clash->index == i)
            note(extract::kInvalidName, outputClashReason((clash++)->other));
        // The header extraction would write: none for a format it cannot describe.
        if (archive.isTexture && buildDdsHeader(e, header) <= 0)
            note(extract::kUnsupportedFormat,
                 QStringLiteral("texture format %1 cannot be described by a DDS header").arg(e.dxgiFormat));
        decoder.decodeEntry(
            i, [](const char *, uint64_t) { return true; },
            [&](int k, const ItemResult &r) {
                ++report.itemsChecked;
                if (!r.ok())
                    note(r.code, archive.isTexture ? QStringLiteral("chunk %1: ").arg(k + 1) + r.detail : r.detail);
                return true;
            });
        if (!reasons.isEmpty())
            report.issues.push_back({i, name, reasons.join(QStringLiteral("; ")), codes});
    }
    return report;
}

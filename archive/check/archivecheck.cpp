/*
 * Judges one BA2 archive and adds what it finds to a CheckReport, either opening the file itself
 * or taking an archive that is already read. The work runs in two passes: a walk over the entry
 * table that needs little decoding, then verifyArchive, which decodes the items. Between the two
 * the caller can cancel, and the findings made so far stay in the report.
 */
#include "check/archivecheck.h"

#include "check/namerules.h"
#include "check/texturerules.h"
#include "check/wavheader.h"
#include "format/dxgiformats.h"
#include "format/entrynametext.h"
#include "read/ba2archive.h"
#include "read/verify.h"

#include <algorithm>

namespace {

constexpr int kCubeFaces = 6;
constexpr int kWaveHeaderBytes = 4096;

// The first bytes (at most n) a general entry decodes to; fewer, or none,
// when its item is damaged (which the decoding of every item reports).
QByteArray entryStart(Ba2Archive &archive, uint32_t index, Ba2ItemBuffers &buffers, int n)
{
    QByteArray start;
    if (archive.itemCount(index) < 1)
        return start;
    // The decoder hands over its output in pieces, and the cut keeps start from growing past n:
    // with n 4096 and 4000 bytes held, a piece of 1000 adds 96. The result of decodeItem is not
    // looked at, so bytes that came before a failure are still returned.
    archive.decodeItem(archive.item(index, 0), buffers, [&start, n](const char *data, uint64_t size) {
        start.append(data, int(std::min<uint64_t>(size, uint64_t(n - start.size()))));
        return start.size() < n; // enough read: decoding stops here
    });
    return start;
}

// Bytes of one face with its mips. Each side halves rounding down and stops at 1, so 8 x 4 with
// four mips adds up 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
uint64_t mipChainBytes(const DxgiFormatInfo &info, uint32_t width, uint32_t height, uint32_t mips)
{
    uint64_t bytes = 0;
    for (uint32_t m = 0; m < mips; ++m) {
        bytes += dxgiLevelSize(info, width, height);
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return bytes;
}

// A fit other than Refuses or Warning adds nothing. The entry name is left empty because the
// finding concerns the whole archive.
void checkVersion(const Ba2Archive &archive, const QString &shown, const CheckOptions &options, CheckReport &report)
{
    QString why;
    const VersionFit fit = archiveVersionFit(options.game, archive.version, &why);
    if (fit == VersionFit::Refuses)
        report.add(rule::kVersionRefused, shown, QString(),
                   QStringLiteral("version %1: %2").arg(archive.version).arg(why));
    else if (fit == VersionFit::Warning)
        report.add(rule::kVersionMismatch, shown, QString(),
                   QStringLiteral("version %1: %2").arg(archive.version).arg(why));
}

void checkTextureEntry(const Ba2Archive &archive, uint32_t i, const QString &name, const QString &shown,
                       const CheckOptions &options, CheckReport &report)
{
    const Ba2FileEntry &e = archive.entries[i];
    TextureFacts t;
    t.width = e.width;
    t.height = e.height;
    // A stored count of 0 is taken as one level, so the size sum below covers at least the largest
    // level.
    t.mipCount = e.mipCount ? e.mipCount : 1;
    t.dxgiFormat = e.dxgiFormat;
    t.cubeMap = (e.textureFlags & 1) != 0;
    const DxgiFormatInfo info = dxgiFormatInfo(e.dxgiFormat);
    // Without a known format no level size can be worked out, so allFaces then keeps its default.
    if (t.cubeMap && info.kind != DxgiKind::None) {
        uint64_t stored = 0;
        for (int c = 0; c < e.chunkCount; ++c)
            stored += archive.chunk(i, c).unpackedSize;
        // The chunks together must hold six full chains; more is accepted. If one face takes 8
        // bytes, 48 stored bytes pass and 40 do not.
        t.allFaces = stored >= mipChainBytes(info, t.width, t.height, t.mipCount) * kCubeFaces;
    }
    checkTexture(t, name, options.limits.textureEdge, shown, name, report);
}

} // namespace

void checkOpenArchive(Ba2Archive &archive, const QString &shown, const CheckOptions &options, CheckReport &report)
{
    checkVersion(archive, shown, options, report);
    // The shift turns bytes into whole MiB, rounding down: 5 GiB is shown as 5120.
    if (archive.fileSize > options.limits.archiveBytes)
        report.add(rule::kArchiveSize, shown, QString(),
                   QStringLiteral("%1 MiB: more than 4 GiB, where the game's tools stop (at about 4,000 MiB)")
                       .arg(archive.fileSize >> 20));
    // Only the start of each .wav is decoded here, into buffers of the size
    // it needs.
    Ba2ItemBuffers buffers(0);
    for (uint32_t i = 0; i < archive.fileCount; ++i) {
        const Ba2FileEntry &e = archive.entries[i];
        const QString name = entryNameText(e.name, e.nameSize);
        checkFileName(name, archive.decodedSize(i), shown, name, report);
        if (archive.isTexture) {
            checkTextureEntry(archive, i, name, shown, options, report);
            // Textures are done here; the storage and sound checks below are for general entries.
            continue;
        }
        if (e.packedSize != 0 && belongsStored(name))
            report.add(rule::kStoredKind, shown, name,
                       QStringLiteral("compressed: sounds, .lip files and string tables belong stored"));
        if (isWaveName(name) && archive.decodedSize(i) > 0) {
            const QByteArray start = entryStart(archive, i, buffers, kWaveHeaderBytes);
            // An empty start means the item gave no bytes, which says nothing about its sound
            // format, so no sound finding is made; verifyArchive below deals with the damage.
            const QString why = start.isEmpty() ? QString() : wavNotPcm(start);
            if (!why.isEmpty())
                report.add(rule::kSoundFormat, shown, name,
                           QStringLiteral("a .wav the game does not play: ") + why + QStringLiteral(" (it plays PCM)"));
        }
    }
    // Asked once, after the quick pass and before the decoding of whole items, the slow part.
    if (!options.goOn()) {
        report.cancelled = true;
        return;
    }
    // Damaged entries are reported one by one even when the run stopped early; the failure code
    // then adds one finding for the archive as a whole.
    const VerifyReport verified = verifyArchive(archive, options.hooks, options.jobs);
    for (const DamagedEntry &issue : verified.issues)
        report.add(rule::kDamaged, shown, issue.name, issue.reason);
    if (verified.failureCode != ExtractCode::Complete)
        report.add(rule::kUnreadable, shown, QString(),
                   QStringLiteral("the check of its items stopped: ") + verified.failure + QLatin1Char(' ') +
                       verified.failureDetail);
}

// The archive lives only for this call. If it cannot be read, one finding carries the reader's
// reason and both result flags stay false; once read, the flags are set before the checks, so a
// cancelled check still returns them.
ArchiveCheckResult checkArchiveFile(const QString &path, const QString &shown, const CheckOptions &options,
                                    CheckReport &report)
{
    ArchiveCheckResult result;
    Ba2Archive archive;
    if (!archive.readArchive(path, ProgressHooks())) {
        report.add(rule::kUnreadable, shown, QString(), archive.readError);
        return result;
    }
    result.read = true;
    result.texture = archive.isTexture;
    checkOpenArchive(archive, shown, options, report);
    return result;
}

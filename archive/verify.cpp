/*
 * Checks an open archive entry by entry without writing anything out. Each entry's name and
 * texture format are tested, then its data is decoded and thrown away, and itemFailure() turns a
 * failing code and the item's sizes into words. An entry with at least one reason becomes one
 * issue, its reasons joined by semicolons.
 */
#include "verify.h"
#include "ba2format.h"
#include "dxgiformats.h"
#include "extractresult.h"

#include <climits>

namespace {

QString itemFailure(int code, uint64_t offset, uint32_t packedSize, uint32_t unpackedSize, uint64_t fileSize)
{
    switch (code) {
    case extract::kReadError: {
        // A packed size of 0 marks data stored uncompressed, which takes up its unpacked size in
        // the file.
        const uint64_t stored = packedSize != 0 ? packedSize : unpackedSize;
        // The offset is compared first so that the subtraction cannot wrap, and offset + stored,
        // which could overflow, is never formed. With a file size of 1000, offset 900 and 200
        // stored bytes, 100 < 200 puts the item outside.
        if (offset > fileSize || fileSize - offset < stored)
            return QStringLiteral("data outside the file (offset %1, %2 bytes, file size %3)")
                .arg(offset)
                .arg(stored)
                .arg(fileSize);
        return QStringLiteral("data cannot be read");
    }
    case extract::kLz4Error:
    case extract::kZlibError:
        if (packedSize != 0 && uint64_t(unpackedSize) > maxDecodedSize(packedSize, code == extract::kLz4Error))
            return QStringLiteral("declares %1 bytes, more than %2 compressed bytes can hold")
                .arg(unpackedSize)
                .arg(packedSize);
        if (code == extract::kZlibError)
            return QStringLiteral("does not inflate (zlib) to its size of %1 bytes").arg(unpackedSize);
        return QStringLiteral("does not decode (LZ4) to its size of %1 bytes").arg(unpackedSize);
    case extract::kNoMemory:
        return QStringLiteral("too large to decode in memory (%1 bytes)").arg(unpackedSize);
    default:
        return extractResultText(code);
    }
}

} // namespace

VerifyReport verifyArchive(Ba2Archive &archive, const ProgressHooks &hooks)
{
    VerifyReport report;
    if (!archive.entries || !archive.file.isOpen())
        return report;
    // Buffers sized to the largest item so far: verification is not bound
    // to extraction's large start size.
    Ba2ItemBuffers buffers(0);
    // The hooks take int while the count is 32-bit unsigned, so larger values are held at INT_MAX.
    hooks.range(0, archive.fileCount > uint32_t(INT_MAX) ? INT_MAX : int(archive.fileCount));
    for (uint32_t i = 0; i < archive.fileCount; ++i) {
        hooks.value(i > uint32_t(INT_MAX) ? INT_MAX : int(i));
        const Ba2FileEntry &e = archive.entries[i];
        const QString name = QString::fromUtf8(e.name);
        QStringList reasons;
        if (!isSafeEntryName(name))
            reasons << QStringLiteral("name leads outside the output folder");
        if (archive.isTexture && dxgiFormatInfo(e.dxgiFormat).kind == DxgiKind::None)
            reasons << QStringLiteral("texture format %1 cannot be described by a DDS header").arg(e.dxgiFormat);
        // Such an entry is reported without being decoded, so it adds nothing to itemsChecked.
        if (!archive.isTexture && e.packedSize != 0 && archive.version == 3) {
            reasons << QStringLiteral("compressed general entry in a version 3 archive (extraction cannot handle it)");
        } else {
            archive.decodeEntry(
                i, buffers, [](const char *, uint64_t) { return true; },
                [&](int k, int code) {
                    ++report.itemsChecked;
                    if (code != extract::kComplete) {
                        const Ba2Item it = archive.item(i, k);
                        const QString why =
                            itemFailure(code, it.offset, it.packedSize, it.unpackedSize, archive.fileSize);
                        // Chunks are numbered from 1 in the text: k = 0 reads "chunk 1: ". A
                        // general entry gets no prefix.
                        reasons << (archive.isTexture ? QStringLiteral("chunk %1: ").arg(k + 1) + why : why);
                    }
                    return true;
                });
        }
        if (!reasons.isEmpty())
            report.issues.push_back({i, name, reasons.join(QStringLiteral("; "))});
    }
    return report;
}

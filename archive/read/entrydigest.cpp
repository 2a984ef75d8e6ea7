/*
 * Feeds SHA-1 with the bytes extraction would write for an entry, or with a loose file's bytes.
 * For an entry, a texture's header goes in first, then the decoded items in index order, through a
 * sink that also counts them. The digest is set only at the end, so every early return leaves it
 * empty and ok() false, even if size already counts some bytes.
 */
#include "read/entrydigest.h"

#include "format/ddsheader.h"

#include <QCryptographicHash>
#include <QFile>

EntryDigest entryDigest(Ba2Archive &archive, uint32_t index, Ba2ItemBuffers &buffers)
{
    EntryDigest out;
    if (!archive.entries || index >= archive.fileCount) {
        out.problem = QStringLiteral("no such entry");
        return out;
    }
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (archive.isTexture) {
        uint8_t image[kDdsHeaderDx10Size];
        prepareDdsHeader(image);
        const int headerSize = buildDdsHeader(archive.entries[index], image);
        if (headerSize <= 0) {
            out.problem = QStringLiteral("DXGI format %1 has no DDS header").arg(archive.entries[index].dxgiFormat);
            return out;
        }
        hash.addData(reinterpret_cast<const char *>(image), headerSize);
        out.size += uint64_t(headerSize);
    }
    const ByteSink sink = [&](const char *data, uint64_t n) {
        while (n > 0) {
            // The length is passed as an int, so a larger block goes in as parts of at most 1 GiB:
            // 2.5 GiB becomes 1, 1 and 0.5.
            const int part = int(std::min<uint64_t>(n, 1u << 30));
            hash.addData(data, part);
            data += part;
            n -= uint64_t(part);
            out.size += uint64_t(part);
        }
        return true;
    };
    const int items = archive.itemCount(index);
    for (int k = 0; k < items; ++k) {
        const ItemResult r = archive.decodeItem(archive.item(index, k), buffers, sink);
        if (!r.ok()) {
            out.problem = (archive.isTexture ? QStringLiteral("chunk %1: ").arg(k + 1) : QString()) + r.detail;
            return out;
        }
    }
    // If nothing was fed in, this is still the 20-byte SHA-1 of no data, so an empty entry is
    // ok().
    out.digest = hash.result();
    return out;
}

EntryDigest fileDigest(const QString &path)
{
    EntryDigest out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.problem = file.errorString();
        return out;
    }
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!hash.addData(&file)) {
        out.problem = file.errorString();
        return out;
    }
    out.size = uint64_t(file.size());
    out.digest = hash.result();
    return out;
}

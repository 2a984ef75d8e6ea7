/*
 * Decodes one archive entry into a single byte array, whole or only its beginning. readEntryBytes
 * turns an index into the entry's list of items and passes it to readEntryItems, which adds up the
 * sizes, settles how many bytes to keep and then decodes item after item through a sink that
 * appends to the result. When an item fails, the bytes gathered so far are cleared, while size and
 * stored stay filled in.
 */
#include "read/entrybytes.h"
#include "format/extractresult.h"

#include <algorithm>
#include <limits>

namespace {

QString tooLargeDetail(uint64_t bytes, uint64_t limit)
{
    return QStringLiteral("%1 bytes to hold, more than the limit of %2").arg(bytes).arg(limit);
}

} // namespace

EntryBytes readEntryBytes(Ba2Archive &archive, uint32_t index, uint64_t limit, EntryPart part)
{
    if (!archive.entries || index >= archive.fileCount || !archive.file.isOpen()) {
        EntryBytes out;
        out.code = ExtractCode::NoArchive;
        out.detail = QStringLiteral("no such entry");
        return out;
    }
    std::vector<Ba2Item> items;
    const int count = archive.itemCount(index);
    items.reserve(size_t(count));
    for (int k = 0; k < count; ++k)
        items.push_back(archive.item(index, k));
    return readEntryItems(archive.file, archive.fileSize, items, archive.isTexture, limit, part);
}

EntryBytes readEntryItems(QFile &file, uint64_t fileSize, const std::vector<Ba2Item> &items, bool texture,
                         uint64_t limit, EntryPart part)
{
    EntryBytes out;
    // A QByteArray holds at most INT_MAX bytes.
    limit = std::min<uint64_t>(limit, uint64_t(std::numeric_limits<int>::max()));
    for (const Ba2Item &item : items) {
        out.size += item.unpackedSize;
        out.stored += storedSize(item);
    }
    // With EntryPart::Start, a limit of 100 and chunks of 80 and 50 bytes, size is 130, keep is
    // 100 and cut is set: the second chunk adds 20 bytes, then its sink refuses more.
    const uint64_t keep = std::min(out.size, limit);
    out.cut = out.size > keep;
    if (part == EntryPart::Whole && out.cut) {
        out.cut = false;
        out.tooLarge = true;
        out.code = ExtractCode::NoMemory;
        out.detail = tooLargeDetail(out.size, limit);
        return out;
    }
    out.data.reserve(int(keep));

    Ba2ItemBuffers buffers(0); // grown to what the items need, nothing more
    for (size_t k = 0; k < items.size() && uint64_t(out.data.size()) < keep; ++k) {
        const Ba2Item &item = items[k];
        const QString where = texture ? QStringLiteral("chunk %1: ").arg(k + 1) : QString();
        // A Start read passes the size check above however large the entry is, so the compressed
        // block needs its own check.
        if (item.codec == ItemCodec::Lz4 && item.packedSize > limit) {
            out.data.clear();
            out.cut = false;
            out.tooLarge = true;
            out.code = ExtractCode::NoMemory;
            out.detail = where + tooLargeDetail(item.packedSize, limit);
            return out;
        }
        bool enough = false;
        const ByteSink sink = [&](const char *data, uint64_t n) {
            const uint64_t room = keep - uint64_t(out.data.size());
            out.data.append(data, int(std::min(n, room)));
            // Once the bytes kept are complete, refusing more stops the
            // decoding of an item whose remaining bytes are not kept.
            enough = out.cut && uint64_t(out.data.size()) == keep;
            return !enough;
        };
        const ItemResult r = decodeItem(file, fileSize, item, buffers, sink);
        // A refusal counts as success only when this sink stopped the item because the kept bytes
        // were complete.
        if (!r.ok() && !(enough && r.code == ItemCode::SinkRefused)) {
            out.data.clear();
            out.cut = false;
            out.code = extractCodeOf(r.code);
            out.detail = where + r.detail;
            return out;
        }
    }
    return out;
}

/*
 * Hands one entry's bytes to a sink in file order, a texture's header first and then each item as
 * it is decoded, and stops at the first failure.
 */
#include "read/entrystream.h"

#include "format/ddsheader.h"
#include "format/extractresult.h"

ExtractResult streamEntry(Ba2Archive &archive, uint32_t index, Ba2ItemBuffers &buffers, const ByteSink &sink)
{
    ExtractResult out;
    if (!archive.entries || index >= archive.fileCount || !archive.file.isOpen()) {
        out.code = ExtractCode::NoArchive;
        out.detail = QStringLiteral("no such entry");
        return out;
    }
    if (archive.isTexture) {
        uint8_t header[kDdsHeaderDx10Size];
        prepareDdsHeader(header);
        const int size = buildDdsHeader(archive.entries[index], header);
        // Checked before the sink is called, so an unsupported format fails without a byte handed
        // over.
        if (size <= 0) {
            out.code = ExtractCode::UnsupportedFormat;
            out.detail = QStringLiteral("DXGI format %1").arg(archive.entries[index].dxgiFormat);
            return out;
        }
        if (!sink(reinterpret_cast<const char *>(header), uint64_t(size))) {
            out.code = ExtractCode::WriteError;
            return out;
        }
    }
    const int items = archive.itemCount(index);
    for (int k = 0; k < items; ++k) {
        const ItemResult r = archive.decodeItem(archive.item(index, k), buffers, sink);
        if (r.ok())
            continue;
        out.code = extractCodeOf(r.code);
        // An empty detail stays empty instead of becoming a bare "chunk 2: ". k counts from 0, so
        // k = 1 is reported as chunk 2.
        out.detail =
            (archive.isTexture && !r.detail.isEmpty() ? QStringLiteral("chunk %1: ").arg(k + 1) : QString()) + r.detail;
        return out;
    }
    return out;
}

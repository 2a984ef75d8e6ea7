// One entry's decoded bytes in memory, for a caller that looks at a single
// entry (the window's preview): all of them, or only the first ones, within
// a limit on the bytes kept.
#pragma once

#include "read/ba2archive.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class QFile;

struct EntryBytes {
    QByteArray data; // the decoded bytes read: all of them, or the first ones when cut
    uint64_t size = 0; // the entry's decoded size: the unpacked sizes of its items
    uint64_t stored = 0; // the bytes its items take in the archive
    bool cut = false; // data holds only the first bytes of the entry
    // Refused before anything was read: holding the bytes would take more
    // than the limit (code is then ExtractCode::NoMemory).
    bool tooLarge = false;
    // Complete, or the failure: ReadError, Lz4Error, ZlibError or NoMemory.
    ExtractCode code = ExtractCode::Complete;
    QString detail; // the reader's reason, "chunk 2: " in front for a texture's chunk
    bool ok() const { return code == ExtractCode::Complete; }
};

enum class EntryPart {
    Whole, // every byte, or nothing when the entry is larger than the limit
    Start, // the first bytes, up to the limit
};

// Reads and decodes entry index of a read archive, and nothing else of it.
// The decoded bytes kept are at most limit; besides them decoding holds a
// window of about 1 MiB, and for an LZ4 item its whole compressed block,
// which must be read at once (an LZ4 item whose block is larger than limit
// is refused as too large). With EntryPart::Start a compressed item is
// decoded only as far as the bytes kept need; damage further on is not seen.
EntryBytes readEntryBytes(Ba2Archive &archive, uint32_t index, uint64_t limit, EntryPart part);

// The same for an entry given by its items (Ba2Archive::item), read from
// file, fileSize bytes long: a file of its own lets another thread than the
// archive's read the entry. texture: the items are a texture's chunks.
EntryBytes readEntryItems(QFile &file, uint64_t fileSize, const std::vector<Ba2Item> &items, bool texture,
                         uint64_t limit, EntryPart part);

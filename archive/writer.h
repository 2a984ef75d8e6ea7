// Writes a BA2 archive from a sorted list of loose files.
//
// The header and entry table go to the archive temporary file, the item
// data to the data temporary file; both are private to the save, in the
// archive's folder (savefile.h). Then the data is appended, the name table
// written, the finished file flushed to the disk and moved over the
// destination in one step, and the folder flushed. The destination is not
// touched before that last step; every failure or Cancel leaves the folder
// as it was, and no file but the destination is ever replaced.
#pragma once

#include "pathrecord.h"
#include "progress.h"

#include <QString>

#include <cstdint>
#include <vector>

class QProgressDialog;

// One piece of data to store: a general file, or one texture chunk.
struct ChunkPlan {
    uint32_t packedSize = 0; // 0 = stored uncompressed
    uint32_t unpackedSize = 0;
    const uint8_t *source = nullptr; // start of the piece in the input buffer
    const uint8_t *packed = nullptr; // the compressed bytes
    uint16_t firstMip = 0;
    uint16_t lastMip = 0;
    uint64_t offset = 0; // data offset of the piece
};

// Writes every record of list, in list order, into a new archive at
// archivePath ('/' separators). textureFormat: "DX10" (every file a DDS
// file) instead of "GNRL". version 1, 2 or 3. zlibLevel 0..9 for versions 1
// and 2 (0 stores); lz4Mode for version 3: 0 stores, 1 LZ4's default
// compressor, 2 the high-memory compressor. Reports progress and shows its
// result box (see writeresult.h) through hooks; returns the result code.
// A record whose file is the destination itself is left out. The records'
// chunkTablePos, chunkCount and cube-map flag are set.
int writeArchive(std::vector<PathRecord> &list, const QString &archivePath, bool textureFormat, int version,
                 int zlibLevel, int lz4Mode, const ProgressHooks &hooks);

// The same under a window-modal progress dialog (archive/widgets).
int writeArchive(std::vector<PathRecord> &list, const QString &archivePath, bool textureFormat, int version,
                 int zlibLevel, int lz4Mode, QProgressDialog *progress);

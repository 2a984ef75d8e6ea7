// Writes a BA2 archive from a sorted list of loose files.
//
// The header and entry table go to the archive temporary file
// (archivePath + ".Korvoer"), the item data to the data temporary file
// ("___Korvo.dat" in the archive's folder); then the data is appended, the
// name table written, and the finished file moved into place. The
// destination is not touched before that last step, and every failure or
// Cancel leaves neither temporary file behind.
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
// The records' chunkTablePos, chunkCount and cube-map flag are set.
int writeArchive(std::vector<PathRecord> &list, const QString &archivePath, bool textureFormat, int version,
                 int zlibLevel, int lz4Mode, const ProgressHooks &hooks);

// The same under a window-modal progress dialog (archive/widgets).
int writeArchive(std::vector<PathRecord> &list, const QString &archivePath, bool textureFormat, int version,
                 int zlibLevel, int lz4Mode, QProgressDialog *progress);

// The two temporary files of a save to archivePath.
QString archiveTempPath(const QString &archivePath);
QString dataTempPath(const QString &archivePath);

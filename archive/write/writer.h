// Writes a BA2 archive from a sorted list of loose files.
//
// The archive is made in one temporary file private to the save, in the
// archive's folder (savefile.h), and every byte of data reaches it once:
// the header and the entry table get their space at the start (for a
// texture archive a first pass reads each DDS header to size them), the
// data follows straight behind at its final offsets, then the name table,
// and last the header and the entry table go into their space. The
// finished file is flushed to the disk and moved over the destination in
// one step, and the folder flushed. The destination is not touched before
// that last step; every failure or Cancel leaves the folder as it was, and
// no file but the destination is ever replaced.
//
// Pieces are compressed by worker threads while the calling thread reads
// the files ahead and writes the finished pieces in list order, so the
// archive is byte for byte the one a single thread writes. The calling
// thread does every read, write, hook call and Cancel check itself, and
// calls the hooks' keep-alive (stayResponsive()) between files, between
// blocks of large files and every few tens of milliseconds while it waits.
#pragma once

#include "write/chunkplan.h"
#include "write/pathrecord.h"
#include "progress.h"

#include <QString>

#include <cstdint>
#include <vector>

class QProgressDialog;

// Writes every record of list, in list order, into a new archive at
// archivePath ('/' separators). textureFormat: "DX10" (every file a DDS
// file) instead of "GNRL". version 1, 2 or 3. zlibLevel 0..9 for versions 1
// and 2 (0 stores); lz4Mode for version 3: 0 stores, 1 LZ4's default
// compressor, 2 the high-memory compressor. Reports progress and shows its
// result box (see writeresult.h) through hooks; returns the result code.
// A record whose file is the destination itself is left out. The records'
// chunkTablePos, chunkCount and cube-map flag are set. jobs: threads that
// compress (OrderedPool::workersFor: 0 or less one per core, 1 none
// besides the caller, which then compresses between its reads and writes).
int writeArchive(std::vector<PathRecord> &list, const QString &archivePath, bool textureFormat, int version,
                 int zlibLevel, int lz4Mode, const ProgressHooks &hooks, int jobs = 0);

// The same under a window-modal progress dialog (archive/widgets), with a
// thread per core.
int writeArchive(std::vector<PathRecord> &list, const QString &archivePath, bool textureFormat, int version,
                 int zlibLevel, int lz4Mode, QProgressDialog *progress);

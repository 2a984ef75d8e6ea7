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
// The work is a pipeline of stages, each on threads of its own and joined
// by bounded queues, the one into the write stage ordered by list
// position: plan (writeplan.h), read (readstage.h), compress
// (compressstage.h), write (writestage.h) and place (placestage.h). The calling thread only conducts: it shows the progress,
// calls the hooks' keep-alive (stayResponsive()) every few tens of
// milliseconds and answers Cancel. Pieces are written
// in list order by one thread, so the archive is byte for byte the same for
// any number of threads.
#pragma once

#include "format/writeresult.h"
#include "write/chunkplan.h"
#include "write/pathrecord.h"
#include "write/writeoptions.h"
#include "progress.h"

#include <QString>

#include <cstdint>
#include <vector>

// Writes every record of list, in list order, into a new archive at
// archivePath ('/' separators) with the settings of options. Reports
// progress through hooks; returns the result (its box is writeResultBox in
// report/writebox.h), and fills summary when given. A record whose
// file is the destination itself is left out. The records' chunkTablePos,
// chunkCount and cube-map flag are set.
WriteResult writeArchive(std::vector<PathRecord> &list, const QString &archivePath, const WriteOptions &options,
                 const ProgressHooks &hooks, WriteSummary *summary = nullptr);

// The settings one by one, as the window keeps them: a texture archive or
// a general one, the version, zlib level and LZ4 mode as numbers, jobs and
// summary, as in WriteOptions and above.
WriteResult writeArchive(std::vector<PathRecord> &list, const QString &archivePath, bool textureFormat, int version,
                 int zlibLevel, int lz4Mode, const ProgressHooks &hooks, int jobs = 0, WriteSummary *summary = nullptr);

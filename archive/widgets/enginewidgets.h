// The reader, the extraction and the writer under Qt widgets: the
// status-bar progress bar of a read, the window-modal progress dialog of
// an extraction or a save, and the result box each shows at its end
// (runResultBox). These live here, beside the hooks they bind
// (qtprogress.h), so that no header of the engine names a widget.
#pragma once

#include "format/extractresult.h"
#include "format/writeresult.h"
#include "read/ba2archive.h"
#include "write/pathrecord.h"

#include <QString>

#include <cstdint>
#include <vector>

class QProgressBar;
class QProgressDialog;

// readArchive with its progress on bar; a refusal that has a box of its
// own (report/readbox.h) shows it.
bool readArchiveWithBar(Ba2Archive &archive, const QString &path, QProgressBar *bar);

// extractAll / extractEntries under dialog, then the "Extract All" box.
ExtractCode extractAllWithDialog(Ba2Archive &archive, const QString &outputDir, QProgressDialog *dialog);
ExtractCode extractEntriesWithDialog(Ba2Archive &archive, const QString &outputDir,
                                     const std::vector<uint32_t> &indexes, QProgressDialog *dialog);

// writeArchive with the settings one by one under dialog, with a thread per
// CPU, then the "Save Archive" box (none for an empty list).
WriteCode writeArchiveWithDialog(std::vector<PathRecord> &list, const QString &archivePath, bool textureFormat,
                                 int version, int zlibLevel, int lz4Mode, QProgressDialog *dialog);

/*
 * Runs the engine's read, extract and write calls with their progress shown in Qt widgets, then
 * reports the outcome in a result box. Each function returns the engine's own result unchanged, so
 * the box only informs and callers still decide by the code.
 */
#include "enginewidgets.h"
#include "qtprogress.h"
#include "report/extractbox.h"
#include "report/readbox.h"
#include "report/writebox.h"
#include "write/writer.h"

bool readArchiveWithBar(Ba2Archive &archive, const QString &path, QProgressBar *bar)
{
    const bool read = archive.readArchive(path, hooksForBar(bar));
    ResultBox box;
    // readRefusalBox() both fills the box and decides whether there is one: a failed read for
    // which it answers false returns without a box.
    if (!read && readRefusalBox(archive, box))
        runResultBox(box);
    return read;
}

ExtractCode extractAllWithDialog(Ba2Archive &archive, const QString &outputDir, QProgressDialog *dialog)
{
    const ExtractCode code = archive.extractAll(outputDir, hooksForDialog(dialog));
    // Built from the result kept in the archive, so this must follow the extraction.
    runResultBox(extractResultBox(archive.extractResult));
    return code;
}

ExtractCode extractEntriesWithDialog(Ba2Archive &archive, const QString &outputDir,
                                     const std::vector<uint32_t> &indexes, QProgressDialog *dialog)
{
    const ExtractCode code = archive.extractEntries(outputDir, indexes, hooksForDialog(dialog));
    runResultBox(extractResultBox(archive.extractResult));
    return code;
}

WriteCode writeArchiveWithDialog(std::vector<PathRecord> &list, const QString &archivePath, bool textureFormat,
                                 int version, int zlibLevel, int lz4Mode, QProgressDialog *dialog)
{
    WriteSummary summary;
    const WriteResult result = writeArchive(list, archivePath, textureFormat, version, zlibLevel, lz4Mode,
                                            hooksForDialog(dialog), 0, &summary);
    // An empty list gets no box; the caller learns of it from the returned code alone.
    if (result.code != WriteCode::EmptyList)
        runResultBox(writeResultBox(result, summary));
    return result.code;
}

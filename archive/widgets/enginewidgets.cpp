#include "enginewidgets.h"
#include "qtprogress.h"
#include "write/writer.h"

bool readArchiveWithBar(Ba2Archive &archive, const QString &path, QProgressBar *bar)
{
    return archive.readArchive(path, hooksForBar(bar));
}

ExtractCode extractAllWithDialog(Ba2Archive &archive, const QString &outputDir, QProgressDialog *dialog)
{
    return archive.extractAll(outputDir, hooksForDialog(dialog));
}

ExtractCode extractEntriesWithDialog(Ba2Archive &archive, const QString &outputDir, const std::vector<uint32_t> &indexes,
                             QProgressDialog *dialog)
{
    return archive.extractEntries(outputDir, indexes, hooksForDialog(dialog));
}

WriteCode writeArchiveWithDialog(std::vector<PathRecord> &list, const QString &archivePath, bool textureFormat,
                           int version, int zlibLevel, int lz4Mode, QProgressDialog *dialog)
{
    return writeArchive(list, archivePath, textureFormat, version, zlibLevel, lz4Mode, hooksForDialog(dialog));
}

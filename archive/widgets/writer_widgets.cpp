// The archive writer as the Save command calls it: under its progress dialog.
#include "qtprogress.h"
#include "write/writer.h"

int writeArchive(std::vector<PathRecord> &list, const QString &archivePath, const WriteOptions &options,
                 QProgressDialog *progress, WriteSummary *summary)
{
    return writeArchive(list, archivePath, options, hooksForDialog(progress), summary);
}

int writeArchive(std::vector<PathRecord> &list, const QString &archivePath, bool textureFormat, int version,
                 int zlibLevel, int lz4Mode, QProgressDialog *progress)
{
    return writeArchive(list, archivePath, textureFormat, version, zlibLevel, lz4Mode, hooksForDialog(progress));
}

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
    WriteOptions options;
    options.textureFormat = textureFormat;
    options.version = version;
    options.zlibLevel = zlibLevel;
    options.lz4Mode = lz4Mode;
    return writeArchive(list, archivePath, options, progress);
}

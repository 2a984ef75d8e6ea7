// The archive writer under a window-modal progress dialog.
#include "qtprogress.h"
#include "write/writer.h"

int writeArchive(std::vector<PathRecord> &list, const QString &archivePath, bool textureFormat, int version,
                 int zlibLevel, int lz4Mode, QProgressDialog *progress)
{
    return writeArchive(list, archivePath, textureFormat, version, zlibLevel, lz4Mode, hooksForDialog(progress));
}

#include "outputfolder.h"

#include "output.h"

#include <QDir>
#include <QFileInfo>

#include "system/systemerror.h"

bool makeOutputFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        return true; // a file of that name is the run's own "not a folder"
    const QString absolute = QDir::cleanPath(info.absoluteFilePath());
    const QStringList parts = absolute.split(QLatin1Char('/'));
    QString p;
    for (int i = 0; i < parts.size(); ++i) {
        p += (i ? QStringLiteral("/") : QString()) + parts[i];
        // A file in the way is met by the next folder's mkdir, which says so.
        if (p.isEmpty() || QFileInfo(p).isDir() || (i + 1 < parts.size() && QFileInfo::exists(p)))
            continue;
        if (!QDir().mkdir(p)) {
            // Right after the call, the system's error is mkdir's.
            cliError(QStringLiteral("cannot make the output folder %1: %2").arg(p, lastSystemErrorText()));
            return false;
        }
    }
    return true;
}

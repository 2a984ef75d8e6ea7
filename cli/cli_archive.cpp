#include "cli_archive.h"

#include "output.h"

#include "system/pipeordevice.h"

#include <QFileInfo>

bool openArchiveForCli(Ba2Archive &archive, const QString &path)
{
    const QFileInfo info(path);
    // A named pipe on Windows exists for no QFileInfo, and a read of it
    // waits for its server: its kind is asked first.
    if (path == QLatin1String("-") || isPipeOrDevice(path) || (info.exists() && !info.isFile())) {
        const QString what = path == QLatin1String("-") ? QStringLiteral("standard input")
                             : info.isDir()             ? QStringLiteral("a folder")
                                                        : QStringLiteral("a pipe or a device");
        cliError(
            QStringLiteral("cannot read %1: the archive must be a regular file, not %2 [not-a-file]").arg(path, what));
        return false;
    }
    if (archive.readArchive(path, ProgressHooks()))
        return true;
    cliError(QStringLiteral("cannot read %1: %2 [%3]")
                 .arg(path, archive.readError, QString::fromLatin1(readReasonCode(archive.readReason))));
    return false;
}

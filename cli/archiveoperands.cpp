/*
 * Expands operands into a flat list of archive paths: the operands' order is kept, and only the
 * names within one folder are sorted. The list is emptied first, and after a failure it may hold
 * the paths gathered so far.
 */
#include "archiveoperands.h"

#include "output.h"

#include "read/datafolder.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

bool severalArchives(const QStringList &operands)
{
    // One folder counts as several whatever it holds, even a single archive or none.
    return operands.size() > 1 || (operands.size() == 1 && QFileInfo(operands[0]).isDir());
}

bool expandArchiveOperands(const QStringList &operands, FolderOrder order, QStringList &paths)
{
    paths.clear();
    for (const QString &operand : operands) {
        // A path that does not exist is no folder either, so it passes through unchanged and
        // without a message.
        if (!QFileInfo(operand).isDir()) {
            paths << operand;
            continue;
        }
        QStringList names;
        QString why;
        if (order == FolderOrder::LoadOrder) {
            if (!dataFolderArchiveOrder(operand, dataFolderRules(Game::Fallout4), nullptr, names, &why)) {
                cliError(QStringLiteral("cannot list the folder %1: %2").arg(operand, why));
                return false;
            }
        } else {
            const QDir dir(operand);
            // entryList() returns an empty list for an unreadable folder too, which would then be
            // reported as one without archives.
            if (!dir.isReadable()) {
                cliError(QStringLiteral("cannot list the folder %1: permission denied").arg(operand));
                return false;
            }
            names = dir.entryList({QStringLiteral("*.ba2")}, QDir::Files | QDir::Hidden, QDir::NoSort);
            std::sort(names.begin(), names.end(),
                      [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        }
        if (names.isEmpty())
            cliError(QStringLiteral("no archive (*.ba2) in the folder %1").arg(operand));
        // Both "Data" and "Data/" give "Data/x.ba2".
        const QString prefix = operand.endsWith(QLatin1Char('/')) ? operand : operand + QLatin1Char('/');
        for (const QString &n : names)
            paths << prefix + n;
    }
    return true;
}

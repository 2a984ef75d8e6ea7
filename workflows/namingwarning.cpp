/*
 * Judges a folder by its own name and by the files directly inside it, without descending into
 * sub-folders, and words the warning from that.
 */
#include "namingwarning.h"

#include <QDir>
#include <QFileInfo>

QString gameNamingWarning(const QString &folder)
{
    const QFileInfo info(folder);
    const QString name = info.fileName();
    // A single file gets no warning, nor does a path ending in a slash, whose fileName() is empty.
    if (name.isEmpty() || !info.isDir())
        return QString();
    const bool dataFolder = name.compare(QLatin1String("data"), Qt::CaseInsensitive) == 0;
    const bool holdsPlugin =
        !QDir(folder)
             .entryList({QStringLiteral("*.esp"), QStringLiteral("*.esm"), QStringLiteral("*.esl")}, QDir::Files)
             .isEmpty();
    if (!dataFolder && !holdsPlugin)
        return QString();
    return QStringLiteral("Names begin with ") + name.toLower() +
           QStringLiteral("/: the game expects meshes/, textures/\u2026; load the folders inside ") + name +
           QStringLiteral(" instead");
}

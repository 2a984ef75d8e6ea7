/*
 * Ties the general hidden-temporary functions to a single name pattern, kSaveTemps, so that
 * naming, recognising and clearing away temporaries cannot disagree about which files belong to
 * saves.
 */
#include "system/savetemps.h"

#include <QFile>

namespace {

constexpr HiddenTempKind kSaveTemps{".korvo-save-", 24};

} // namespace

QByteArray newSaveTempName()
{
    return newHiddenTempName(kSaveTemps);
}

QString newSaveTempPath(const QString &folder)
{
    return folder + QLatin1Char('/') + QFile::decodeName(newSaveTempName());
}

bool isSaveTempName(const QByteArray &fileName)
{
    return isHiddenTempName(kSaveTemps, fileName);
}

int removeStaleSaveTemps(const QString &folder)
{
    return removeStaleHiddenTemps(kSaveTemps, folder);
}

#if !defined(Q_OS_WIN)
int removeStaleSaveTempsAt(int folderFd)
{
    return removeStaleHiddenTempsAt(kSaveTemps, folderFd);
}
#endif

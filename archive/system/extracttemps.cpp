/*
 * Ties the shared hidden-temporary functions to a single kind, so that making, recognising and
 * removing names all follow the same form.
 */
#include "system/extracttemps.h"

namespace {

// A whole name is 15 + 16 + 4 = 35 bytes.
constexpr HiddenTempKind kExtractTemps{".korvo-extract-", 16};

} // namespace

QByteArray newExtractTempName()
{
    return newHiddenTempName(kExtractTemps);
}

bool isExtractTempName(const QByteArray &fileName)
{
    return isHiddenTempName(kExtractTemps, fileName);
}

int removeStaleExtractTemps(int folderFd, const QString &folderPath)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(folderFd);
    return removeStaleHiddenTemps(kExtractTemps, folderPath);
#else
    Q_UNUSED(folderPath);
    return removeStaleHiddenTempsAt(kExtractTemps, folderFd);
#endif
}

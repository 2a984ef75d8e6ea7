/*
 * Words an extraction's outcome as a message box: the overload taking a whole result only hands
 * its parts to the other, where isExtractFailure alone decides the icon, the heading line and
 * whether detail is shown.
 */
#include "report/extractbox.h"

ResultBox extractResultBox(ExtractCode code, const QString &subject, const QString &detail)
{
    ResultBox box;
    box.text = QStringLiteral("Extract All");
    if (!isExtractFailure(code)) {
        box.icon = BoxIcon::Information;
        box.informativeText = extractResultText(code, subject);
    } else {
        box.icon = BoxIcon::Warning;
        box.informativeText = QStringLiteral("Extract All Error.\n ") + extractResultText(code, subject);
        if (!detail.isEmpty())
            box.informativeText += QLatin1Char('\n') + detail;
    }
    return box;
}

ResultBox extractResultBox(const ExtractResult &result)
{
    return extractResultBox(result.code, result.subject, result.detail);
}

/*
 * Composes the reason texts, every "bytes" wording coming from one shared helper.
 */
#include "write/writereasons.h"

QString bytesText(uint64_t n)
{
    // The cast keeps %llu right where uint64_t is unsigned long.
    return QString::asprintf("%llu bytes", static_cast<unsigned long long>(n));
}

QString bufferFailure(uint64_t n)
{
    return QStringLiteral("a buffer of %1 could not be allocated").arg(bytesText(n));
}

QString sizeChangedReason(uint64_t read, uint64_t sizeNow)
{
    // For 100 and 120: "read 100 of its 120 bytes".
    return QStringLiteral("read %1 of its %2").arg(read).arg(bytesText(sizeNow));
}

QString textureChangedReason()
{
    return QStringLiteral("the file changed while the archive was being written");
}

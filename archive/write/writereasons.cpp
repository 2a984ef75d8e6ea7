/*
 * Turns sizes and file names into the sentences a save reports; the result codes stay with the
 * callers.
 */
#include "write/writereasons.h"

QString bytesText(uint64_t n)
{
    // The cast matches %llu where uint64_t is unsigned long.
    return QString::asprintf("%llu bytes", static_cast<unsigned long long>(n));
}

QString bufferFailure(uint64_t n)
{
    return QStringLiteral("a buffer of %1 could not be allocated").arg(bytesText(n));
}

QString sizeChangedReason(uint64_t sizeOpened, uint64_t sizeNow)
{
    // Equal sizes would come out as "shrank", so call this only when they differ.
    return QStringLiteral("it %1 during the save, from %2 to %3")
        .arg(sizeNow > sizeOpened ? QStringLiteral("grew") : QStringLiteral("shrank"), bytesText(sizeOpened),
             bytesText(sizeNow));
}

QString endedEarlyReason(uint64_t read, uint64_t size)
{
    return QStringLiteral("it shrank during the save: it ended after %1 of its %2").arg(read).arg(bytesText(size));
}

QString trailingBytesNote(const QString &file, uint64_t bytes)
{
    // One arg() call fills both places, so a "%2" within a file name stays untouched.
    return QStringLiteral("%1: the %2 after its last mip level are left out (a texture entry holds its mip levels only)")
        .arg(file, bytesText(bytes));
}

QString textureChangedReason()
{
    return QStringLiteral("the file changed while the archive was being written");
}

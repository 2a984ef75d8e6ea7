/*
 * Tells by the lower-cased extension alone whether a file is of a listed kind; an absent or
 * out-of-range extension counts as none.
 */
#include "write/storedkinds.h"

#include <QByteArray>


bool storedByKind(const PathRecord &rec)
{
    static const char *const kinds[] = {"wem", "fuz", "xwm", "wav", "lip", "swf", "pex", "strings", "dlstrings", "ilstrings"};
    if (rec.extLength == 0 || int(rec.extStart) + int(rec.extLength) > rec.path.size())
        return false;
    const QByteArray ext = rec.path.mid(rec.extStart, rec.extLength).toLower();
    for (const char *kind : kinds)
        if (ext == kind)
            return true;
    return false;
}

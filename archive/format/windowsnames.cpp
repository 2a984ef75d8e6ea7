/*
 * Checks a '/'-separated name part by part against the rules for Windows file names.
 * windowsCanHoldName and windowsRefusesName share the character and device tests, but only the
 * first also turns down a part that ends in a space or a dot: "a./b" cannot be held, yet is not
 * refused. An empty part passes both, so "a//b" does too.
 */
#include "format/windowsnames.h"

#include <QStringView>
#include <QVector>

namespace {

bool reservedCharacter(QChar c)
{
    return c.unicode() < 0x20 || c == QLatin1Char(':') || c == QLatin1Char('*') || c == QLatin1Char('?') ||
           c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('|') || c == QLatin1Char('"');
}

// The part before its first dot, without the spaces before that dot, is
// what Windows compares with its device names.
bool deviceName(QStringView part)
{
    // "con .txt" is cut to "con " and then to "con", a device; ".con" has an empty stem and is
    // none.
    const int dot = part.indexOf(QLatin1Char('.'));
    QStringView stem = dot < 0 ? part : part.left(dot);
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    for (const char *device : {"con", "prn", "aux", "nul"})
        if (stem.compare(QLatin1String(device), Qt::CaseInsensitive) == 0)
            return true;
    // What is left to match is com or lpt plus one character, so "com10" ends here and "com0"
    // fails the digit test below.
    if (stem.size() != 4)
        return false;
    const QStringView kind = stem.left(3);
    if (kind.compare(QLatin1String("com"), Qt::CaseInsensitive) != 0 &&
        kind.compare(QLatin1String("lpt"), Qt::CaseInsensitive) != 0)
        return false;
    const char16_t n = stem[3].unicode();
    return (n >= u'1' && n <= u'9') || n == u'\u00b9' || n == u'\u00b2' || n == u'\u00b3';
}

bool partCanBeHeld(QStringView part)
{
    if (part.isEmpty())
        return true; // no part of a name made from a path is empty
    for (const QChar c : part)
        if (reservedCharacter(c))
            return false;
    if (part.endsWith(QLatin1Char(' ')) || part.endsWith(QLatin1Char('.')))
        return false;
    return !deviceName(part);
}

} // namespace

bool windowsCanHoldName(const QString &name)
{
    const QStringView all(name);
    int start = 0;
    for (;;) {
        const int slash = name.indexOf(QLatin1Char('/'), start);
        // With no further slash the part runs to the end of the name: "a/b" gives "a" from 0, then
        // "b" from 2.
        const QStringView part = all.mid(start, (slash < 0 ? all.size() : slash) - start);
        if (!partCanBeHeld(part))
            return false;
        if (slash < 0)
            return true;
        start = slash + 1;
    }
}

bool windowsRefusesName(const QString &name)
{
    for (const QStringRef &ref : name.splitRef(QLatin1Char('/'))) {
        const QStringView part(ref);
        for (const QChar c : part)
            if (reservedCharacter(c))
                return true;
        if (!part.isEmpty() && deviceName(part))
            return true;
    }
    return false;
}

char16_t controlCharacterIn(const QString &name)
{
    for (const QChar c : name)
        if (c.unicode() < 0x20)
            return c.unicode();
    return 0;
}

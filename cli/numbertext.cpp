/*
 * Formats counts, sizes, durations and percentages as short text that does not vary with the
 * user's locale.
 */
#include "numbertext.h"

#include <cmath>

void appendGrouped(QByteArray &out, uint64_t n)
{
    // Twenty digits are enough for the largest uint64_t, 18446744073709551615.
    char digits[20];
    int count = 0;
    do {
        digits[count++] = char('0' + n % 10);
        n /= 10;
    } while (n != 0);
    // The digits were stored last first, so i is also the number still to come: 1234567 gets its
    // commas after i = 6 and i = 3.
    for (int i = count - 1; i >= 0; --i) {
        out.append(digits[i]);
        if (i > 0 && i % 3 == 0)
            out.append(',');
    }
}

QString groupedText(uint64_t n)
{
    QByteArray b;
    appendGrouped(b, n);
    return QString::fromLatin1(b);
}

QString sizeText(uint64_t bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    static const char *const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
    double value = double(bytes) / 1024;
    int unit = 0;
    // The limit of 4 is the index of the last unit, so larger sizes stay in PiB.
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

QString durationText(double seconds)
{
    // Written as a negation so that NaN, which fails every comparison, becomes 0 just as a
    // negative value does.
    if (!(seconds >= 0))
        seconds = 0;
    if (seconds < 10)
        return QStringLiteral("%1 s").arg(seconds, 0, 'f', 1);
    // Rounded once before it is split, so the parts agree: 59.6 becomes 60 and shows as "1:00".
    const qint64 whole = qint64(std::llround(seconds));
    if (whole < 60)
        return QStringLiteral("%1 s").arg(whole);
    const QString ss = QStringLiteral("%1").arg(whole % 60, 2, 10, QLatin1Char('0'));
    if (whole < 3600)
        return QStringLiteral("%1:%2").arg(whole / 60).arg(ss);
    return QStringLiteral("%1:%2:%3").arg(whole / 3600).arg(whole / 60 % 60, 2, 10, QLatin1Char('0')).arg(ss);
}

QString percentText(uint64_t part, uint64_t whole)
{
    if (whole == 0)
        return QStringLiteral("-");
    // Converted before multiplying, so that part times 100 cannot overflow 64 bits.
    return QStringLiteral("%1 %").arg(double(part) * 100.0 / double(whole), 0, 'f', 1);
}

#include "read/namepatterns.h"

#include "read/ba2archive.h"
#include "format/entrynametext.h"

#include <QVector>

namespace {

// A character as the regular expression spells it: letters and digits as
// they are, everything else as its code point, so that no character of a
// name can take on a meaning of the expression's syntax.
void appendCharacter(QString &re, uint c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        re += QChar(ushort(c));
    else
        re += QStringLiteral("\\x{%1}").arg(c, 0, 16);
}

uint separatorFor(uint c)
{
    return c == '\\' ? uint('/') : c;
}

// The class that begins after the "[" at p[start]: appended to re, and the
// index after its "]" returned; -1 when it is never closed (the "[" is then
// a plain character). A range whose ends are out of order sets *badRange.
int appendClass(QString &re, const QVector<uint> &p, int start, QString *badRange)
{
    const int n = p.size();
    int i = start;
    const bool negated = i < n && (p[i] == '!' || p[i] == '^');
    if (negated)
        ++i;
    const int first = i;
    int close = first < n && p[first] == ']' ? first + 1 : first;
    while (close < n && p[close] != ']')
        ++close;
    if (close >= n)
        return -1;

    re += negated ? QStringLiteral("[^") : QStringLiteral("[");
    for (int k = first; k < close; ++k) {
        const uint lo = separatorFor(p[k]);
        if (k + 2 < close && p[k + 1] == '-') {
            const uint hi = separatorFor(p[k + 2]);
            if (hi < lo && badRange->isEmpty())
                *badRange = QString::fromUcs4(&p[k], 3);
            appendCharacter(re, lo);
            re += QLatin1Char('-');
            appendCharacter(re, hi);
            k += 2;
        } else {
            appendCharacter(re, lo);
        }
    }
    re += QLatin1Char(']');
    return close + 1;
}

// The anchored expression for glob, or the empty string with *error set:
// the glob, less the separators it ends with, followed by nothing or by a
// "/" and anything (the names below a folder it matches).
QString expressionFor(const QString &glob, QString *error)
{
    QVector<uint> p = glob.toUcs4();
    while (p.size() > 1 && separatorFor(p.back()) == '/')
        p.removeLast();
    QString re = QStringLiteral("\\A(?:");
    QString badRange;
    for (int i = 0; i < p.size(); ++i) {
        const uint c = p[i];
        if (c == '*') {
            re += QStringLiteral(".*");
        } else if (c == '?') {
            re += QLatin1Char('.');
        } else if (c == '[') {
            const int next = appendClass(re, p, i + 1, &badRange);
            if (next < 0)
                appendCharacter(re, c);
            else
                i = next - 1;
        } else {
            appendCharacter(re, separatorFor(c));
        }
    }
    if (!badRange.isEmpty()) {
        *error = QStringLiteral("the range %1 is out of order").arg(badRange);
        return QString();
    }
    return re + QStringLiteral(")(?:/.*)?\\z");
}

} // namespace

bool compileNamePatterns(const QStringList &globs, NamePatternList &out, QString *error)
{
    out.clear();
    out.reserve(size_t(globs.size()));
    for (const QString &glob : globs) {
        QString why;
        const QString expression = expressionFor(glob, &why);
        QRegularExpression re(expression, QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption |
                                              QRegularExpression::DontCaptureOption);
        if (why.isEmpty() && !re.isValid())
            why = re.errorString();
        if (!why.isEmpty()) {
            out.clear();
            if (error)
                *error = QStringLiteral("invalid pattern '%1': %2").arg(glob, why);
            return false;
        }
        re.optimize();
        out.push_back(std::move(re));
    }
    return true;
}

bool matchesNamePattern(const QString &name, const NamePatternList &patterns)
{
    for (const QRegularExpression &re : patterns) {
        if (re.match(name).hasMatch())
            return true;
    }
    return false;
}

std::vector<uint32_t> selectEntries(const Ba2Archive &archive, const NamePatternList &include,
                                    const NamePatternList &exclude)
{
    std::vector<uint32_t> chosen;
    if (!archive.entries)
        return chosen;
    for (uint32_t i = 0; i < archive.fileCount; ++i) {
        const char *stored = archive.entries[i].name;
        const QString name = entryNameText(stored);
        if ((include.empty() || matchesNamePattern(name, include)) && !matchesNamePattern(name, exclude))
            chosen.push_back(i);
    }
    return chosen;
}

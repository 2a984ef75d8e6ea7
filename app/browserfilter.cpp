#include "browserfilter.h"

#include "format/entrynametext.h"
#include "read/ba2archive.h"

#include <cstring>

namespace {

inline char fold(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

QByteArray foldAscii(QByteArray bytes)
{
    for (char &c : bytes)
        c = fold(c);
    return bytes;
}

bool isAscii(const QByteArray &bytes)
{
    for (char c : bytes) {
        if (uchar(c) >= 0x80)
            return false;
    }
    return true;
}

bool isAscii(const char *s)
{
    for (; *s; ++s) {
        if (uchar(*s) >= 0x80)
            return false;
    }
    return true;
}

// Whether name starts with prefix (already folded) ignoring ASCII case.
bool startsFolded(const char *name, const QByteArray &prefix)
{
    for (int i = 0; i < prefix.size(); ++i) {
        if (!name[i] || fold(name[i]) != prefix[i])
            return false;
    }
    return true;
}

// Whether part (folded) occurs in name ignoring ASCII case.
bool containsFolded(const char *name, const QByteArray &part)
{
    const size_t n = size_t(part.size());
    if (n == 0)
        return true;
    const char first = part[0];
    const char firstUpper = first >= 'a' && first <= 'z' ? char(first - 32) : first;
    for (const char *p = name; *p; ++p) {
        if (*p != first && *p != firstUpper)
            continue;
        size_t k = 1;
        while (k < n && p[k] && fold(p[k]) == part[int(k)])
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

} // namespace

bool compileBrowserFilter(const QString &text, const QString &folder, BrowserFilter &out, QString *error)
{
    out = BrowserFilter();
    QString typed = text.trimmed();
    typed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString limit = folder;
    if (!limit.isEmpty() && !limit.endsWith(QLatin1Char('/')))
        limit += QLatin1Char('/');
    out.any = typed.isEmpty() && limit.isEmpty();
    out.folderText = limit;
    out.folder = foldAscii(limit.toUtf8());
    if (typed.contains(QLatin1Char('*')) || typed.contains(QLatin1Char('?')) || typed.contains(QLatin1Char('['))) {
        out.pattern = true;
        return compileNamePatterns({typed}, out.patterns, error);
    }
    out.partText = typed;
    out.part = foldAscii(typed.toUtf8());
    return true;
}

bool browserFilterAccepts(const BrowserFilter &filter, const char *name)
{
    if (filter.any)
        return true;
    if (!name)
        name = "";
    const bool ascii = isAscii(name);
    if (!filter.folder.isEmpty()) {
        if (ascii || isAscii(filter.folder) ? !startsFolded(name, filter.folder)
                                            : !entryNameText(name).startsWith(filter.folderText, Qt::CaseInsensitive))
            return false;
    }
    if (filter.pattern)
        return matchesNamePattern(entryNameText(name), filter.patterns);
    if (ascii || isAscii(filter.part))
        return containsFolded(name, filter.part);
    return entryNameText(name).contains(filter.partText, Qt::CaseInsensitive);
}

std::vector<uint32_t> filterRows(const BrowserSnapshot &snapshot, const BrowserFilter &filter)
{
    std::vector<uint32_t> shown;
    if (!snapshot.rows || !snapshot.order)
        return shown;
    const std::vector<BrowserRow> &rows = *snapshot.rows;
    for (uint32_t r : *snapshot.order) {
        const BrowserRow &row = rows[r];
        const Ba2Archive &a = *snapshot.archives[row.archive];
        if (browserFilterAccepts(filter, a.entries[row.entry].name))
            shown.push_back(r);
    }
    return shown;
}

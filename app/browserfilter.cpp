/*
 * Turns the typed text and the chosen folder into a BrowserFilter once, then tests entry names
 * against it row by row. Text and folder are kept in two forms: folded UTF-8 bytes for a fast
 * comparison without conversion, and a QString for when name and filter both go beyond ASCII.
 * filterRows walks the whole order of the snapshot, in slices on up to four threads when the table
 * is large, and gives back row numbers in that order. The slices share nothing they write to, so
 * no lock is needed.
 */
#include "browserfilter.h"

#include "format/entrynametext.h"
#include "read/ba2archive.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

namespace {

// Bytes from 0x80 up pass unchanged, so UTF-8 sequences stay whole.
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
    // The test of name[i] ends the loop at the closing zero of a name shorter than the prefix.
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
    // The first byte is looked for in both cases, so that most positions are passed over without
    // folding.
    const char first = part[0];
    const char firstUpper = first >= 'a' && first <= 'z' ? char(first - 32) : first;
    for (const char *p = name; *p; ++p) {
        if (*p != first && *p != firstUpper)
            continue;
        // Starts at 1, as the first byte has matched; testing p[k] keeps the loop inside the name.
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
    // The closing slash keeps the folder "textures/arm" from taking in "textures/armor/a.dds".
    if (!limit.isEmpty() && !limit.endsWith(QLatin1Char('/')))
        limit += QLatin1Char('/');
    out.any = typed.isEmpty() && limit.isEmpty();
    out.folderText = limit;
    out.folder = foldAscii(limit.toUtf8());
    // The folder fields are set by now, so a pattern is limited to the folder as well. Only this
    // branch can return false.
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
        // One ASCII side is enough to compare bytes: a byte from 0x80 up on the other side equals
        // no ASCII byte, so it simply does not match.
        if (ascii || isAscii(filter.folder) ? !startsFolded(name, filter.folder)
                                            : !entryNameText(name).startsWith(filter.folderText, Qt::CaseInsensitive))
            return false;
    }
    if (filter.pattern)
        return matchesNamePattern(entryNameText(name), filter.patterns);
    // An empty part counts as ASCII and is found in every name, which leaves the folder as the
    // only test.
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
    const std::vector<uint32_t> &order = *snapshot.order;
    auto run = [&](size_t from, size_t to, std::vector<uint32_t> &out) {
        // Patterns of its own: copies of a QRegularExpression share one
        // compiled form behind a lock.
        BrowserFilter own = filter;
        for (QRegularExpression &p : own.patterns)
            p = QRegularExpression(p.pattern(), p.patternOptions());
        for (size_t i = from; i < to; ++i) {
            const BrowserRow &row = rows[order[i]];
            if (browserFilterAccepts(own, snapshot.archives[row.archive]->entries[row.entry].name))
                out.push_back(order[i]);
        }
    };
    // Large tables in slices on a few threads (a pattern turns each name
    // into text and matches it: the slow case), joined in order.
    constexpr size_t kSlice = 50000;
    // Below 100000 rows there is one part. With 100001 there are two, and step, rounded up to
    // 50001, gives the slices 0 to 50001 and 50001 to 100001, so no row is left over.
    const size_t parts = std::min<size_t>(4, std::max<size_t>(1, order.size() / kSlice));
    if (parts == 1) {
        run(0, order.size(), shown);
        return shown;
    }
    std::vector<std::vector<uint32_t>> pieces(parts);
    std::vector<std::thread> threads;
    const size_t step = (order.size() + parts - 1) / parts;
    // Each thread writes to its own piece, and pieces keeps its size until all are joined. The
    // calling thread does slice 0 itself.
    for (size_t p = 1; p < parts; ++p)
        threads.emplace_back(run, p * step, std::min(order.size(), (p + 1) * step), std::ref(pieces[p]));
    run(0, std::min(order.size(), step), pieces[0]);
    for (std::thread &t : threads)
        t.join();
    size_t total = 0;
    for (const auto &piece : pieces)
        total += piece.size();
    shown.reserve(total);
    for (const auto &piece : pieces)
        shown.insert(shown.end(), piece.begin(), piece.end());
    return shown;
}

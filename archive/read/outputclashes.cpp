#include "read/outputclashes.h"
#include "format/entrynametext.h"
#include "read/ba2archive.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace {

// True when name has no empty or "." part, so that it is its own key.
bool isPlainPath(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('/')) ||
        name == QLatin1String(".") || name.startsWith(QLatin1String("./")) || name.endsWith(QLatin1String("/.")))
        return false;
    return !name.contains(QLatin1String("//")) && !name.contains(QLatin1String("/./"));
}

#if defined(Q_OS_WIN)
// Windows drops the dots and spaces that end a part of a path: "a.txt." and
// "a.txt " are the file "a.txt" there. A part of nothing else stays.
QString windowsPart(const QString &part)
{
    int n = part.size();
    while (n > 0 && (part[n - 1] == QLatin1Char('.') || part[n - 1] == QLatin1Char(' ')))
        --n;
    return n > 0 ? part.left(n) : part;
}
#endif

} // namespace

QString outputPathKey(const QString &name, bool ignoreCase)
{
#if !defined(Q_OS_WIN)
    if (isPlainPath(name))
        return ignoreCase ? name.toCaseFolded() : name;
#endif
    QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
#if defined(Q_OS_WIN)
    for (QString &part : parts)
        part = windowsPart(part);
#endif
    const QString key = parts.join(QLatin1Char('/'));
    return ignoreCase ? key.toCaseFolded() : key;
}

std::vector<OutputClash> findOutputClashes(const Ba2Archive &archive, const std::vector<uint32_t> &entries,
                                           bool ignoreCase)
{
    std::vector<OutputClash> clashes;
    if (!archive.entries)
        return clashes;
    struct First {
        uint32_t index;
        bool named; // already listed with the entry after it
    };
    QHash<QString, First> first; // each path, with the first entry that has it
    first.reserve(int(std::min<size_t>(entries.size(), 1u << 24)));
    for (const uint32_t index : entries) {
        const QString key = outputPathKey(entryNameText(archive.entries[index].name), ignoreCase);
        const auto found = first.find(key);
        if (found == first.end()) {
            first.insert(key, {index, false});
            continue;
        }
        // The first of the group is named once, with the entry found here.
        if (!found->named) {
            clashes.push_back({found->index, index});
            found->named = true;
        }
        clashes.push_back({index, found->index});
    }
    std::sort(clashes.begin(), clashes.end(),
              [](const OutputClash &a, const OutputClash &b) { return a.index < b.index; });
    return clashes;
}

QString outputClashReason(uint32_t other)
{
    return QStringLiteral("the same output path as entry %1").arg(uint64_t(other) + 1);
}

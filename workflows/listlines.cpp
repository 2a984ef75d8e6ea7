// The lines of the list view, for an archive's entries and for loose files
// alike: how many the list view setting shows, and how they go in.
#include "workflowhelpers.h"

namespace {

// The lines shown under Max 1000 Items before the abbreviation's line.
constexpr size_t kAbbreviatedLines = 1000;

} // namespace

QStringList listLines(size_t count, ListView view, const std::function<QString(size_t)> &lineAt,
                      const std::function<void(size_t)> &progress)
{
    QStringList lines;
    if (view == ListView::NotShown)
        return lines;
    const bool abbreviated = view == ListView::Max1000Items;
    lines.reserve(int(qMin<size_t>(count, abbreviated ? kAbbreviatedLines + 1 : count)));
    for (size_t i = 1; i <= count; ++i) {
        // A few hundred steps show the same progress at a fraction of the
        // cost of one per line.
        if (progress && ((i & 0xFF) == 0 || i == count))
            progress(i);
        lines.append(lineAt(i));
        if (abbreviated && i >= kAbbreviatedLines) {
            if (count > kAbbreviatedLines)
                lines.append(QStringLiteral("<<< This is an abbreviated list view >>>"));
            break;
        }
    }
    return lines;
}

void addListLines(QListWidget *list, const QStringList &lines)
{
    constexpr int kLinesPerInsertion = 16384;
    for (int from = 0; from < lines.size(); from += kLinesPerInsertion)
        list->addItems(lines.mid(from, kLinesPerInsertion));
}

// Extract Selected: the context menu of an open archive's entry list, and
// the entries its selected rows stand for.
#include "extractall.h"
#include "extractselected.h"
#include "read/summary.h"
#include "ui_mainwindow.h"

#include <QListWidget>
#include <QMenu>

#include <algorithm>

namespace {

// Row r of the list is entry r ("r+1: name", in archive order) as far as the
// list holds entry lines. The line of the Not shown view and the one after
// the first 1000 entries of Max 1000 Items stand for no entry: a row counts
// only when its text is the line of the entry of its number.
bool isEntryRow(const Ba2Archive &archive, const QListWidget &list, int row)
{
    if (row < 0 || quint32(row) >= archive.fileCount || row >= list.count())
        return false;
    const char *name = archive.entries[row].name;
    return list.item(row)->text() == entryListLine(quint32(row) + 1, name ? name : "");
}

} // namespace

// fillArchiveList makes the list extended-selection; every other fill of it
// makes it single-selection again.
bool listShowsArchive(const WindowParts &w)
{
    return w.source.archive() && w.source.archive()->entries &&
           w.ui->listWidget_Files->selectionMode() == QAbstractItemView::ExtendedSelection;
}

int entryAtRow(const WindowParts &w, int row)
{
    return listShowsArchive(w) && isEntryRow(*w.source.archive(), *w.ui->listWidget_Files, row) ? row : -1;
}

// The selected rows' entries, and those Select Entries chose that the list
// does not show.
std::vector<uint32_t> selectedEntryIndexes(const WindowParts &w)
{
    std::vector<uint32_t> chosen;
    if (!listShowsArchive(w))
        return chosen;
    const QListWidget *list = w.ui->listWidget_Files;
    const QModelIndexList rows = list->selectionModel()->selectedIndexes();
    chosen.reserve(size_t(rows.size()) + w.unshownSelection.size());
    for (const QModelIndex &index : rows) {
        if (isEntryRow(*w.source.archive(), *list, index.row()))
            chosen.push_back(uint32_t(index.row()));
    }
    chosen.insert(chosen.end(), w.unshownSelection.begin(), w.unshownSelection.end());
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    return chosen;
}

void extractSelectedFromMenu(WindowParts &w, const QPoint &pos)
{
    if (!w.extractEnabled || w.busy || !listShowsArchive(w))
        return;
    QListWidget *list = w.ui->listWidget_Files;
    const QModelIndexList rows = list->selectionModel()->selectedIndexes();
    const bool anyEntry =
        !w.unshownSelection.empty() || std::any_of(rows.begin(), rows.end(), [&w, list](const QModelIndex &index) {
            return isEntryRow(*w.source.archive(), *list, index.row());
        });
    QMenu menu(w.window);
    QAction *extract = menu.addAction(QStringLiteral("Extract Selected\u2026"));
    extract->setEnabled(anyEntry);
    if (menu.exec(list->viewport()->mapToGlobal(pos)) != extract)
        return;
    // Taken again once the menu is closed: the entries as they are now.
    const std::vector<uint32_t> chosen = selectedEntryIndexes(w);
    if (!chosen.empty())
        extractArchive(w, &chosen);
}

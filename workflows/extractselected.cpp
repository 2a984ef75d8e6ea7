// Extract Selected: the context menu of an open archive's entry list, and
// the entries its selected rows stand for.
#include "mainwindow.h"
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
bool MainWindow::listShowsArchive() const
{
    return m_source.archive() && m_source.archive()->entries &&
           ui->listWidget_Files->selectionMode() == QAbstractItemView::ExtendedSelection;
}

int MainWindow::entryAtRow(int row) const
{
    return listShowsArchive() && isEntryRow(*m_source.archive(), *ui->listWidget_Files, row) ? row : -1;
}

// The selected rows' entries, and those Select Entries chose that the list
// does not show.
std::vector<uint32_t> MainWindow::selectedEntryIndexes() const
{
    std::vector<uint32_t> chosen;
    if (!listShowsArchive())
        return chosen;
    const QListWidget *list = ui->listWidget_Files;
    const QModelIndexList rows = list->selectionModel()->selectedIndexes();
    chosen.reserve(size_t(rows.size()) + m_unshownSelection.size());
    for (const QModelIndex &index : rows) {
        if (isEntryRow(*m_source.archive(), *list, index.row()))
            chosen.push_back(uint32_t(index.row()));
    }
    chosen.insert(chosen.end(), m_unshownSelection.begin(), m_unshownSelection.end());
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    return chosen;
}

void MainWindow::on_listWidget_Files_customContextMenuRequested(const QPoint &pos)
{
    if (!m_extractEnabled || m_busy || !listShowsArchive())
        return;
    QListWidget *list = ui->listWidget_Files;
    const QModelIndexList rows = list->selectionModel()->selectedIndexes();
    const bool anyEntry =
        !m_unshownSelection.empty() || std::any_of(rows.begin(), rows.end(), [this, list](const QModelIndex &index) {
            return isEntryRow(*m_source.archive(), *list, index.row());
        });
    QMenu menu(this);
    QAction *extract = menu.addAction(QStringLiteral("Extract Selected\u2026"));
    extract->setEnabled(anyEntry);
    if (menu.exec(list->viewport()->mapToGlobal(pos)) != extract)
        return;
    // Taken again once the menu is closed: the entries as they are now.
    const std::vector<uint32_t> chosen = selectedEntryIndexes();
    if (!chosen.empty())
        extractArchive(&chosen);
}

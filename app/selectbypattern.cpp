// Select Entries: the Edit menu's command that selects the entries of the
// open archive whose names match patterns, in the language of korvo-cli
// extract. Entries past the lines the list shows (Max 1000 Items, Not
// shown) are selected too: Extract Selected writes them with the rest.
#include "dialogseam.h"
#include "mainwindow.h"
#include "previewcontent.h"
#include "read/namepatterns.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QItemSelection>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QStatusBar>

namespace {

const QString kNoneSelected = QStringLiteral("No entry selected.");

// "1 entry selected.", "1,234 entries selected; 234 selected entries are
// not shown in the list."; none: "No entry matches the patterns." after
// the command, kNoneSelected once the selection has changed since.
QString selectionMessage(size_t selected, size_t unshown, bool byPattern = true)
{
    if (selected == 0)
        return byPattern ? QStringLiteral("No entry matches the patterns.") : kNoneSelected;
    QString text = selected == 1 ? QStringLiteral("1 entry selected")
                                 : QStringLiteral("%1 entries selected").arg(groupedNumber(selected));
    if (unshown == 1)
        text += QStringLiteral("; 1 selected entry is not shown in the list");
    else if (unshown > 1)
        text += QStringLiteral("; %1 selected entries are not shown in the list").arg(groupedNumber(unshown));
    return text + QLatin1Char('.');
}

// The status bar shows a count of selected entries (selectionMessage).
bool showsSelectionCount(const QString &message)
{
    return message == kNoneSelected || ((message.endsWith(QLatin1String(" selected.")) ||
                                         message.endsWith(QLatin1String(" not shown in the list."))) &&
                                        (message.startsWith(QLatin1String("1 entry selected")) ||
                                         message.contains(QLatin1String(" entries selected"))));
}

} // namespace

void MainWindow::setUpEntrySelection()
{
    auto *menu = new QMenu(tr("Edit"), ui->menubar);
    menu->setObjectName(QStringLiteral("menuEdit"));
    m_selectEntriesAction = new QAction(tr("Select Entries\u2026"), this);
    m_selectEntriesAction->setObjectName(QStringLiteral("action_Select_Entries"));
    m_selectEntriesAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    menu->addAction(m_selectEntriesAction);
    ui->menubar->insertMenu(ui->menuArchive->menuAction(), menu);
    connect(m_selectEntriesAction, &QAction::triggered, this, &MainWindow::selectEntriesCommand);

    // The entries not shown stay selected only as long as what the list
    // shows selected is what the command selected. The count the status
    // bar gives follows the selection (a right click on another line, a
    // click, Shift or Ctrl).
    QListWidget *list = ui->listWidget_Files;
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_selectingByPattern)
            return;
        m_parts.unshownSelection.clear();
        if (showsSelectionCount(ui->statusbar->currentMessage()))
            ui->statusbar->showMessage(selectionMessage(selectedEntryIndexes().size(), 0, false));
    });
    connect(list->model(), &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { m_parts.unshownSelection.clear(); });
}

void MainWindow::selectEntriesCommand()
{
    if (!m_parts.extractEnabled || m_parts.busy || !listShowsArchive())
        return;
    // The dialog starts with the patterns typed last.
    SelectEntriesDialog dialog(this, m_entryPatterns);
    if (dialogSeam().execDialog(&dialog) != QDialog::Accepted)
        return;
    m_entryPatterns = dialog.patterns();
    selectEntriesByPattern(m_entryPatterns);
}

int MainWindow::selectEntriesByPattern(const EntryPatterns &patterns)
{
    if (!listShowsArchive())
        return -1;
    NamePatternList include;
    NamePatternList exclude;
    QString error;
    if (!compileEntryPatterns(patterns, include, exclude, &error)) {
        ui->statusbar->showMessage(error, 5000);
        return -1;
    }
    const std::vector<uint32_t> matching = selectEntries(*m_parts.source.archive(), include, exclude);

    // Runs of consecutive lines as one range each.
    QListWidget *list = ui->listWidget_Files;
    QAbstractItemModel *model = list->model();
    QItemSelection shown;
    std::vector<uint32_t> unshown;
    int runStart = -1;
    int runEnd = -1;
    auto closeRun = [&] {
        if (runStart >= 0)
            shown.select(model->index(runStart, 0), model->index(runEnd, 0));
        runStart = -1;
    };
    for (const uint32_t i : matching) {
        if (entryAtRow(int(i)) != int(i)) {
            unshown.push_back(i);
            continue;
        }
        if (runStart >= 0 && int(i) == runEnd + 1) {
            runEnd = int(i);
            continue;
        }
        closeRun();
        runStart = runEnd = int(i);
    }
    closeRun();

    {
        const QScopedValueRollback<bool> selecting(m_selectingByPattern, true);
        list->selectionModel()->select(shown, QItemSelectionModel::ClearAndSelect);
        m_parts.unshownSelection = std::move(unshown);
    }
    if (!shown.isEmpty()) {
        const QModelIndex first = shown.first().topLeft();
        list->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        list->scrollTo(first);
    }
    ui->statusbar->showMessage(selectionMessage(matching.size(), m_parts.unshownSelection.size()));
    return int(matching.size());
}

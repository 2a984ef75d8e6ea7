// The window's commands: each slot, the drop and the few questions the
// window's own sources ask about what is listed hand over to the workflow
// that does it (workflows/), with the window's parts.
#include "checkforgame.h"
#include "extractall.h"
#include "extractselected.h"
#include "filelist.h"
#include "mainwindow.h"
#include "packforgame.h"
#include "pathloading.h"
#include "savearchive.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>

void MainWindow::on_pushButton_File_clicked()
{
    openArchiveCommand(m_parts);
}

void MainWindow::on_action_Open_Archive_triggered()
{
    openArchiveCommand(m_parts);
}

// The leading :: picks the workflow's free function. Without it the name lookup would stop at this
// member, whose parameters do not fit.
void MainWindow::openArchiveFile(const QString &path)
{
    ::openArchiveFile(m_parts, path);
}

void MainWindow::on_pushButton_SelFolder_clicked()
{
    selectFolderCommand(m_parts);
}

void MainWindow::on_action_Create_Archive_from_Folder_triggered()
{
    selectFolderCommand(m_parts);
}

// refreshControls() enables this button without looking at busy, so the slot itself has to ignore
// a click while busy is set.
void MainWindow::on_pushButton_ClearList_clicked()
{
    if (!m_parts.busy)
        clearList(m_parts);
}

void MainWindow::on_pushButton_Archive_clicked()
{
    saveArchiveCommand(m_parts);
}

void MainWindow::on_pushButton_ExtractAll_clicked()
{
    extractArchive(m_parts, nullptr);
}

void MainWindow::on_listWidget_Files_customContextMenuRequested(const QPoint &pos)
{
    extractSelectedFromMenu(m_parts, pos);
}

void MainWindow::on_action_Pack_for_Game_triggered()
{
    packForGameCommand(m_parts);
}

void MainWindow::checkForGameCommand()
{
    ::checkForGameCommand(m_parts);
}

// Needs the form's menu in place. Until this has run, refreshControls() skips the action because
// its pointer is null.
void MainWindow::setUpGameCheck()
{
    m_checkForGameAction = new QAction(tr("Check for Game\u2026"), this);
    m_checkForGameAction->setObjectName(QStringLiteral("action_Check_for_Game"));
    // After Upgrade Archive, before the separator above Settings.
    const QList<QAction *> actions = ui->menuArchive->actions();
    const int upgrade = actions.indexOf(ui->action_Upgrade_Archive);
    // With Upgrade Archive at index 2, the new action goes before the one at index 3. If it is the
    // last entry, value() gives null and insertAction() appends; if it is not in the menu,
    // indexOf() gives -1 and the new action comes first.
    ui->menuArchive->insertAction(actions.value(upgrade + 1, nullptr), m_checkForGameAction);
    connect(m_checkForGameAction, &QAction::triggered, this, &MainWindow::checkForGameCommand);
}

std::vector<uint32_t> MainWindow::selectedEntryIndexes() const
{
    return ::selectedEntryIndexes(m_parts);
}

bool MainWindow::listShowsArchive() const
{
    return ::listShowsArchive(m_parts);
}

int MainWindow::entryAtRow(int row) const
{
    return ::entryAtRow(m_parts, row);
}

bool MainWindow::containsArchiveName(const QByteArray &name) const
{
    return m_parts.source.files().contains(name);
}

// A drag not accepted here gets no drop event, so text or anything else without URLs is turned
// away while still over the window.
void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_parts.busy)
        return;
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    // busy is asked again because it may have been set since the drag entered.
    if (m_parts.busy || !data || !data->hasUrls())
        return;
    const QList<QUrl> urls = data->urls();
    // hasUrls() only tells that the URL format is offered; the list itself can still be empty, and
    // then the drop stays unaccepted.
    if (urls.isEmpty())
        return;
    event->acceptProposedAction();
    loadDroppedUrls(m_parts, urls);
}

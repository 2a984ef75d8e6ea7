// The Extract All command, and its steps for any choice of entries.
#include "commanddialog.h"
#include "dialogseam.h"
#include "mainwindow.h"
#include "qtprogress.h"
#include "ui_mainwindow.h"

#include <QListWidget>
#include <QProgressDialog>
#include <QScopedValueRollback>
#include <QStatusBar>

void MainWindow::on_pushButton_ExtractAll_clicked()
{
    extractArchive(nullptr);
}

// Extract Selected (workflows/extractselected.cpp) runs the same steps for
// the selected entries: the same dialogs, setting, result box and messages.
void MainWindow::extractArchive(const std::vector<uint32_t> *chosen)
{
    if (!m_archiveOpen || !m_extractEnabled || !m_archive)
        return;
    QString folder = dialogSeam().getExistingDirectory(this, tr("Pick a folder to extract to"), m_extractAllDir,
                                                       QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (folder.isEmpty())
        return;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');

    m_extractEnabled = false;
    refreshControls();
    m_extractAllDir = folder;
    saveSettings();
    ui->listWidget_Files->setEnabled(false);

    const QScopedValueRollback<bool> busy(m_busy, true);
    const auto dialog = makeCommandDialog(this, QStringLiteral("Extract All"));
    // Repaint at once where the folder dialog was; the extraction's hooks
    // keep processing events from here on.
    processEventsHoldingInput();

    const int result =
        chosen ? m_archive->extractEntries(folder, *chosen, dialog.get()) : m_archive->extractAll(folder, dialog.get());

    dialog->close();
    ui->listWidget_Files->setEnabled(true);
    m_extractEnabled = true;
    refreshControls();

    // Only 1 is a complete extraction; cancel and every failure code,
    // whatever its sign, leave the error standing in the status bar.
    if (result == 1)
        ui->statusbar->showMessage(QStringLiteral(" Extract All Complete!"), 10000);
    else
        ui->statusbar->showMessage(QStringLiteral(" Extract All Error!"));

    m_srcPath.clear();
    refreshControls();
}

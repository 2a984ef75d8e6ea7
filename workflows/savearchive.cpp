// The Create Archive command.
#include "comboboxes.h"
#include "commanddialog.h"
#include "dialogseam.h"
#include "jobrunner.h"
#include "mainwindow.h"
#include "qtprogress.h"
#include "report/writebox.h"
#include "ui_mainwindow.h"
#include "write/writer.h"

#include <QComboBox>
#include <QListWidget>
#include <QProgressDialog>
#include <QScopedValueRollback>

namespace {

// The version box shows no entry (a settings file without a version) or the
// BSA entry, which is no archive version: nothing is written, and the user
// is asked to choose one. True when a version is chosen.
bool versionChosen(Ui_MainWindow &ui)
{
    if (comboValueAt(SettingBox::Version, ui.comboBox_Ver->currentIndex()) != 0)
        return true;
    runResultBox({BoxIcon::Warning, QStringLiteral("Save Archive"), QStringLiteral("Choose a Ba2 Version first.")});
    ui.comboBox_Ver->setFocus();
    return false;
}

} // namespace

void MainWindow::on_pushButton_Archive_clicked()
{
    if (m_busy || !versionChosen(*ui))
        return;
    const QString path = dialogSeam().getSaveFileName(this, QStringLiteral("Save Archive"), m_createArchiveDir,
                                                      QStringLiteral("BA2 Archive (*.ba2)"));
    if (path.isEmpty())
        return;
    m_createArchiveDir = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    saveSettings();

    m_createEnabled = false;
    refreshControls();
    createArchive(path);
    m_createEnabled = true;
    refreshControls();
}

void MainWindow::createArchive(const QString &archivePath)
{
    if (m_busy || !versionChosen(*ui))
        return;
    m_format = comboValueAt(SettingBox::Format, ui->comboBox_Format->currentIndex());
    m_version = comboValueAt(SettingBox::Version, ui->comboBox_Ver->currentIndex());
    m_zlibCompressionLevel = comboValueAt(SettingBox::ZlibLevel, ui->comboBox_zlibComp->currentIndex());
    m_lz4CompressionLevel = comboValueAt(SettingBox::Lz4Level, ui->comboBox_LZ4Comp->currentIndex());
    saveSettings();

    ui->listWidget_Files->setEnabled(false);

    const QScopedValueRollback<bool> busy(m_busy, true);
    const auto dialog = makeCommandDialog(this, QStringLiteral("Create Archive"));
    watchQuitKey(dialog.get());

    // The writer works on the list's records on the job's thread; the list
    // view is disabled and drops are refused (m_busy) until it has ended.
    std::vector<PathRecord> &records = m_source.files().recordsForWriter();
    const bool textureFormat = m_format != 0;
    const int version = m_version;
    const int zlibLevel = m_zlibCompressionLevel;
    const int lz4Level = m_lz4CompressionLevel;
    WriteSummary summary;
    WriteResult result;
    runJob(dialog.get(), [&](const ProgressHooks &hooks) {
        result = writeArchive(records, archivePath, textureFormat, version, zlibLevel, lz4Level, hooks, 0, &summary);
        return 0;
    });

    dialog->close();
    // The writer's result box, unless the program is to end now that the
    // save has stopped (there is none for an empty list).
    if (!m_exitPending && result.code != WriteCode::EmptyList)
        runResultBox(writeResultBox(result, summary));
    ui->listWidget_Files->setEnabled(true);
    if (m_exitPending)
        on_action_Exit_triggered();
}

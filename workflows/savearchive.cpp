// The Create Archive command.
#include "dialogseam.h"
#include "mainwindow.h"
#include "ui_mainwindow.h"
#include "writer.h"

#include <QComboBox>
#include <QListWidget>
#include <QProgressDialog>

namespace {

// Combo-box entry to setting: the entry's index plus one, except that the
// last entry ("No compression", or the disabled BSA version) stands for 0.
qint32 indexToValue(int index, int lastIndex)
{
    return index == lastIndex ? 0 : index + 1;
}

} // namespace

void MainWindow::on_pushButton_Archive_clicked()
{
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
    m_format = ui->comboBox_Format->currentIndex();
    m_version = indexToValue(ui->comboBox_Ver->currentIndex(), 3);
    m_zlibCompressionLevel = indexToValue(ui->comboBox_zlibComp->currentIndex(), 9);
    m_lz4CompressionLevel = indexToValue(ui->comboBox_LZ4Comp->currentIndex(), 2);
    saveSettings();

    ui->listWidget_Files->setEnabled(false);

    auto *dialog = new QProgressDialog(QStringLiteral("Create Archive"), QStringLiteral("Cancel"), 0, 0, this);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimum(0);
    dialog->setMaximum(0);
    dialog->setStyleSheet(QStringLiteral("QLabel{min-width: 400px;}"));

    // The writer shows its own result box.
    writeArchive(m_fileList.recordsForWriter(), archivePath, m_format != 0, m_version, m_zlibCompressionLevel,
                 m_lz4CompressionLevel, dialog);

    dialog->close();
    ui->listWidget_Files->setEnabled(true);
    delete dialog;
}

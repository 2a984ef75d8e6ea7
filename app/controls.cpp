// Control state: refreshControls() is the one place that copies the window's
// fields into the widgets and sets what is enabled; the combo boxes and the
// assistance check box store the user's choices back into the fields.
#include "comboboxes.h"
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStatusBar>

namespace {

const char kVer3Warning[] = "* Warning * Only texture files can be archived to Ver.3 BA2.";

void setVersionItemEnabled(QComboBox *box, int row, bool enabled)
{
    auto *model = qobject_cast<QStandardItemModel *>(box->model());
    if (!model)
        return;
    if (QStandardItem *item = model->item(row))
        item->setEnabled(enabled);
}

} // namespace

void MainWindow::refreshControls()
{
    ui->action_Settings->setEnabled(false);
    ui->action_Upgrade_Archive->setEnabled(false);

    ui->pushButton_ExtractAll->setEnabled(m_extractEnabled);
    ui->pushButton_Archive->setEnabled(m_createEnabled);

    setVersionItemEnabled(ui->comboBox_Ver, 3, false);

    if (m_srcPath.isEmpty())
        ui->lineEdit_SrcFile->setText(QStringLiteral("*** Drag and drop the File or Folder ***"));
    else
        ui->lineEdit_SrcFile->setText(m_srcPath);

    ui->label_Ba2Info1->setText(m_ba2Info1);
    ui->label_Ba2Info2->setText(m_ba2Info2);
    ui->label_Ba2Info3->setText(m_ba2Info3);

    ui->action_Debug_Header->setEnabled(false);
    ui->action_Debug_Entries->setEnabled(false);
    ui->action_Debug_Names->setEnabled(false);
    ui->action_Debug_Hashes->setEnabled(false);
    ui->action_Debug_Chunks->setEnabled(false);

    ui->action_Full->setChecked(false);
    ui->action_1000_Items->setChecked(false);
    ui->action_NotShown->setChecked(false);
    switch (listView()) {
    case ListView::Full:
        ui->action_Full->setChecked(true);
        break;
    case ListView::Max1000Items:
        ui->action_1000_Items->setChecked(true);
        break;
    case ListView::NotShown:
        ui->action_NotShown->setChecked(true);
        break;
    }

    ui->action_Theme_Windows_default->setChecked(false);
    ui->action_Theme_Starfield->setChecked(false);
    ui->action_Theme_Fallout->setChecked(false);
    ui->action_Theme_Fallout->setEnabled(false);
    if (m_theme == 0)
        ui->action_Theme_Windows_default->setChecked(true);
    else if (m_theme == 1 || m_theme == 2)
        ui->action_Theme_Starfield->setChecked(true);

    // An index outside a box's range leaves it with no current entry.
    ui->comboBox_Format->setCurrentIndex(comboIndexOf(SettingBox::Format, m_format));
    ui->comboBox_zlibComp->setCurrentIndex(comboIndexOf(SettingBox::ZlibLevel, m_zlibCompressionLevel));
    ui->comboBox_LZ4Comp->setCurrentIndex(comboIndexOf(SettingBox::Lz4Level, m_lz4CompressionLevel));
    ui->comboBox_Ver->setCurrentIndex(comboIndexOf(SettingBox::Version, m_version));

    setVersionItemEnabled(ui->comboBox_Ver, 2, m_ver3Enabled);

    ui->pushButton_ExtractAll->setEnabled(m_extractEnabled);
    ui->pushButton_Archive->setEnabled(m_createEnabled);

    ui->checkBox_assist->setChecked(m_createAssistance != 0);

    if (m_selectEntriesAction)
        m_selectEntriesAction->setEnabled(m_extractEnabled && listShowsArchive());
    // Check for Game needs an archive read or loose files loaded.
    if (m_checkForGameAction)
        m_checkForGameAction->setEnabled(canCheckForGame());

    // An archive that could not be read leaves "BA2 Error." and its name:
    // Clear List stays available to clear them.
    const bool unreadArchive = m_source.kind() == SourceKind::Archive && !m_source.archive();
    ui->pushButton_ClearList->setEnabled(m_extractEnabled || m_createEnabled || unreadArchive);
}

void MainWindow::on_checkBox_assist_clicked(bool checked)
{
    const qint32 old = m_createAssistance;
    m_createAssistance = checked ? 1 : 0;
    if (m_createAssistance != old)
        saveSettings();
}

void MainWindow::on_comboBox_Format_activated(int index)
{
    const qint32 old = m_format;
    m_format = comboValueAt(SettingBox::Format, index);
    if (m_format == 0 && comboValueAt(SettingBox::Version, ui->comboBox_Ver->currentIndex()) == 3) {
        m_version = 2;
        ui->comboBox_Ver->setCurrentIndex(comboIndexOf(SettingBox::Version, m_version));
        ui->statusbar->showMessage(QString::fromLatin1(kVer3Warning), 5000);
        saveSettings();
    } else if (m_format != old) {
        saveSettings();
    }
}

void MainWindow::on_comboBox_Ver_activated(int index)
{
    const qint32 old = m_version;
    m_version = comboValueAt(SettingBox::Version, index);
    if (m_version == 3 && comboValueAt(SettingBox::Format, ui->comboBox_Format->currentIndex()) == 0) {
        m_version = 2;
        ui->comboBox_Ver->setCurrentIndex(comboIndexOf(SettingBox::Version, m_version));
        ui->statusbar->showMessage(QString::fromLatin1(kVer3Warning), 5000);
    }
    if (m_version != old)
        saveSettings();
}

void MainWindow::on_comboBox_zlibComp_activated(int index)
{
    const qint32 old = m_zlibCompressionLevel;
    m_zlibCompressionLevel = comboValueAt(SettingBox::ZlibLevel, index);
    if (m_zlibCompressionLevel != old)
        saveSettings();
}

void MainWindow::on_comboBox_LZ4Comp_activated(int index)
{
    const qint32 old = m_lz4CompressionLevel;
    m_lz4CompressionLevel = comboValueAt(SettingBox::Lz4Level, index);
    if (m_lz4CompressionLevel != old)
        saveSettings();
}

void MainWindow::on_listWidget_Files_itemClicked(QListWidgetItem *)
{
    refreshControls();
}

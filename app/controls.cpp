// Control state: refreshControls() is the one place that copies the window's
// fields into the widgets and sets what is enabled; the combo boxes and the
// assistance check box store the user's choices back into the fields.
#include "checkforgame.h"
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

// Greys out one row, so that the user cannot pick it, while setCurrentIndex() can still select it
// from code. A box on another kind of model, or a row beyond the last one, is left alone without
// an error.
void setVersionItemEnabled(QComboBox *box, int row, bool enabled)
{
    auto *model = qobject_cast<QStandardItemModel *>(box->model());
    if (!model)
        return;
    if (QStandardItem *item = model->item(row))
        item->setEnabled(enabled);
}

} // namespace

// Can be called after any change of the fields, as often as needed. Setting the boxes and check
// marks here does not run the slots below: they hang on activated and clicked, which Qt sends for
// the user's actions only, so a refresh never writes the settings.
void MainWindow::refreshControls()
{
    ui->action_Settings->setEnabled(false);
    ui->action_Upgrade_Archive->setEnabled(false);

    ui->pushButton_ExtractAll->setEnabled(m_parts.extractEnabled);
    ui->pushButton_Archive->setEnabled(m_parts.createEnabled);

    setVersionItemEnabled(ui->comboBox_Ver, 3, false);

    if (m_parts.srcPath.isEmpty())
        ui->lineEdit_SrcFile->setText(QStringLiteral("*** Drag and drop the File or Folder ***"));
    else
        ui->lineEdit_SrcFile->setText(m_parts.srcPath);

    ui->label_Ba2Info1->setText(m_parts.ba2Info1);
    ui->label_Ba2Info2->setText(m_parts.ba2Info2);
    ui->label_Ba2Info3->setText(m_parts.ba2Info3);

    ui->action_Debug_Header->setEnabled(false);
    ui->action_Debug_Entries->setEnabled(false);
    ui->action_Debug_Names->setEnabled(false);
    ui->action_Debug_Hashes->setEnabled(false);
    ui->action_Debug_Chunks->setEnabled(false);

    // All three marks are cleared first, so that the view chosen before loses its mark when
    // another one is set below.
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
    // Themes 1 and 2 share the Starfield mark; any other value but 0, say 3, leaves no theme
    // marked.
    if (m_parts.settings.theme == 0)
        ui->action_Theme_Windows_default->setChecked(true);
    else if (m_parts.settings.theme == 1 || m_parts.settings.theme == 2)
        ui->action_Theme_Starfield->setChecked(true);

    // An index outside a box's range leaves it with no current entry.
    ui->comboBox_Format->setCurrentIndex(comboIndexOf(SettingBox::Format, m_parts.settings.format));
    ui->comboBox_zlibComp->setCurrentIndex(comboIndexOf(SettingBox::ZlibLevel, m_parts.settings.zlibCompressionLevel));
    ui->comboBox_LZ4Comp->setCurrentIndex(comboIndexOf(SettingBox::Lz4Level, m_parts.settings.lz4CompressionLevel));
    ui->comboBox_Ver->setCurrentIndex(comboIndexOf(SettingBox::Version, m_parts.settings.version));

    // Disabling the row does not move the selection: if it is the current one, the box goes on
    // showing it.
    setVersionItemEnabled(ui->comboBox_Ver, 2, m_parts.ver3Enabled);

    ui->pushButton_ExtractAll->setEnabled(m_parts.extractEnabled);
    ui->pushButton_Archive->setEnabled(m_parts.createEnabled);

    ui->checkBox_assist->setChecked(m_parts.settings.createAssistance != 0);

    // Extraction being possible is not enough: the list must also be showing the archive, since
    // the entries are picked from its rows. The null checks here and below let a refresh run
    // before these actions are made.
    if (m_selectEntriesAction)
        m_selectEntriesAction->setEnabled(m_parts.extractEnabled && listShowsArchive());
    // Check for Game needs an archive read or loose files loaded.
    if (m_checkForGameAction)
        m_checkForGameAction->setEnabled(canCheckForGame(m_parts));

    // An archive that could not be read leaves "BA2 Error." and its name:
    // Clear List stays available to clear them.
    const bool unreadArchive = m_parts.source.kind() == SourceKind::Archive && !m_parts.source.archive();
    ui->pushButton_ClearList->setEnabled(m_parts.extractEnabled || m_parts.createEnabled || unreadArchive);
}

// Any stored value but 0 shows as ticked, while a click stores just 1 or 0. The settings are saved
// only when the number changes.
void MainWindow::on_checkBox_assist_clicked(bool checked)
{
    const qint32 old = m_parts.settings.createAssistance;
    m_parts.settings.createAssistance = checked ? 1 : 0;
    if (m_parts.settings.createAssistance != old)
        saveSettings();
}

void MainWindow::on_comboBox_Format_activated(int index)
{
    const qint32 old = m_parts.settings.format;
    m_parts.settings.format = comboValueAt(SettingBox::Format, index);
    // Format 0 and version 3 exclude each other, and the choice made last wins. With version 3
    // showing, picking format 0 sets the version to 2, moves its box, shows the warning for 5
    // seconds and saves both fields at once. Moving the box from code does not start
    // on_comboBox_Ver_activated().
    if (m_parts.settings.format == 0 && comboValueAt(SettingBox::Version, ui->comboBox_Ver->currentIndex()) == 3) {
        m_parts.settings.version = 2;
        ui->comboBox_Ver->setCurrentIndex(comboIndexOf(SettingBox::Version, m_parts.settings.version));
        ui->statusbar->showMessage(QString::fromLatin1(kVer3Warning), 5000);
        saveSettings();
    } else if (m_parts.settings.format != old) {
        saveSettings();
    }
}

void MainWindow::on_comboBox_Ver_activated(int index)
{
    const qint32 old = m_parts.settings.version;
    m_parts.settings.version = comboValueAt(SettingBox::Version, index);
    // The same rule from the other side: here the format stays and the version gives way. With
    // format 0, picking 3 after 1 ends as 2 and is saved; picking 3 after 2 ends as 2 again, so
    // the comparison below finds no change and nothing is written.
    if (m_parts.settings.version == 3 && comboValueAt(SettingBox::Format, ui->comboBox_Format->currentIndex()) == 0) {
        m_parts.settings.version = 2;
        ui->comboBox_Ver->setCurrentIndex(comboIndexOf(SettingBox::Version, m_parts.settings.version));
        ui->statusbar->showMessage(QString::fromLatin1(kVer3Warning), 5000);
    }
    if (m_parts.settings.version != old)
        saveSettings();
}

void MainWindow::on_comboBox_zlibComp_activated(int index)
{
    // activated also comes when the user picks the entry already shown, so the old level is kept
    // to avoid saving an unchanged setting.
    const qint32 old = m_parts.settings.zlibCompressionLevel;
    m_parts.settings.zlibCompressionLevel = comboValueAt(SettingBox::ZlibLevel, index);
    if (m_parts.settings.zlibCompressionLevel != old)
        saveSettings();
}

void MainWindow::on_comboBox_LZ4Comp_activated(int index)
{
    const qint32 old = m_parts.settings.lz4CompressionLevel;
    m_parts.settings.lz4CompressionLevel = comboValueAt(SettingBox::Lz4Level, index);
    if (m_parts.settings.lz4CompressionLevel != old)
        saveSettings();
}

// The item clicked is not used: the click just has the controls worked out afresh from the fields.
void MainWindow::on_listWidget_Files_itemClicked(QListWidgetItem *)
{
    refreshControls();
}

// The two looks of the window. The Starfield look (theme 1) is applied once
// at start-up; choosing a theme in the menu stores it for the next start.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QStatusBar>

// Any theme number but 1 takes the early return; 1 recolours the window through its palette first
// and then each control through a style sheet of its own.
void MainWindow::applyTheme()
{
    if (m_parts.settings.theme != 1) {
        // The four lines belong to the styled look only, so they are hidden here, and palette and
        // style sheets stay as they were.
        ui->line_1->hide();
        ui->line_2->hide();
        ui->line_3->hide();
        ui->line_4->hide();
        return;
    }

    // Starting from a copy of the current palette changes just the Window role and keeps the other
    // colours; QPalette::All sets it for the active, inactive and disabled states alike.
    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(0x4a, 0x66, 0x8c), Qt::SolidPattern));
    setAutoFillBackground(true);
    setPalette(pal);

    show();

    // A sheet without a selector also reaches the widget's children, but a child's own sheet wins
    // over an inherited one, so a control inside a group box keeps the colours set on itself.
    const QString plainControl = QStringLiteral("background-color: #253747; color:white");
    const QString flatControl = QStringLiteral("background-color: #253747; color:white; border: 1px");
    const QString group = QStringLiteral("background-color: #4a668c; color:white");
    // Controls that can be disabled need the state selectors: a plain color:white would stay white
    // and hide that state.
    const QString greyWhenDisabledSpaced = QStringLiteral(
        ":enabled { color: white; background-color: #253747} :disabled { color: gray; background-color: #253747}");

    ui->menubar->setStyleSheet(
        QStringLiteral(":enabled { color: white; background-color: #253747}:disabled { color: gray; background-color: "
                       "#253747}:item:selected { color: white; background-color: #4a668c}"));
    ui->statusbar->setStyleSheet(plainControl);
    ui->lineEdit_SrcFile->setStyleSheet(flatControl);
    ui->listWidget_Files->setStyleSheet(flatControl);
    ui->groupBox_Extract->setStyleSheet(group);
    ui->groupBox_Archive->setStyleSheet(group);
    ui->pushButton_ClearList->setStyleSheet(greyWhenDisabledSpaced);
    ui->pushButton_ExtractAll->setStyleSheet(QStringLiteral(
        ":enabled { color: white; background-color: #253747}:disabled { color: gray; background-color: #253747}"));
    ui->pushButton_File->setStyleSheet(plainControl);
    ui->pushButton_Archive->setStyleSheet(greyWhenDisabledSpaced);
    ui->pushButton_SelFolder->setStyleSheet(plainControl);
    ui->comboBox_Ver->setStyleSheet(
        QStringLiteral(":enabled { color: white; background-color: #253747; border: 1px}:disabled { color: gray; "
                       "background-color: #253747; border: 1px}"));
    ui->comboBox_Format->setStyleSheet(flatControl);
    ui->comboBox_zlibComp->setStyleSheet(flatControl);
    ui->comboBox_LZ4Comp->setStyleSheet(flatControl);
    ui->line_1->setStyleSheet(QStringLiteral("color: #d5aa60;"));
    ui->line_2->setStyleSheet(QStringLiteral("color: #e16136;"));
    ui->line_3->setStyleSheet(QStringLiteral("color: #c72238;"));
    ui->line_4->setStyleSheet(QStringLiteral("color: #2f4c79;"));
}

void MainWindow::on_action_Theme_Windows_default_triggered()
{
    m_parts.settings.theme = 0;
    saveSettings();
    refreshControls();
}

void MainWindow::on_action_Theme_Starfield_triggered()
{
    m_parts.settings.theme = 1;
    saveSettings();
    refreshControls();
}

// Stores 2, which applyTheme treats like 0, since it styles the window for 1 alone.
void MainWindow::on_action_Theme_Fallout_triggered()
{
    m_parts.settings.theme = 2;
    saveSettings();
    refreshControls();
}

// Menu commands that belong to no workflow: Exit, the about boxes, the
// Settings entry, the list-view modes and the donation button.
#include "about.h"
#include "dialogseam.h"
#include "mainwindow.h"

#include <QCoreApplication>
#include <QString>
#include <QUrl>
#include <QtGlobal>

void MainWindow::on_action_Exit_triggered()
{
    releaseState();
    dialogSeam().exitProcess(0);
}

void MainWindow::on_action_About_Korvo_triggered()
{
    const QString text = QStringLiteral("<b>Korvo version %1</b><br>"
                                        "<br>- %2 -<br>"
                                        "<br>%3<br>"
                                        "<a href=\"%4\">%4</a><br>"
                                        "%5<br>"
                                        "<a href=\"%6\">%6</a><br>"
                                        "<br><br>This tool uses LZ4 Library.<br>"
                                        " LZ4: <a href=\"%7\">%7</a>")
                             .arg(QLatin1String(about::kVersion), QLatin1String(about::kSubtitle),
                                  QStringLiteral("Published on %1").arg(QLatin1String(about::kModSiteName)),
                                  QLatin1String(about::kProgramPageUrl), QLatin1String(about::kMakerCredit),
                                  QLatin1String(about::kDonationUrl), QLatin1String(about::kLz4HomeUrl));
    dialogSeam().about(this, QCoreApplication::translate("MainWindow", "About this software."), text);
}

void MainWindow::on_action_About_Qt_triggered()
{
    dialogSeam().aboutQt(this, QCoreApplication::translate("MainWindow", "About Qt."));
}

void MainWindow::on_action_Settings_triggered()
{
    qDebug("> Settings");
}

void MainWindow::on_action_Full_triggered()
{
    m_listView = qint32(ListView::Full);
    saveSettings();
    refreshControls();
}

void MainWindow::on_action_1000_Items_triggered()
{
    m_listView = qint32(ListView::Max1000Items);
    saveSettings();
    refreshControls();
}

void MainWindow::on_action_NotShown_triggered()
{
    m_listView = qint32(ListView::NotShown);
    saveSettings();
    refreshControls();
}

void MainWindow::on_pushButton_KoFi_clicked()
{
    dialogSeam().openUrl(QUrl(QLatin1String(about::kDonationUrl), QUrl::TolerantMode));
}

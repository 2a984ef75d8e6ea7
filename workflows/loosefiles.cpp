// Loose files: the folder scan, the file list and Clear List.
#include "mainwindow.h"

#include <QByteArray>

int MainWindow::scanFolder(const QString &, bool, QProgressDialog *)
{
    return 1; // filled in with the archive workflows
}

bool MainWindow::containsArchiveName(const QByteArray &)
{
    return false; // filled in with the archive workflows
}

void MainWindow::fillFileList()
{
    // filled in with the archive workflows
}

void MainWindow::clearFileList()
{
    m_fileList.clear();
}

void MainWindow::sortFileList()
{
    sortPathRecords(m_fileList);
}

void MainWindow::on_pushButton_ClearList_clicked()
{
    // filled in with the archive workflows
}

// The Create Archive command.
#include "mainwindow.h"

void MainWindow::on_pushButton_Archive_clicked()
{
    // filled in with the archive workflows
}

void MainWindow::createArchive(const QString &)
{
    // filled in with the archive workflows
}

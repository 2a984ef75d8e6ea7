// The Extract All command.
#include "mainwindow.h"

void MainWindow::on_pushButton_ExtractAll_clicked()
{
    // filled in with the archive workflows
}

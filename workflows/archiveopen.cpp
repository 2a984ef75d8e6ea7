// Opening an archive: the archive route of addPath and the entry list.
#include "mainwindow.h"

int MainWindow::addPath(const QString &, quint16)
{
    return 1; // filled in with the archive workflows
}

void MainWindow::fillArchiveList()
{
    // filled in with the archive workflows
}

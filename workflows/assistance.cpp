// Create-archive assistance: settings proposed from the kinds of listed files.
#include "mainwindow.h"

void MainWindow::runAssistance()
{
    // filled in with the archive workflows
}

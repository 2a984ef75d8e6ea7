// Path loading: the dispatcher between archives and loose files, the open
// commands, drag and drop, and the path given on the command line.
#include "mainwindow.h"
#include "qtprogress.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QProgressDialog>

namespace {

// The load progress dialog: busy bar, Cancel only, window-modal.
void setUpLoadDialog(QProgressDialog &dialog)
{
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setValue(0);
    dialog.setStyleSheet(QStringLiteral("QLabel{min-width: 400px;}"));
}

// The "Read Files." box for a load that did not succeed.
void reportLoadFailure(int code)
{
    ResultBox box;
    box.icon = BoxIcon::Information;
    box.text = QStringLiteral("Read Files.");
    switch (code) {
    case 0: box.informativeText = QStringLiteral("Aborted."); break;
    case -1: box.informativeText = QStringLiteral("BA2 File Error"); break;
    case -2: box.informativeText = QStringLiteral("File Error"); break;
    default: break;
    }
    runResultBox(box);
}

} // namespace

bool MainWindow::hasExtension(const QString &, const QString &)
{
    return false; // filled in with the archive workflows
}

int MainWindow::loadPath(const QString &path, quint32, QProgressDialog *)
{
    // Shows the path being loaded; the loading is filled in with the archive
    // workflows.
    m_srcPath = path;
    m_createEnabled = false;
    refreshControls();
    return 1;
}

void MainWindow::on_pushButton_File_clicked()
{
    // filled in with the archive workflows
}

void MainWindow::on_action_Open_Archive_triggered()
{
    on_pushButton_File_clicked();
}

void MainWindow::on_pushButton_SelFolder_clicked()
{
    // filled in with the archive workflows
}

void MainWindow::on_action_Create_Archive_from_Folder_triggered()
{
    on_pushButton_SelFolder_clicked();
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    event->ignore(); // filled in with the archive workflows
}

void MainWindow::dropEvent(QDropEvent *event)
{
    event->ignore(); // filled in with the archive workflows
}

void MainWindow::loadCommandLinePath()
{
    if (m_argc < 2 || !m_argv || !m_argv[1])
        return;
    // The first argument after the program name; further ones are ignored.
    QByteArray argument(m_argv[1]);
    argument.replace('\\', '/');
    const QString path = QString::fromUtf8(argument);

    QProgressDialog dialog(QStringLiteral("Reading Files..."), QStringLiteral("Cancel"), 0, 0, this);
    setUpLoadDialog(dialog);
    dialog.show();
    QCoreApplication::processEvents();

    m_rootName.clear();
    m_rootPrefixLen = 0;
    const int result = loadPath(path, 1, &dialog);
    if (result == 1 && m_sourceKind >= 2) {
        QCoreApplication::processEvents();
        sortFileList();
        QCoreApplication::processEvents();
        fillFileList();
        QCoreApplication::processEvents();
        runAssistance();
    }
    dialog.close();
    if (result != 1)
        reportLoadFailure(result);
}

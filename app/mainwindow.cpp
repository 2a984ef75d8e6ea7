// Construction, start-up and release of the main window.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QtGlobal>

// The images are compiled into the static application library; registering
// them here keeps the linker from dropping them.
static void initResources()
{
    Q_INIT_RESOURCE(korvo);
}

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui_MainWindow())
{
    initResources();
}

MainWindow::~MainWindow()
{
    releaseState();
    delete ui;
}

void MainWindow::setArg(int argc, char **argv)
{
    m_argc = argc;
    m_argv = argv;
    qDebug("setArg(%d)", argc);
}

void MainWindow::init()
{
    ui->setupUi(this);
    m_iniPath = QStringLiteral("Korvo.ini");
    loadSettings();
    refreshControls();
    applyTheme(); // with the Starfield look this also shows the window
    if (m_argc >= 2)
        loadCommandLinePath();
}

void MainWindow::releaseState()
{
    if (m_archiveOpen) {
        m_archiveOpen = false;
        m_archive->closeArchive();
        delete m_archive;
        m_archive = nullptr;
    }
    clearFileList();
}

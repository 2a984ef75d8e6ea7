// Construction, start-up and release of the main window.
#include "filelist.h"
#include "focusring.h"
#include "keyboard.h"
#include "mainwindow.h"
#include "pathloading.h"
#include "previewwindow.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QKeySequence>
#include <QLoggingCategory>
#include <QPushButton>
#include <QtGlobal>

// Start-up lines, off unless asked for (QT_LOGGING_RULES="korvo.startup=true").
Q_LOGGING_CATEGORY(lcStartup, "korvo.startup", QtInfoMsg)

// The images are compiled into the static application library; registering
// them here keeps the linker from dropping them.
static void initResources()
{
    Q_INIT_RESOURCE(korvo);
}

// The commands' keyboard shortcuts: the platform's own keys where it has
// them (Open, Save for Create Archive, whose dialog saves a file, and Quit),
// keys no standard binding claims otherwise (Ctrl+Q for Exit where the
// platform binds none to Quit, as on Windows).
// The menus show them beside their unchanged texts; a disabled button's key
// does nothing.
static void assignShortcuts(Ui_MainWindow &ui)
{
    ui.action_Open_Archive->setShortcuts(QKeySequence::Open);
    ui.action_Create_Archive_from_Folder->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    ui.pushButton_ExtractAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    ui.pushButton_Archive->setShortcut(QKeySequence(QKeySequence::Save));
    const QList<QKeySequence> quit = QKeySequence::keyBindings(QKeySequence::Quit);
    ui.action_Exit->setShortcuts(quit.isEmpty() ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Q)} : quit);
}

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui_MainWindow())
{
    initResources();
    m_parts.window = this;
    m_parts.ui = ui;
    m_parts.refreshControls = [this] { refreshControls(); };
    m_parts.saveSettings = [this] { saveSettings(); };
    m_parts.exitProgram = [this] { on_action_Exit_triggered(); };
    m_parts.sourceChanged = [this] { emit sourceChanged(); };
}

MainWindow::~MainWindow()
{
    // Nothing listens to a window that is going away.
    blockSignals(true);
    releaseState();
    delete ui;
}

void MainWindow::setArg(int argc, char **argv)
{
    m_argc = argc;
    m_argv = argv;
    qCDebug(lcStartup, "setArg(%d)", argc);
}

void MainWindow::init()
{
    ui->setupUi(this);
    assignShortcuts(*ui);
    // The Edit menu before the menus get their Alt keys.
    setUpEntrySelection();
    setUpGameCheck();
    setUpPreview();
    setUpButtonMenuItems();
    setUpBrowser();
    assignMnemonics(ui->menubar);
    letCommandKeysThrough(this);
    showFocusRing(this);
    pressFocusedButtonsWithEnter(ui->centralwidget);
    orderTabStopsAsShown(ui->centralwidget);
    m_iniPath = settingsFilePath();
    loadSettings();
    refreshControls();
    applyTheme(); // with the Starfield look this also shows the window
    if (m_argc >= 2)
        loadCommandLinePath(m_parts, m_argc, m_argv);
}

void MainWindow::releaseState()
{
    if (m_preview)
        m_preview->close(); // it remembers its geometry and lets go of what it shows
    const bool hadSource = m_parts.source.archive() || !m_parts.source.files().empty();
    m_parts.source.closeArchive();
    clearFileList(m_parts);
    if (hadSource)
        emit sourceChanged();
}

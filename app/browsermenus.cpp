// The main window's side of the browser: Display > Browser… (Ctrl+B), which
// opens it on the archive loaded, the browser following each archive the
// window loads after; and File > Recent Archives.
#include "browserwindow.h"
#include "mainwindow.h"
#include "recentarchives.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QMenu>

namespace {

// The archive the window has open, "" when it has none.
QString loadedArchivePath(const MainWindow &w)
{
    return w.loadedSource().archive() ? w.parts().srcPath : QString();
}

} // namespace

void MainWindow::setUpBrowser()
{
    m_browserAction = new QAction(QStringLiteral("&Browser\u2026"), this);
    m_browserAction->setObjectName(QStringLiteral("action_Browser"));
    m_browserAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    ui->menuDisplay->addSeparator();
    ui->menuDisplay->addAction(m_browserAction);
    connect(m_browserAction, &QAction::triggered, this, [this] {
        if (!m_browser) {
            m_browser = new BrowserWindow(m_iniPath, this);
            m_browser->setWindowFlag(Qt::Window);
            if (!loadedArchivePath(*this).isEmpty())
                m_browser->openArchives({loadedArchivePath(*this)});
        }
        m_browser->show();
        m_browser->raise();
        m_browser->activateWindow();
    });

    QMenu *recent = new QMenu(QStringLiteral("&Recent Archives"), ui->menuFile);
    recent->setObjectName(QStringLiteral("menuRecent_Archives"));
    ui->menuFile->insertMenu(ui->menuFile->actions().value(0), recent);
    fillRecentArchivesMenu(
        recent, [this] { return m_iniPath; },
        [this](const QString &path) {
            if (!m_parts.busy)
                openArchiveFile(path);
        });

    connect(this, &MainWindow::sourceChanged, this, [this] {
        const QString path = loadedArchivePath(*this);
        noteRecentArchive(m_iniPath, path);
        if (m_browser && !path.isEmpty())
            m_browser->openArchives({path});
    });
}

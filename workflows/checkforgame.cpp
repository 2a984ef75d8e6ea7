// Archive > "Check for Game…": the game's rules (archive/check/) run on
// what the window holds, the open archive (with the plugins and INI files
// beside its file) or the loaded loose files, and the findings shown in a
// list, errors first. The archive's items are decoded under a progress
// dialog, as the other long commands run; nothing is written and no control
// of the form changes.
#include "checkdialog.h"
#include "commanddialog.h"
#include "jobrunner.h"
#include "mainwindow.h"
#include "qtprogress.h"
#include "ui_mainwindow.h"

#include "check/loosecheck.h"
#include "check/pathcheck.h"
#include "read/ba2archive.h"

#include <QAction>
#include <QMenu>
#include <QProgressDialog>
#include <QScopedValueRollback>

namespace {

// The game an archive's version suggests: Starfield's are 2 and 3, the
// current Fallout 4's 7 and 8.
Game gameForVersion(uint32_t version)
{
    if (version == 2 || version == 3)
        return Game::Starfield;
    if (version == 7 || version == 8)
        return Game::Fallout4V8;
    return Game::Fallout4;
}

} // namespace

void MainWindow::setUpGameCheck()
{
    m_checkForGameAction = new QAction(tr("Check for Game\u2026"), this);
    m_checkForGameAction->setObjectName(QStringLiteral("action_Check_for_Game"));
    // After Upgrade Archive, before the separator above Settings.
    const QList<QAction *> actions = ui->menuArchive->actions();
    const int upgrade = actions.indexOf(ui->action_Upgrade_Archive);
    ui->menuArchive->insertAction(actions.value(upgrade + 1, nullptr), m_checkForGameAction);
    connect(m_checkForGameAction, &QAction::triggered, this, &MainWindow::checkForGameCommand);
}

bool MainWindow::canCheckForGame() const
{
    return m_source.archive() || !m_source.files().empty();
}

CheckReport MainWindow::checkWhatIsLoaded(Game game)
{
    CheckOptions options;
    options.game = game;
    const QScopedValueRollback<bool> busy(m_busy, true);
    const auto dialog = makeCommandDialog(this, QStringLiteral("Check for Game"));
    // What is checked is taken on the GUI thread; the check runs as a job,
    // the list view's source left alone meanwhile (drops are refused).
    Ba2Archive *archive = m_source.archive();
    const QString archivePath = archive ? archive->file.fileName() : QString();
    std::vector<LooseCheckFile> files;
    if (!archive) {
        for (const PathRecord &rec : m_source.files())
            files.push_back({QString::fromLocal8Bit(rec.archiveName()), rec.sourceFile(), rec.sourceFile()});
    }
    CheckReport report;
    runJob(
        dialog.get(),
        [&](const ProgressHooks &hooks) {
            options.hooks = hooks;
            options.proceed = [&options] { return !options.hooks.wasCanceled(); };
            if (archive) {
                report = checkReadArchive(*archive, archivePath, options);
            } else {
                checkLooseFiles(files, options, report);
                report.sortErrorsFirst();
            }
            return 0;
        });
    dialog->close();
    return report;
}

void MainWindow::checkForGameCommand()
{
    if (m_busy || !canCheckForGame())
        return;
    const Game game = m_source.archive() ? gameForVersion(m_source.archive()->version) : Game::Fallout4;
    showCheckFindings(this, game, [this](Game g) { return checkWhatIsLoaded(g); });
    if (m_exitPending)
        on_action_Exit_triggered();
}

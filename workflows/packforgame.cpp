// The "Pack for game…" command of the File menu: a mod folder into the
// archives its game loads, with the game's preset (write/gamepresets.h).
// It asks in a dialog of its own and changes no control of the form: the
// file list, the archive settings and the settings file stay as they are.
#include "commanddialog.h"
#include "mainwindow.h"
#include "packdialog.h"
#include "qtprogress.h"
#include "write/packwrite.h"

#include <QProgressDialog>
#include <QScopedValueRollback>

void MainWindow::on_action_Pack_for_Game_triggered()
{
    if (m_busy)
        return;
    PackPlan plan;
    if (!askPackPlan(this, m_crcTable, m_createArchiveDir, plan))
        return;

    const QScopedValueRollback<bool> busy(m_busy, true);
    const auto dialog = makeCommandDialog(this, QStringLiteral("Pack for Game"));
    watchQuitKey(dialog.get());
    // Repaint at once where the pack dialog was; the writer's hooks keep
    // processing events from here on.
    processEventsHoldingInput();
    PackOutcome outcome;
    // The pack shows its own result box, unless the program is to end once
    // the pack has stopped.
    ProgressHooks hooks = hooksForDialog(dialog.get());
    hooks.showBox = [this](const ResultBox &box) {
        if (!m_exitPending)
            runResultBox(box);
    };
    writePack(plan, hooks, 0, outcome);
    dialog->close();
    if (m_exitPending)
        on_action_Exit_triggered();
}

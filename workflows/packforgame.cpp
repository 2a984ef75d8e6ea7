// The "Pack for game…" command of the File menu: a mod folder into the
// archives its game loads, with the game's preset (write/gamepresets.h).
// It asks in a dialog of its own and changes no control of the form: the
// file list, the archive settings and the settings file stay as they are.
#include "commanddialog.h"
#include "dialogseam.h"
#include "exitduringwork.h"
#include "jobrunner.h"
#include "packdialog.h"
#include "packforgame.h"
#include "qtprogress.h"
#include "report/packbox.h"
#include "write/packwrite.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QScopedValueRollback>

namespace {

// Asked before anything is written when archives of the names planned are
// in the output folder already, as extraction asks about existing files:
// Replace or Cancel. True when there are none, or when they may be
// replaced.
bool replaceExistingArchives(QWidget *window, const PackPlan &plan)
{
    QStringList existing;
    for (const PackedArchive &a : plan.archives) {
        const QFileInfo file(a.path);
        if (file.exists() || file.isSymLink())
            existing << a.fileName;
    }
    if (existing.isEmpty())
        return true;
    ResultBox box;
    box.icon = BoxIcon::Warning;
    box.text = QStringLiteral("Pack for Game");
    box.informativeText =
        (existing.size() == 1 ? QStringLiteral("%1 already exists in %2.") : QStringLiteral("%1 already exist in %2."))
            .arg(existing.join(QStringLiteral(" and ")), QDir::toNativeSeparators(plan.outDir));
    return dialogSeam().ask(window, box, {QStringLiteral("Replace"), QStringLiteral("Cancel")}) == 0;
}

} // namespace

void packForGameCommand(WindowParts &w)
{
    if (w.busy)
        return;
    PackPlan plan;
    if (!askPackPlan(w.window, w.crcTable, w.settings.createArchiveDir, plan) ||
        !replaceExistingArchives(w.window, plan))
        return;

    const QScopedValueRollback<bool> busy(w.busy, true);
    const auto dialog = makeCommandDialog(w.window, QStringLiteral("Pack for Game"));
    watchQuitKey(w, dialog.get());
    PackOutcome outcome;
    runJob(dialog.get(), [&plan, &outcome](const ProgressHooks &hooks) {
        writePack(plan, hooks, 0, outcome);
        return 0;
    });
    dialog->close();
    // The pack's result box, unless the program is to end now that the
    // pack has stopped.
    if (!w.exitPending)
        runResultBox(packResultBox(outcome));
    if (w.exitPending)
        w.exitProgram();
}

// Archive > "Check for Game…": the game's rules (archive/check/) run on
// what the window holds, the open archive (with the plugins and INI files
// beside its file) or the loaded loose files, and the findings shown in a
// list, errors first. The archive's items are decoded under a progress
// dialog, as the other long commands run; nothing is written and no control
// of the form changes.
#include "checkdialog.h"
#include "commanddialog.h"
#include "checkforgame.h"
#include "jobrunner.h"

#include "check/loosecheck.h"
#include "check/pathcheck.h"
#include "read/ba2archive.h"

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

bool canCheckForGame(const WindowParts &w)
{
    return w.source.archive() || !w.source.files().empty();
}

CheckReport checkWhatIsLoaded(WindowParts &w, Game game)
{
    CheckOptions options;
    options.game = game;
    const QScopedValueRollback<bool> busy(w.busy, true);
    const auto dialog = makeCommandDialog(w.window, QStringLiteral("Check for Game"));
    // What is checked is taken on the GUI thread; the check runs as a job,
    // the list view's source left alone meanwhile (drops are refused).
    Ba2Archive *archive = w.source.archive();
    const QString archivePath = archive ? archive->file.fileName() : QString();
    std::vector<LooseCheckFile> files;
    if (!archive) {
        for (const PathRecord &rec : w.source.files())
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

void checkForGameCommand(WindowParts &w)
{
    if (w.busy || !canCheckForGame(w))
        return;
    const Game game = w.source.archive() ? gameForVersion(w.source.archive()->version) : Game::Fallout4;
    showCheckFindings(w.window, game, [&w](Game g) { return checkWhatIsLoaded(w, g); });
    if (w.exitPending)
        w.exitProgram();
}

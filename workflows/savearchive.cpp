// The Create Archive command.
#include "comboboxes.h"
#include "commanddialog.h"
#include "dialogseam.h"
#include "exitduringwork.h"
#include "jobrunner.h"
#include "savearchive.h"
#include "qtprogress.h"
#include "report/writebox.h"
#include "ui_mainwindow.h"
#include "write/writer.h"

#include <QComboBox>
#include <QListWidget>
#include <QProgressDialog>
#include <QScopedValueRollback>

namespace {

// The version box shows no entry (a settings file without a version) or the
// BSA entry, which is no archive version: nothing is written, and the user
// is asked to choose one. True when a version is chosen.
bool versionChosen(Ui_MainWindow &ui)
{
    if (comboValueAt(SettingBox::Version, ui.comboBox_Ver->currentIndex()) != 0)
        return true;
    runResultBox({BoxIcon::Warning, QStringLiteral("Save Archive"), QStringLiteral("Choose a Ba2 Version first.")});
    ui.comboBox_Ver->setFocus();
    return false;
}

} // namespace

void saveArchiveCommand(WindowParts &w)
{
    if (w.busy || !versionChosen(*w.ui))
        return;
    const QString path = dialogSeam().getSaveFileName(
        w.window, QStringLiteral("Save Archive"), w.settings.createArchiveDir, QStringLiteral("BA2 Archive (*.ba2)"));
    if (path.isEmpty())
        return;
    w.settings.createArchiveDir = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    w.saveSettings();

    w.createEnabled = false;
    w.refreshControls();
    createArchive(w, path);
    w.createEnabled = true;
    w.refreshControls();
}

void createArchive(WindowParts &w, const QString &archivePath)
{
    if (w.busy || !versionChosen(*w.ui))
        return;
    w.settings.format = comboValueAt(SettingBox::Format, w.ui->comboBox_Format->currentIndex());
    w.settings.version = comboValueAt(SettingBox::Version, w.ui->comboBox_Ver->currentIndex());
    w.settings.zlibCompressionLevel = comboValueAt(SettingBox::ZlibLevel, w.ui->comboBox_zlibComp->currentIndex());
    w.settings.lz4CompressionLevel = comboValueAt(SettingBox::Lz4Level, w.ui->comboBox_LZ4Comp->currentIndex());
    w.saveSettings();

    w.ui->listWidget_Files->setEnabled(false);

    const QScopedValueRollback<bool> busy(w.busy, true);
    const auto dialog = makeCommandDialog(w.window, QStringLiteral("Create Archive"));
    watchQuitKey(w, dialog.get());

    // The writer works on the list's records on the job's thread; the list
    // view is disabled and drops are refused (w.busy) until it has ended.
    std::vector<PathRecord> &records = w.source.files().recordsForWriter();
    const bool textureFormat = w.settings.format != 0;
    const int version = w.settings.version;
    const int zlibLevel = w.settings.zlibCompressionLevel;
    const int lz4Level = w.settings.lz4CompressionLevel;
    WriteSummary summary;
    WriteResult result;
    runJob(dialog.get(), [&](const ProgressHooks &hooks) {
        result = writeArchive(records, archivePath, textureFormat, version, zlibLevel, lz4Level, hooks, 0, &summary);
        return 0;
    });

    dialog->close();
    // The writer's result box, unless the program is to end now that the
    // save has stopped (there is none for an empty list).
    if (!w.exitPending && result.code != WriteCode::EmptyList)
        runResultBox(writeResultBox(result, summary));
    w.ui->listWidget_Files->setEnabled(true);
    if (w.exitPending)
        w.exitProgram();
}

// The Extract All command, and its steps for any choice of entries: Extract
// Selected runs the same steps under its own name.
#include "commanddialog.h"
#include "dialogseam.h"
#include "format/entrynametext.h"
#include "format/extractresult.h"
#include "exitduringwork.h"
#include "extractall.h"
#include "jobrunner.h"
#include "qtprogress.h"
#include "read/existingoutputs.h"
#include "ui_mainwindow.h"
#include "workflowhelpers.h"

#include <QCoreApplication>

#include <QDir>
#include <QListWidget>
#include <QProgressDialog>
#include <QScopedValueRollback>
#include <QStatusBar>

#include <algorithm>
#include <numeric>

namespace {

// How many damaged entries the result of "Extract the rest" names.
constexpr size_t kFailuresNamed = 10;

// "%'llu" groups digits with ","; QString::asprintf knows the flag, ISO C++
// format checking does not.
const char *countFormat()
{
    return "%'llu %s";
}

// "1 file", "2 files"; "1 damaged entry", "2 damaged entries".
QString countOf(uint64_t n, const char *one, const char *many = nullptr)
{
    const QByteArray plural = many ? QByteArray(many) : QByteArray(one) + 's';
    return QString::asprintf(countFormat(), qulonglong(n), n == 1 ? one : plural.constData());
}

// The folder as the question names it: without its final "/" unless it is a
// root, with the platform's separators.
QString folderText(const QString &folder)
{
    QString f = folder;
    if (f.size() > 1 && f.endsWith(QLatin1Char('/')) && !f.endsWith(QLatin1String(":/")))
        f.chop(1);
    return QDir::toNativeSeparators(f);
}

} // namespace

bool chooseForExisting(QWidget *window, const QString &command, uint64_t existing, const QString &folder,
                       ExtractOptions &options)
{
    ResultBox box;
    box.icon = BoxIcon::Warning;
    box.text = command;
    box.informativeText = (existing == 1 ? QStringLiteral("1 file already exists in ")
                                         : countOf(existing, "file") + QStringLiteral(" already exist in ")) +
                          folderText(folder) + QLatin1Char('.');
    const int answer = dialogSeam().ask(
        window, box, {QStringLiteral("Replace All"), QStringLiteral("Skip Existing"), QStringLiteral("Cancel")});
    if (answer == 0)
        options.existing = ExtractOptions::Existing::Replace;
    else if (answer == 1)
        options.existing = ExtractOptions::Existing::Skip;
    else
        return false;
    return true;
}

namespace {

// What the runs of one command did, added up.
struct Totals {
    uint64_t written = 0;
    uint64_t skipped = 0;
    uint64_t notWritten = 0;
    std::vector<ExtractFailure> failures;
};

// A failure that concerns one entry: the others can still be written.
bool entryFailure(ExtractCode code, const ExtractReport &report)
{
    return isExtractFailure(code) && !report.failures.empty() && code != ExtractCode::WriteError && code != ExtractCode::NoMemory &&
           code != ExtractCode::NoOutputFolder && code != ExtractCode::NoArchive;
}

QString failureLines(const Ba2Archive &archive, const std::vector<ExtractFailure> &failures)
{
    QString lines;
    for (size_t i = 0; i < failures.size() && i < kFailuresNamed; ++i) {
        const ExtractFailure &f = failures[i];
        const char *name = f.index < archive.fileCount ? archive.entries[f.index].name : nullptr;
        lines += QLatin1Char('\n') + entryNameText(name) + QStringLiteral(" (") + f.text + QLatin1Char(')');
    }
    if (failures.size() > kFailuresNamed)
        lines += QStringLiteral("\n... and %1 more").arg(qulonglong(failures.size() - kFailuresNamed));
    return lines;
}

// The result box of the command: the engine's words under the command's
// name, and what was written, skipped and left out.
ResultBox resultBox(const QString &command, ExtractCode result, const Ba2Archive &archive, const Totals &t, bool listed)
{
    ResultBox box;
    box.text = command;
    if (!isExtractFailure(result)) {
        box.icon = BoxIcon::Information;
        box.informativeText = extractResultText(result);
        if (result == ExtractCode::Complete && t.skipped > 0)
            box.informativeText += QLatin1Char('\n') + countOf(t.written, "file") + QStringLiteral(" written; ") +
                                   countOf(t.skipped, "existing file") + QStringLiteral(" skipped.");
        return box;
    }
    box.icon = BoxIcon::Warning;
    box.informativeText = command + QStringLiteral(" Error.\n ") + extractResultText(archive.extractResult);
    if (!archive.extractResult.detail.isEmpty() && !listed)
        box.informativeText += QLatin1Char('\n') + archive.extractResult.detail;
    box.informativeText += QLatin1Char('\n') + countOf(t.written, "file") + QStringLiteral(" written");
    if (t.skipped > 0)
        box.informativeText += QStringLiteral(", ") + countOf(t.skipped, "existing file") + QStringLiteral(" skipped");
    if (listed) {
        box.informativeText += QStringLiteral("; ") + countOf(t.failures.size(), "damaged entry", "damaged entries") +
                               (t.failures.size() == 1 ? QStringLiteral(" was") : QStringLiteral(" were")) +
                               QStringLiteral(" not written:") + failureLines(archive, t.failures);
    } else {
        box.informativeText += QStringLiteral("; ") + countOf(t.notWritten, "file") + QStringLiteral(" not written.");
    }
    return box;
}

void addRun(Totals &t, const ExtractReport &r)
{
    t.written += r.written;
    t.skipped += r.skipped;
    t.notWritten = r.notWritten;
    t.failures = r.failures;
}

// The folder dialog, starting at the folder remembered; the folder chosen
// (ending in "/") is remembered for the next time. Empty when cancelled.
QString askOutputFolder(WindowParts &w)
{
    QString folder = dialogSeam().getExistingDirectory(
        w.window, QCoreApplication::translate("MainWindow", "Pick a folder to extract to"), w.settings.extractAllDir,
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (folder.isEmpty())
        return folder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    w.settings.extractAllDir = folder;
    w.saveSettings();
    return folder;
}

// The entries chosen, or every entry of the archive when none are.
std::vector<uint32_t> entriesToExtract(const Ba2Archive &archive, const std::vector<uint32_t> *chosen)
{
    if (chosen)
        return *chosen;
    std::vector<uint32_t> every(archive.fileCount);
    std::iota(every.begin(), every.end(), 0u);
    return every;
}

// What one command extracts, from where to where, with what options, and
// what its runs have done so far.
struct Extraction {
    Extraction(WindowParts &parts, Ba2Archive &open, const QString &name) : w(parts), archive(open), command(name) {}
    WindowParts &w;
    Ba2Archive &archive;
    QString command;
    QString folder;
    std::vector<uint32_t> selection;
    ExtractOptions options;
    Totals totals;
};

// One run over entries as a job under the command's progress dialog,
// added to the totals. The window says the result afterwards, under the
// command's name.
ExtractCode runExtraction(Extraction &x, const std::vector<uint32_t> &entries)
{
    const auto dialog = makeCommandDialog(x.w.window, x.command);
    watchQuitKey(x.w, dialog.get());
    ExtractCode code = ExtractCode::Aborted;
    runJob(dialog.get(), [&x, &entries, &code](const ProgressHooks &hooks) {
        code = x.archive.extractEntries(x.folder, entries, hooks, x.options);
        return 0;
    });
    dialog->close();
    addRun(x.totals, x.archive.extractReport);
    return code;
}

// The result box of the first run. When one damaged entry ended it with
// files left to write, the box offers "Extract the rest": every entry from
// the one that failed on, each damaged one listed instead of ending the
// run, and then its own box. Returns the result of the last run.
ExtractCode reportAndOfferTheRest(Extraction &x, ExtractCode result)
{
    if (x.w.exitPending)
        return result;
    if (!entryFailure(result, x.archive.extractReport) || x.totals.notWritten == 0) {
        runResultBox(resultBox(x.command, result, x.archive, x.totals, false));
        return result;
    }
    const int answer = dialogSeam().ask(x.w.window, resultBox(x.command, result, x.archive, x.totals, false),
                                        {QStringLiteral("OK"), QStringLiteral("Extract the rest")});
    if (answer != 1)
        return result;
    const uint32_t failed = x.archive.extractReport.failures.front().index;
    std::vector<uint32_t> rest;
    std::copy_if(x.selection.begin(), x.selection.end(), std::back_inserter(rest),
                 [failed](uint32_t i) { return i >= failed; });
    x.options.keepGoing = true;
    result = runExtraction(x, rest);
    const bool listed = isExtractFailure(result) && !x.totals.failures.empty();
    if (!x.w.exitPending)
        runResultBox(resultBox(x.command, result, x.archive, x.totals, listed));
    return result;
}

} // namespace

void showExtractionStatus(QStatusBar *bar, const QString &command, ExtractCode result)
{
    if (result == ExtractCode::Complete)
        bar->showMessage(QLatin1Char(' ') + command + QStringLiteral(" Complete!"), 10000);
    else if (result == ExtractCode::Aborted)
        bar->showMessage(QLatin1Char(' ') + command + QStringLiteral(" Cancelled."));
    else
        bar->showMessage(QLatin1Char(' ') + command + QStringLiteral(" Error!"));
}

// Extract Selected (workflows/extractselected.cpp) runs the same steps for
// the selected entries, with its own name in the dialog, the boxes and the
// status bar.
void extractArchive(WindowParts &w, const std::vector<uint32_t> *chosen)
{
    if (w.busy || !w.extractEnabled || !w.source.archive())
        return;
    // Drops are refused while the extraction runs (w.busy), so the archive
    // stays the one open now.
    Extraction x(w, *w.source.archive(), chosen ? QStringLiteral("Extract Selected") : QStringLiteral("Extract All"));
    x.folder = askOutputFolder(w);
    if (x.folder.isEmpty())
        return;
    x.selection = entriesToExtract(x.archive, chosen);
    // Nothing is written over a file without asking; the answer holds for
    // this run only.
    const uint64_t existing = countExistingOutputs(x.archive, x.folder, x.selection);
    if (existing > 0 && !chooseForExisting(w.window, x.command, existing, x.folder, x.options))
        return;

    w.extractEnabled = false;
    w.refreshControls();
    w.ui->listWidget_Files->setEnabled(false);
    ExtractCode result;
    {
        const QScopedValueRollback<bool> busy(w.busy, true);
        result = reportAndOfferTheRest(x, runExtraction(x, x.selection));
    }
    w.ui->listWidget_Files->setEnabled(true);
    w.extractEnabled = true;
    w.refreshControls();
    showExtractionStatus(w.ui->statusbar, x.command, result);

    // The archive is still loaded: the path field keeps naming it.
    w.refreshControls();
    if (w.exitPending)
        w.exitProgram();
}

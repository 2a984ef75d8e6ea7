// The loose-file list of the window: the folder scan, the duplicate test,
// the sort, the list view of loose files and Clear List. The list type,
// naming, the refusals and the walk itself are the engine's
// (archive/write/loosefiles.h); this side runs the scan as a job under the
// progress dialog and fills the list view.
#include "write/loosefiles.h"
#include "filelist.h"
#include "jobrunner.h"
#include "namingwarning.h"
#include "ui_mainwindow.h"
#include "workflowhelpers.h"

#include <QFileInfo>
#include <QListWidget>
#include <QProgressDialog>
#include <QStatusBar>

namespace {

// What every scan that brings files in does: no command is ready and no archive
// summary is shown while loose files come in.
void resetForLooseFiles(WindowParts &w)
{
    w.extractEnabled = false;
    w.createEnabled = false;
    w.ba2Info1.clear();
    w.ba2Info2.clear();
    w.ba2Info3.clear();
}

// Before a scan and before each entry, on the job's thread: progress value,
// then the Cancel check.
bool proceedWithScan(const ProgressHooks &hooks)
{
    hooks.value(0);
    if (hooks.wasCanceled()) {
        qDebug("pushed cancel");
        return false;
    }
    return true;
}

// "%'d" groups digits with ","; QString::asprintf knows the flag, ISO C++
// format checking does not.
const char *indexFormat()
{
    return "%'d: ";
}

} // namespace

int loadResultOf(LooseCode code)
{
    switch (code) {
    case LooseCode::Added:
        return loadresult::kLoaded;
    case LooseCode::Cancelled:
        return loadresult::kCancelled;
    case LooseCode::NotAdded:
        break;
    }
    return loadresult::kFileNotAdded;
}

QString looseFileLine(size_t number, const PathRecord &rec)
{
    const int start = qMin(int(rec.relStart), rec.path.size());
    return QString::asprintf(indexFormat(), int(number)) +
           QString::fromUtf8(rec.path.constData() + start, rec.path.size() - start);
}

int scanFolder(WindowParts &w, const QString &path, bool nested, QProgressDialog *progress, QString *namingWarning)
{
    // The scan fills the loose-file list on the job's thread; the window
    // leaves the list, its root and the refusals alone until it has ended
    // (w.busy).
    LooseFileList &files = w.source.files();
    LooseFileRoot &root = w.source.scanRoot();
    RefusedPaths &refused = w.refusedPaths;
    const Crc32Table &table = w.crcTable;
    const bool folder = QFileInfo(path).isDir();
    int filesSeen = 0;
    const int r = runJob(progress, [&](const ProgressHooks &hooks) {
        if (namingWarning)
            *namingWarning = gameNamingWarning(path);
        if (!folder) {
            // A loose file given directly (a folder's files come in
            // through the scan): named and added by the loose-file core,
            // which skips a duplicate archive name.
            if (!proceedWithScan(hooks))
                return loadresult::kCancelled;
            filesSeen = 1;
            return loadResultOf(::addLooseFile(files, QFileInfo(path), root, table, &refused));
        }
        return loadResultOf(scanLooseFolder(
            files, path, nested, root, table, [&hooks] { return proceedWithScan(hooks); }, &refused, &filesSeen));
    });
    // Every file that comes in, a skipped duplicate too, turns the window
    // away from an archive shown before.
    if (filesSeen > 0)
        resetForLooseFiles(w);
    return r;
}

QStringList looseFileLines(const LooseFileList &files, ListView view)
{
    return listLines(files.size(), view, [&files](size_t i) { return looseFileLine(i, files[i - 1]); });
}

void fillFileList(WindowParts &w, const QStringList &lines)
{
    QListWidget *list = w.ui->listWidget_Files;
    useBatchedLayout(list);
    emptyListView(list);

    if (w.settings.listViewChoice() == ListView::NotShown)
        list->addItem(
            QStringLiteral("<<< All data is loaded, although the list is not displayed to Improve performance.>>>"));
    else
        addListLines(list, lines);

    list->setEnabled(true);
    list->show();
}

void clearFileList(WindowParts &w)
{
    w.source.files().clear(); // the capacity stays for the next load
    w.refusedPaths.clear();
}

void sortFileList(WindowParts &w)
{
    w.source.files().sort();
}

void clearList(WindowParts &w)
{
    w.source.setKind(SourceKind::None);
    w.extractEnabled = false;
    w.createEnabled = false;
    w.srcPath.clear();
    // Nothing is loaded any more: no summary, no message about it.
    w.ba2Info1.clear();
    w.ba2Info2.clear();
    w.ba2Info3.clear();
    w.ui->statusbar->clearMessage();
    w.refreshControls();

    QListWidget *list = w.ui->listWidget_Files;
    emptyListView(list);
    clearFileList(w);
    list->show();
    list->setEnabled(true);
    w.sourceChanged();
}

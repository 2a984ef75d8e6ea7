// The loose-file list of the window: the folder scan, the duplicate test,
// the sort, the list view of loose files and Clear List. The list type,
// naming, the refusals and the walk itself are the engine's
// (archive/write/loosefiles.h); this side adds the progress dialog, the pending
// events and the list view.
#include "write/loosefiles.h"
#include "mainwindow.h"
#include "ui_mainwindow.h"
#include "workflowhelpers.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QListWidget>
#include <QProgressDialog>
#include <QStatusBar>

namespace {

// What every addPath call does first: no command is ready and no archive
// summary is shown while loose files come in.
void resetForLooseFiles(MainWindow &w)
{
    w.m_extractEnabled = false;
    w.m_createEnabled = false;
    w.m_ba2Info1.clear();
    w.m_ba2Info2.clear();
    w.m_ba2Info3.clear();
}

// Before a scan and before each entry: progress value, pending events, then
// the Cancel check.
bool proceedWithScan(QProgressDialog *progress)
{
    if (progress)
        progress->setValue(0);
    QCoreApplication::processEvents();
    if (progress && progress->wasCanceled()) {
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

int MainWindow::scanFolder(const QString &path, bool nested, QProgressDialog *progress)
{
    if (!QFileInfo(path).isDir()) {
        if (!proceedWithScan(progress))
            return 0;
        return addPath(path, AddAs::LooseFile);
    }
    int filesSeen = 0;
    const LooseCode r = scanLooseFolder(
        m_source.files(), path, nested, m_source.scanRoot(), m_crcTable, [progress] { return proceedWithScan(progress); },
        &m_refusedPaths, &filesSeen);
    // Every file that comes in, a skipped duplicate too, turns the window
    // away from an archive shown before.
    if (filesSeen > 0)
        resetForLooseFiles(*this);
    return loadResultOf(r);
}

bool MainWindow::containsArchiveName(const QByteArray &name) const
{
    return m_source.files().contains(name);
}

void MainWindow::fillFileList()
{
    QListWidget *list = ui->listWidget_Files;
    useBatchedLayout(list);
    emptyListView(list);
    QCoreApplication::processEvents();

    if (listView() == ListView::NotShown) {
        list->addItem(
            QStringLiteral("<<< All data is loaded, although the list is not displayed to Improve performance.>>>"));
    } else {
        const LooseFileList &files = m_source.files();
        addListLines(list, listLines(files.size(), listView(),
                                     [&files](size_t i) { return looseFileLine(i, files[i - 1]); }));
    }

    list->setEnabled(true);
    list->show();
}

void MainWindow::clearFileList()
{
    m_source.files().clear(); // the capacity stays for the next load
    m_refusedPaths.clear();
}

void MainWindow::sortFileList()
{
    m_source.files().sort();
}

void MainWindow::on_pushButton_ClearList_clicked()
{
    m_source.setKind(SourceKind::None);
    m_extractEnabled = false;
    m_createEnabled = false;
    m_srcPath.clear();
    // Nothing is loaded any more: no summary, no message about it.
    m_ba2Info1.clear();
    m_ba2Info2.clear();
    m_ba2Info3.clear();
    ui->statusbar->clearMessage();
    refreshControls();

    QListWidget *list = ui->listWidget_Files;
    emptyListView(list);
    QCoreApplication::processEvents();

    clearFileList();
    QCoreApplication::processEvents();

    list->show();
    list->setEnabled(true);
    emit sourceChanged();
    QCoreApplication::processEvents();
}

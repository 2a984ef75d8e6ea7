// Opening an archive: the archive route of a load, read and its list lines
// made as a job, and the list of the archive's entries.
#include "jobrunner.h"
#include "mainwindow.h"
#include "qtprogress.h"
#include "report/readbox.h"
#include "read/summary.h"
#include "ui_mainwindow.h"
#include "workflowhelpers.h"

#include <QFileInfo>
#include <QListWidget>
#include <QProgressBar>
#include <QProgressDialog>
#include <QStatusBar>

#include <climits>
#include <memory>

QStringList archiveListLines(const Ba2Archive &archive, ListView view, const ProgressHooks &hooks)
{
    hooks.range(0, int(qMin<quint32>(archive.fileCount, quint32(INT_MAX))));
    hooks.value(0);
    return listLines(
        archive.fileCount, view,
        [&archive](size_t i) {
            const char *name = archive.entries[i - 1].name;
            return entryListLine(quint32(i), name ? name : "");
        },
        [&hooks](size_t i) { hooks.value(int(qMin<size_t>(i, size_t(INT_MAX)))); });
}

int MainWindow::openArchivePath(const QString &path, QProgressDialog *progress)
{
    m_extractEnabled = false;
    m_createEnabled = false;
    m_ba2Info1.clear();
    m_ba2Info2.clear();
    m_ba2Info3.clear();
    // The archive shown before is closed first and the list emptied (the
    // view is hidden and disabled until it is filled again, as for every
    // fill); the new archive is read and its lines made on the job's
    // thread, and taken over once it has ended.
    m_source.closeArchive();
    emptyListView(ui->listWidget_Files);
    auto archive = std::make_unique<Ba2Archive>();
    const ListView view = listView();
    bool read = false;
    QStringList lines;
    {
        auto bar = std::make_unique<QProgressBar>();
        ui->statusbar->addWidget(bar.get(), 0);
        bar->setMinimum(0);
        bar->setMaximum(0);
        bar->setValue(0);
        Ba2Archive &reading = *archive;
        runJob(
            progress,
            [&](const ProgressHooks &hooks) {
                // The archive is opened by its name as given: a file system
                // that tells letter cases apart does not find a lower-cased
                // copy.
                read = reading.readArchive(path, hooks);
                if (read)
                    lines = archiveListLines(reading, view, hooks);
                return 0;
            },
            bar.get());
        ui->statusbar->removeWidget(bar.get());
    }

    m_archiveError.clear();
    // Whatever the status line said was about what was loaded before.
    ui->statusbar->clearMessage();
    if (!read) {
        // A refusal with a box of its own is said there; any other in a line.
        ResultBox box;
        if (readRefusalBox(*archive, box))
            runResultBox(box);
        else
            m_archiveError = QFileInfo(path).fileName() + QStringLiteral(": ") + archive->readError;
        archive->closeArchive();
        m_extractEnabled = false;
        m_ba2Info1 = QStringLiteral("BA2 Error.");
        // The list showed what was loaded before, which the path field and
        // the summary no longer name.
        emptyListView(ui->listWidget_Files);
        ui->listWidget_Files->setEnabled(true);
        ui->listWidget_Files->show();
        refreshControls();
        emit sourceChanged();
        return loadresult::kArchiveNotRead;
    }

    m_source.adoptArchive(std::move(archive));
    const Ba2Archive &opened = *m_source.archive();
    m_srcPath = path;
    m_ba2Info1 = summaryLine1(opened);
    m_ba2Info2 = summaryLine2(opened);
    m_ba2Info3 = summaryLine3(opened);
    fillArchiveList(lines);
    m_extractEnabled = true;
    m_createEnabled = false;
    refreshControls();
    emit sourceChanged();
    return loadresult::kLoaded;
}

void MainWindow::fillArchiveList(const QStringList &lines)
{
    QListWidget *list = ui->listWidget_Files;
    useBatchedLayout(list);
    emptyListView(list);

    if (listView() == ListView::NotShown)
        list->addItem(
            QStringLiteral("<<< All data is loaded, although the list is not displayed to speed things up.>>>"));
    else
        addListLines(list, lines);

    // The entries are selected with click, Shift and Ctrl, and the context
    // menu offers to extract them (workflows/extractselected.cpp).
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->setEnabled(true);
    list->show();
    // The view keeps its scroll position across clear(): a new list starts
    // at its first line.
    list->scrollToTop();
}

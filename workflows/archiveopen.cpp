// Opening an archive: the archive route of a load, read and its list lines
// made as a job, and the list of the archive's entries.
#include "archiveopen.h"
#include "jobrunner.h"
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

int openArchivePath(WindowParts &w, const QString &path, QProgressDialog *progress)
{
    w.extractEnabled = false;
    w.createEnabled = false;
    w.ba2Info1.clear();
    w.ba2Info2.clear();
    w.ba2Info3.clear();
    // The archive shown before is closed first and the list emptied (the
    // view is hidden and disabled until it is filled again, as for every
    // fill); the new archive is read and its lines made on the job's
    // thread, and taken over once it has ended.
    w.source.closeArchive();
    emptyListView(w.ui->listWidget_Files);
    auto archive = std::make_unique<Ba2Archive>();
    const ListView view = w.settings.listViewChoice();
    bool read = false;
    QStringList lines;
    {
        auto bar = std::make_unique<QProgressBar>();
        w.ui->statusbar->addWidget(bar.get(), 0);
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
        w.ui->statusbar->removeWidget(bar.get());
    }

    w.archiveError.clear();
    // Whatever the status line said was about what was loaded before.
    w.ui->statusbar->clearMessage();
    if (!read) {
        // A refusal with a box of its own is said there; any other in a line.
        ResultBox box;
        if (readRefusalBox(*archive, box))
            runResultBox(box);
        else
            w.archiveError = QFileInfo(path).fileName() + QStringLiteral(": ") + archive->readError;
        archive->closeArchive();
        w.extractEnabled = false;
        w.ba2Info1 = QStringLiteral("BA2 Error.");
        // The list showed what was loaded before, which the path field and
        // the summary no longer name.
        emptyListView(w.ui->listWidget_Files);
        w.ui->listWidget_Files->setEnabled(true);
        w.ui->listWidget_Files->show();
        w.refreshControls();
        w.sourceChanged();
        return loadresult::kArchiveNotRead;
    }

    w.source.adoptArchive(std::move(archive));
    const Ba2Archive &opened = *w.source.archive();
    w.srcPath = path;
    w.ba2Info1 = summaryLine1(opened);
    w.ba2Info2 = summaryLine2(opened);
    w.ba2Info3 = summaryLine3(opened);
    fillArchiveList(w, lines);
    w.extractEnabled = true;
    w.createEnabled = false;
    w.refreshControls();
    w.sourceChanged();
    return loadresult::kLoaded;
}

void fillArchiveList(WindowParts &w, const QStringList &lines)
{
    QListWidget *list = w.ui->listWidget_Files;
    useBatchedLayout(list);
    emptyListView(list);

    if (w.settings.listViewChoice() == ListView::NotShown)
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

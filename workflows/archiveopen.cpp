// Opening an archive: the steps of addPath common to every mode, the archive
// route, and the list of the archive's entries.
#include "write/loosefiles.h"
#include "mainwindow.h"
#include "qtprogress.h"
#include "report/readbox.h"
#include "read/summary.h"
#include "ui_mainwindow.h"
#include "workflowhelpers.h"

#include <QFileInfo>
#include <QListWidget>
#include <QProgressBar>
#include <QStatusBar>

#include <memory>

int MainWindow::addPath(const QString &path, AddAs what)
{
    m_extractEnabled = false;
    m_createEnabled = false;
    m_ba2Info1.clear();
    m_ba2Info2.clear();
    m_ba2Info3.clear();
    if (what == AddAs::LooseFile) {
        // A loose file given directly (a folder's files come in through the
        // scan): named and added by the loose-file core, which skips a
        // duplicate archive name.
        return loadResultOf(
            ::addLooseFile(m_source.files(), QFileInfo(path), m_source.scanRoot(), m_crcTable, &m_refusedPaths));
    }

    Ba2Archive &archive = m_source.replaceArchive();

    bool read = false;
    {
        auto bar = std::make_unique<QProgressBar>();
        ui->statusbar->addWidget(bar.get(), 0);
        bar->setMinimum(0);
        bar->setMaximum(0);
        bar->setValue(0);
        const ProgressHooks hooks = hooksForBar(bar.get());
        // The archive is opened by its name as given: a file system that
        // tells letter cases apart does not find a lower-cased copy.
        read = archive.readArchive(path, hooks);
        ui->statusbar->removeWidget(bar.get());
    }

    m_archiveError.clear();
    // Whatever the status line said was about what was loaded before.
    ui->statusbar->clearMessage();
    if (!read) {
        // A refusal with a box of its own is said there; any other in a line.
        ResultBox box;
        if (readRefusalBox(archive, box))
            runResultBox(box);
        else
            m_archiveError = QFileInfo(path).fileName() + QStringLiteral(": ") + archive.readError;
        m_source.closeArchive();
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

    m_srcPath = path;
    m_ba2Info1 = summaryLine1(archive);
    m_ba2Info2 = summaryLine2(archive);
    m_ba2Info3 = summaryLine3(archive);
    fillArchiveList();
    m_extractEnabled = true;
    m_createEnabled = false;
    refreshControls();
    emit sourceChanged();
    return loadresult::kLoaded;
}

void MainWindow::fillArchiveList()
{
    const Ba2Archive &archive = *m_source.archive();
    QListWidget *list = ui->listWidget_Files;
    useBatchedLayout(list);
    emptyListView(list);

    auto bar = std::make_unique<QProgressBar>();
    ui->statusbar->addWidget(bar.get(), 0);
    bar->setMinimum(0);
    bar->setMaximum(int(qMin<quint32>(archive.fileCount, quint32(INT_MAX))));
    bar->setValue(0);

    if (listView() == ListView::NotShown) {
        list->addItem(
            QStringLiteral("<<< All data is loaded, although the list is not displayed to speed things up.>>>"));
    } else {
        // Between the insertions, and every few hundred lines, pending
        // events are processed when due (the list itself is hidden and
        // disabled meanwhile); every value change restyles and repaints the
        // bar.
        EventPacer pacer;
        const QStringList lines = listLines(
            archive.fileCount, listView(),
            [&archive](size_t i) {
                const char *name = archive.entries[i - 1].name;
                return entryListLine(quint32(i), name ? name : "");
            },
            [&bar, &pacer](size_t i) {
                bar->setValue(int(qMin<size_t>(i, size_t(INT_MAX))));
                pacer.poll();
            });
        addListLines(list, lines, [&pacer] { pacer.poll(); });
    }

    // The entries are selected with click, Shift and Ctrl, and the context
    // menu offers to extract them (workflows/extractselected.cpp).
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->setEnabled(true);
    list->show();
    // The view keeps its scroll position across clear(): a new list starts
    // at its first line.
    list->scrollToTop();
    ui->statusbar->removeWidget(bar.get());
}

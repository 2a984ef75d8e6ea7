/*
 * Joins the archive table, the folder tree, the filter field and the preview in one window and
 * runs the long work behind them. Archives are read on a loading thread while a nested event loop
 * keeps the window answering, filters over many rows run on a one-thread pool and post their
 * result back, and extraction runs as a job under a dialog. User events still arrive meanwhile, so
 * the commands check occupied() or m_busy before they start. When the archives change, the model's
 * archivesChanged signal leads to refresh and, where needed, to a new filter run.
 */
#include "browserwindow.h"

#include "browserloading.h"
#include "browsertree.h"
#include "commanddialog.h"
#include "dialogseam.h"
#include "format/extractresult.h"
#include "format/gameloading.h"
#include "previewwindow.h"
#include "jobrunner.h"
#include "qtprogress.h"
#include "read/ba2archive.h"
#include "read/datafolder.h"
#include "read/existingoutputs.h"
#include "recentarchives.h"
#include "workflowhelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressDialog>
#include <QScopedValueRollback>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

// The keys saveLayout writes and restoreLayout reads; a renamed key makes the saved value
// unreachable and the default comes back.
const QString kGeometryKey = QStringLiteral("BrowserGeometry");
const QString kColumnsKey = QStringLiteral("BrowserColumns");
const QString kTreeKey = QStringLiteral("BrowserFolderTree");

// The ending is tested first, so the disk is asked only about .ba2 names; a folder named "x.ba2"
// fails the isFile test.
bool isArchivePath(const QString &path)
{
    return path.endsWith(QLatin1String(".ba2"), Qt::CaseInsensitive) && QFileInfo(path).isFile();
}

} // namespace

// The order of the steps matters: the menus use the table and the filter field, connectViews needs
// the model, tree and table, and restoreLayout sets treeAction, which makeViewMenu creates.
BrowserWindow::BrowserWindow(const QString &iniPath, QWidget *parent) : QMainWindow(parent), m_iniPath(iniPath)
{
    setObjectName(QStringLiteral("BrowserWindow"));
    // Closing only hides the window. readArchives or an extraction may still be running beneath
    // the event that closed it, and both go on using the members afterwards.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAcceptDrops(true);
    // With one thread, filter runs queue up and finish in the order they were asked for.
    m_pool.setMaxThreadCount(1);

    model = new BrowserModel(this);
    makeTable();
    makeLayout();
    makeFileMenu();
    makeEntriesMenu();
    makeViewMenu();
    connectViews();

    resize(1100, 650);
    restoreLayout();
    refresh();
}

void BrowserWindow::makeTable()
{
    // Made without a parent; the splitter in makeLayout takes it over.
    table = new BrowserTable;
    table->setModel(model);
    // Load order until a column is clicked.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Turning sorting on sorts at once by the header's current indicator, which is why the
    // indicator is set to no column first.
    table->setSortingEnabled(true);
    table->horizontalHeader()->setSectionsMovable(true);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    // With a fixed height the view need not measure the contents of rows, of which there may be
    // very many.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setDragEnabled(true);
    table->setDragDropMode(QAbstractItemView::DragOnly);
    table->setDefaultDropAction(Qt::CopyAction);
    table->setWordWrap(false);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    // Widths until the user's own are restored from the settings.
    const int widths[BrowserModel::ColumnCount] = {220, 220, 80, 80, 60, 130, 120, 50, 160};
    // The widths stand in the order of the Column enum. A column added there needs a width here
    // too, or it gets 0 and cannot be seen.
    for (int c = 0; c < BrowserModel::ColumnCount; ++c)
        table->setColumnWidth(c, widths[c]);
    // The context menu is made of the table's own actions, so it follows the addAction calls on
    // the table in makeEntriesMenu: Preview, Copy Names, Extract Selected.
    table->setContextMenuPolicy(Qt::ActionsContextMenu);
}

// The filter field and the count above the tree and the table.
void BrowserWindow::makeLayout()
{
    filterField = new QLineEdit;
    filterField->setPlaceholderText(QStringLiteral("Filter: part of a name, or a pattern such as *.dds"));
    filterField->setClearButtonEnabled(true);
    count = new QLabel;
    tree = new BrowserTree;

    auto *top = new QHBoxLayout;
    top->addWidget(filterField, 1);
    top->addWidget(count);
    splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(tree);
    splitter->addWidget(table);
    // Only the table has a stretch factor, so a wider window gives the new room to it and the tree
    // keeps its width.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 800});
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
    setCentralWidget(central);
}

void BrowserWindow::makeFileMenu()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    addArchiveAction = file->addAction(QStringLiteral("&Add Archive\u2026"), this, &BrowserWindow::chooseArchivesToAdd);
    file->addAction(QStringLiteral("Add &Data Folder\u2026"), this, &BrowserWindow::chooseDataFolder);
    recentMenu = file->addMenu(QStringLiteral("&Recent Archives"));
    fillRecentArchivesMenu(recentMenu, [this] { return m_iniPath; }, [this](const QString &path) { addArchives({path}); });
    // Only m_busy holds this back. Closing is possible while archives are being read; readArchives
    // then finds that the model built for it no longer fits.
    closeAllAction = file->addAction(QStringLiteral("C&lose All"), this, [this] {
        if (!m_busy)
            model->clear();
    });
    file->addSeparator();
    file->addAction(QStringLiteral("&Close"), this, &QWidget::close, QKeySequence::Close);
}

// Extract Selected is in the table's context menu too; Preview and Copy
// Names act on the table's keys.
void BrowserWindow::makeEntriesMenu()
{
    QMenu *entries = menuBar()->addMenu(QStringLiteral("&Entries"));
    extractAction = entries->addAction(QStringLiteral("&Extract Selected\u2026"), this, &BrowserWindow::extractSelected);
    extractAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    previewAction = entries->addAction(QStringLiteral("&Preview"), this, &BrowserWindow::previewCurrent);
    previewAction->setShortcut(QKeySequence(Qt::Key_Space));
    // Limited to the table and its children, so that Space still types a space in the filter
    // field. Copy Names is limited likewise, which leaves the field its own copy key.
    previewAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    table->addAction(previewAction);
    copyNamesAction = entries->addAction(QStringLiteral("&Copy Names"), this, &BrowserWindow::copyNames);
    copyNamesAction->setShortcut(QKeySequence::Copy);
    copyNamesAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    table->addAction(copyNamesAction);
    entries->addSeparator();
    // setFocus is overloaded; qOverload<>() picks the one without arguments.
    entries->addAction(QStringLiteral("&Find"), filterField, qOverload<>(&QWidget::setFocus), QKeySequence::Find);
    table->addAction(extractAction);
}

void BrowserWindow::makeViewMenu()
{
    QMenu *view = menuBar()->addMenu(QStringLiteral("&View"));
    treeAction = view->addAction(QStringLiteral("&Folder Tree"));
    treeAction->setCheckable(true);
    treeAction->setChecked(true);
    // Connected after setChecked(true), so the first check does not run this while the window is
    // still being built.
    connect(treeAction, &QAction::toggled, this, [this](bool on) {
        tree->setVisible(on);
        // refresh leaves a hidden tree as it is and keeps m_treeDirty set, so the rebuild put off
        // there is made up for here.
        if (on && m_treeDirty) {
            tree->setFolders(browserFolders(model->snapshot()));
            m_treeDirty = false;
        }
        // Hiding the tree drops its folder choice; otherwise the table would be limited again, by
        // a choice made long before, when the tree is next shown.
        if (!on && !tree->chosenFolder().isEmpty())
            tree->setCurrentItem(tree->topLevelItem(0));
        applyFilter();
    });
}

// The filter, the tree and the model's changes to the table and the
// count; the current row to the preview.
void BrowserWindow::connectViews()
{
    connect(filterField, &QLineEdit::textChanged, this, &BrowserWindow::applyFilter);
    connect(tree, &BrowserTree::folderChosen, this, &BrowserWindow::applyFilter);
    // The flag is set before refresh, which rebuilds the tree only when it finds it set. The
    // filter must run again because the row numbers it gave belong to the old rows; with no text
    // and no folder there is nothing to compute.
    connect(model, &BrowserModel::archivesChanged, this, [this] {
        m_treeDirty = true;
        refresh();
        if (!filterField->text().trimmed().isEmpty() || !tree->chosenFolder().isEmpty())
            applyFilter();
    });
    connect(model, &QAbstractItemModel::modelReset, this, &BrowserWindow::updateCount);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &BrowserWindow::updateActions);
    // Moving through the table updates a preview that is open but never opens one; activating a
    // row does that.
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (preview && preview->isVisible() && current.isValid())
                    showPreviewOf(current.row());
            });
    connect(table, &QAbstractItemView::activated, this, [this](const QModelIndex &i) { showPreviewOf(i.row()); });
}

BrowserWindow::~BrowserWindow()
{
    // A filter still running posts its result to this window: wait for it
    // before the window goes.
    m_pool.waitForDone();
}

// Replaces what is open. The old archives are closed before the new ones are read, so when none of
// those can be read the window ends up empty.
int BrowserWindow::openArchives(const QStringList &paths)
{
    if (occupied())
        return 0;
    if (model->archiveCount() > 0)
        model->clear();
    return addArchives(paths);
}

// Returns how many archives this call added. A path that was open already counts as 0 there but is
// still noted as recent, because the loop below asks only whether the model holds it now.
int BrowserWindow::addArchives(const QStringList &paths)
{
    if (occupied())
        return 0;
    QStringList errors;
    const int added = readArchives(paths, errors);
    for (const QString &path : paths) {
        // The model's paths are compared in absolute form, so a relative path has to be made
        // absolute to match.
        const QString absolute = QFileInfo(path).absoluteFilePath();
        for (int a = 0; a < model->archiveCount(); ++a) {
            if (model->archiveAt(a).path == absolute)
                noteRecentArchive(m_iniPath, path);
        }
    }
    reportUnread(errors);
    return added;
}

// Adds the folder's archives in the order dataFolderArchiveOrder puts them, which becomes their
// load order and so decides which of two equal names wins. Unlike addArchives, it notes none of
// them as recent.
int BrowserWindow::addDataFolder(const QString &folder)
{
    if (occupied())
        return 0;
    QStringList names;
    QString why;
    if (!dataFolderArchiveOrder(folder, dataFolderRules(Game::Fallout4), nullptr, names, &why)) {
        runResultBox({BoxIcon::Warning, QStringLiteral("Add Data Folder"), why});
        return 0;
    }
    QStringList paths;
    for (const QString &name : names)
        paths.append(folder + QLatin1Char('/') + name);
    if (paths.isEmpty()) {
        runResultBox({BoxIcon::Information, QStringLiteral("Add Data Folder"),
                      QStringLiteral("The folder holds no archive:\n") + folder});
        return 0;
    }
    QStringList errors;
    const int added = readArchives(paths, errors);
    reportUnread(errors);
    return added;
}

// Reads the archives the model wants on the loading thread, adding those
// read since the last look whenever the GUI thread gets to them, until the
// last one is added; the window answers meanwhile.
int BrowserWindow::readArchives(const QStringList &paths, QStringList &errors)
{
    QStringList wanted;
    QStringList canonical;
    for (const QString &path : paths) {
        // Compared as absolute paths, so an archive given twice in one call, once relative and
        // once absolute, is read once.
        const QString c = QFileInfo(path).absoluteFilePath();
        QString error;
        // A refusal without an error text means the archive is open already; it is passed over
        // silently.
        if (canonical.contains(c) || !model->wants(path, &error)) {
            if (!error.isEmpty())
                errors.append(error);
            continue;
        }
        canonical.append(c);
        wanted.append(path);
    }
    if (wanted.isEmpty())
        return 0;
    // The model of what was read so far is built on the loading thread;
    // where it no longer fits (the archives were closed, the table sorted
    // otherwise meanwhile), what was read is added here.
    ArchiveLoading loading(wanted, model->builder());
    // Holds the archives read during the whole call, not just the latest batch: addRead is handed
    // them all, and the count at the end goes through them.
    BrowserModel::ReadArchives read;
    const auto addArrived = [&] {
        std::shared_ptr<BrowserModel> built;
        for (ArchiveLoading::Read &r : loading.take(&built)) {
            if (r.archive)
                read.emplace_back(r.path, std::move(r.archive));
            else
                errors.append(r.error);
        }
        // Three cases: a built model that fits is adopted and nothing more is done yet; one that
        // does not fit sends all that was read through addRead; and once loading has finished
        // addRead runs in any case, so archives that no adopted model covered get in too. With
        // neither a model nor the end, the archives wait in read.
        if ((built && model->adopt(*built) < 0) || loading.finished())
            model->addRead(read, &errors);
    };
    connect(&loading, &ArchiveLoading::arrived, this, addArrived);
    // Points to a local object, so that closeEvent can stop the reading; it must be null again
    // before this method returns.
    m_loading = &loading;
    updateActions();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    loading.start();
    // Each pass sleeps until an event comes, then handles it, the user's clicks and keys included.
    // Other methods of this window can therefore run inside this loop.
    while (!loading.finished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The loop can end before the last arrived signal has been handled, so what is left is fetched
    // directly.
    addArrived();
    QApplication::restoreOverrideCursor();
    m_loading = nullptr;
    updateActions();
    // Counted from the model rather than from read: an archive counts only if that very object is
    // open under its path, so one closed during the load is left out.
    int added = 0;
    for (const auto &r : read) {
        const QString path = QFileInfo(r.first).absoluteFilePath();
        for (int a = 0; a < model->archiveCount(); ++a)
            added += model->archiveAt(a).archive == r.second && model->archiveAt(a).path == path;
    }
    return added;
}

void BrowserWindow::reportUnread(const QStringList &errors)
{
    if (errors.isEmpty())
        return;
    runResultBox({BoxIcon::Warning, QStringLiteral("BA2 Error."), errors.join(QLatin1Char('\n'))});
}

void BrowserWindow::chooseArchivesToAdd()
{
    // This check only keeps the dialog from opening; addArchives makes its own once a path has
    // been chosen.
    if (occupied())
        return;
    const QString path = dialogSeam().getOpenFileName(this, QStringLiteral("Add Archive"), QString(),
                                                      QStringLiteral("BA2 Archive (*.ba2)"));
    if (!path.isEmpty())
        addArchives({path});
}

void BrowserWindow::chooseDataFolder()
{
    if (occupied())
        return;
    const QString folder = dialogSeam().getExistingDirectory(this, QStringLiteral("Add Data Folder"), QString(),
                                                             QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty())
        addDataFolder(folder);
}

// Applies the text and the folder together. A pattern that does not compile turns the text red,
// leaves the rows as they were and emits no filterApplied.
void BrowserWindow::applyFilter()
{
    BrowserFilter filter;
    QString error;
    // isHidden is true only when the tree itself was hidden; isVisible would also be false before
    // the window is first shown.
    const QString folder = !tree->isHidden() ? tree->chosenFolder() : QString();
    // Raised on each path through this method, also for a bad pattern or a filter done at once, so
    // that a background result still on its way is seen to be outdated.
    const uint64_t run = ++m_filterRun;
    if (!compileBrowserFilter(filterField->text(), folder, filter, &error)) {
        filterField->setToolTip(error);
        filterField->setStyleSheet(QStringLiteral("color: #c03030;"));
        return;
    }
    filterField->setToolTip(QString());
    filterField->setStyleSheet(QString());
    if (filter.any) {
        model->showAll();
        updateCount();
        emit filterApplied();
        return;
    }
    BrowserSnapshot snapshot = model->snapshot();
    // Few rows are filtered right here, so the result is there when the call returns.
    if (model->totalRows() < asyncRows) {
        model->setShown(filterRows(snapshot, filter), snapshot);
        updateCount();
        emit filterApplied();
        return;
    }
    count->setText(QStringLiteral("Filtering\u2026"));
    // The task owns its snapshot, whose shared pointers keep rows, order and archives alive even
    // if the model is cleared meanwhile. An outdated run is not stopped; it finishes and its
    // result is dropped.
    m_pool.start([this, run, snapshot = std::move(snapshot), filter = std::move(filter)] {
        std::vector<uint32_t> shown = filterRows(snapshot, filter);
        // The model and the widgets belong to the GUI thread, so the rows are handed back through
        // its event queue.
        QMetaObject::invokeMethod(
            this,
            [this, run, snapshot, shown = std::move(shown)]() mutable {
                // For example, run 7 for "a" is still working when "ab" starts run 8: the result
                // of 7 arrives, differs from m_filterRun and is dropped.
                if (run != m_filterRun)
                    return; // a later keystroke asked for another
                // When the rows have been replaced since the snapshot, setShown refuses these and
                // the table stays as it is.
                model->setShown(std::move(shown), snapshot);
                updateCount();
                emit filterApplied();
            },
            Qt::QueuedConnection);
    });
}

// Brings title, tree, count and actions in line with the open archives. One archive is named by
// its file name, three as "3 archives".
void BrowserWindow::refresh()
{
    const int n = model->archiveCount();
    setWindowTitle(n == 0   ? QStringLiteral("Korvo Browser")
                   : n == 1 ? model->archiveAt(0).fileName + QStringLiteral(" \u2013 Korvo Browser")
                            : QStringLiteral("%1 archives \u2013 Korvo Browser").arg(n));
    // Collecting the folders goes through all entries, so a hidden tree is left for later and the
    // flag stays set.
    if (m_treeDirty && !tree->isHidden()) {
        tree->setFolders(browserFolders(model->snapshot()));
        m_treeDirty = false;
    }
    updateCount();
    updateActions();
}

// With a filter on, shows for instance "12 / 345 entries", otherwise "345 entries". The C locale
// keeps the digits the same whatever the user's language.
void BrowserWindow::updateCount()
{
    const QString all = QLocale::c().toString(qulonglong(model->totalRows()));
    count->setText(model->filtered() ? QStringLiteral("%1 / %2 entries")
                                           .arg(QLocale::c().toString(qulonglong(model->rowCount())), all)
                                     : QStringLiteral("%1 entries").arg(all));
}

// Nothing signals a change of m_busy or m_loading, so code that changes either has to call this
// afterwards.
void BrowserWindow::updateActions()
{
    const bool any = table->selectionModel()->hasSelection();
    addArchiveAction->setEnabled(!occupied());
    closeAllAction->setEnabled(!m_busy);
    extractAction->setEnabled(any && !m_busy);
    copyNamesAction->setEnabled(any && !m_busy);
    previewAction->setEnabled(model->rowCount() > 0 && !m_busy);
    // A drag extracts the entries on the GUI thread: none while a job does.
    table->setDragEnabled(!m_busy);
}

void BrowserWindow::copyNames()
{
    if (m_busy)
        return;
    // The selection lists rows as they were selected, so they are sorted to copy the names in
    // table order.
    QModelIndexList rows = table->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList names;
    for (const QModelIndex &i : rows)
        names.append(model->fullName(i.row()));
    // Each name ends with a line break, the last one too. An empty selection leaves the clipboard
    // alone.
    if (!names.isEmpty())
        QGuiApplication::clipboard()->setText(names.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void BrowserWindow::previewCurrent()
{
    // The current row counts here, which need not be among the selected ones.
    const QModelIndex current = table->currentIndex();
    if (current.isValid())
        showPreviewOf(current.row());
}

void BrowserWindow::showPreviewOf(int line)
{
    if (m_busy || line < 0 || line >= model->rowCount())
        return;
    // Made on first use and then kept. The window flag makes it a window of its own although it
    // has a parent.
    if (!preview) {
        preview = new PreviewWindow(this);
        preview->setWindowFlag(Qt::Window);
    }
    const BrowserRow &row = model->rowAt(line);
    preview->showRead(archiveEntryRead(model->archiveOf(row), row.entry, preview->rules()));
    preview->show();
    preview->raise();
}

namespace {

// One archive's part of Extract Selected.
struct ArchivePart {
    std::shared_ptr<Ba2Archive> archive;
    QString fileName;
    std::vector<uint32_t> entries;
};

} // namespace

// Asks for the folder and about existing files once, then runs one job per archive in load order.
// It stops at the first archive that does not complete; files written before that stay and are
// counted.
void BrowserWindow::extractSelected()
{
    if (m_busy)
        return;
    const QString command = QStringLiteral("Extract Selected");
    // A name in several archives is written once, from the one that wins.
    const std::vector<std::vector<uint32_t>> chosen = model->entriesOf(table->selectionModel()->selectedRows(), true);
    // The archives are held here: nothing closes them while the jobs run.
    std::vector<ArchivePart> parts;
    // The index in chosen is the archive's index in the model; archives with nothing chosen are
    // left out, so the index in parts can differ.
    for (size_t a = 0; a < chosen.size(); ++a) {
        if (!chosen[a].empty())
            parts.push_back({model->archiveAt(int(a)).archive, model->archiveAt(int(a)).fileName, chosen[a]});
    }
    if (parts.empty())
        return;
    QString folder = dialogSeam().getExistingDirectory(this, tr("Pick a folder to extract to"), QString(),
                                                       QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (folder.isEmpty())
        return;
    // Brings "C:/out" and "C:/out/" to the same form before the folder goes to the count and the
    // jobs.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // Summed over all archives before the first job, so the user answers once and the options hold
    // for each of them.
    uint64_t existing = 0;
    for (const ArchivePart &part : parts)
        existing += countExistingOutputs(*part.archive, folder, part.entries);
    ExtractOptions options;
    if (existing > 0 && !chooseForExisting(this, command, existing, folder, options))
        return;

    ExtractCode result = ExtractCode::Complete;
    QString message;
    uint64_t written = 0;
    {
        // Set while the jobs run, because their dialog lets events through; it is put back at the
        // end of the scope, even when an exception leaves it.
        const QScopedValueRollback<bool> busy(m_busy, true);
        updateActions();
        for (size_t a = 0; a < parts.size() && result == ExtractCode::Complete; ++a) {
            Ba2Archive &archive = *parts[a].archive;
            result = runExtractionJob(command, archive, folder, parts[a].entries, options);
            // Added before the result is looked at, so the files of an archive that was cancelled
            // or failed count too.
            written += archive.extractReport.written;
            if (result != ExtractCode::Complete)
                message = parts[a].fileName + QStringLiteral(": ") + extractResultText(archive.extractResult) +
                          (archive.extractResult.detail.isEmpty() ? QString() : QLatin1Char('\n') + archive.extractResult.detail);
        }
    }
    // Called after the scope has ended, since it would otherwise still see m_busy set and leave
    // the actions disabled.
    updateActions();
    showExtractionStatus(statusBar(), command, result);
    runResultBox(extractionBox(command, result, message, written));
}

// One archive's entries as a job under the command's dialog: the GUI
// thread only draws and answers meanwhile, and a close of the window (its
// Close keys work in the dialog) cancels it as Cancel does.
ExtractCode BrowserWindow::runExtractionJob(const QString &command, Ba2Archive &archive, const QString &folder,
                                            const std::vector<uint32_t> &entries, const ExtractOptions &options)
{
    const auto dialog = makeCommandDialog(this, command);
    // The dialog blocks the window and its menu: the window's Close keys are
    // taken in the dialog itself.
    for (const QKeySequence &keys : QKeySequence::keyBindings(QKeySequence::Close))
        connect(new QShortcut(keys, dialog.get()), &QShortcut::activated, this, &QWidget::close);
    // Lets closeEvent cancel the job. It is cleared before the dialog it points to goes.
    m_jobDialog = dialog.get();
    // Stands if the job ends without giving a result, which is then reported as a cancel.
    ExtractCode code = ExtractCode::Aborted;
    // The lambda writes to code by reference, so runJob must be done with it before it returns.
    // The 0 is only what runJob expects back; the outcome travels in code.
    runJob(dialog.get(), [&](const ProgressHooks &hooks) {
        code = archive.extractEntries(folder, entries, hooks, options);
        return 0;
    });
    m_jobDialog = nullptr;
    dialog->close();
    return code;
}

// A cancel is said as the main window says it; otherwise the engine's
// words (for the archive that failed, by its name) and the files written.
ResultBox BrowserWindow::extractionBox(const QString &command, ExtractCode result, const QString &failure,
                                       uint64_t written)
{
    // Three outcomes: a cancel gives its text alone, without a number of files; a completed run
    // gives the engine's text and the number; a failure gives a warning with the failed archive's
    // message and the files written until then, such as "12 files written."
    ResultBox box;
    box.text = command;
    if (result == ExtractCode::Aborted) {
        box.icon = BoxIcon::Information;
        box.informativeText = extractResultText(result);
        return box;
    }
    box.icon = result == ExtractCode::Complete ? BoxIcon::Information : BoxIcon::Warning;
    box.informativeText = result == ExtractCode::Complete ? extractResultText(result) : failure;
    box.informativeText += QStringLiteral("\n%1 written.").arg(written == 1 ? QStringLiteral("1 file")
                                                                            : QStringLiteral("%1 files").arg(written));
    return box;
}

void BrowserWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Entries dragged out of the table carry file URLs as well, so the source is compared to keep
    // them from being dropped back here.
    if (occupied() || event->source() == table || !event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
}

void BrowserWindow::dropEvent(QDropEvent *event)
{
    if (occupied())
        return;
    QStringList archives;
    QStringList folders;
    // Other files are passed over, and so are URLs that are not local, whose path is empty.
    for (const QUrl &url : event->mimeData()->urls()) {
        const QString path = url.toLocalFile();
        if (QFileInfo(path).isDir())
            folders.append(path);
        else if (isArchivePath(path))
            archives.append(path);
    }
    event->acceptProposedAction();
    // Single archives go first, in one load, and the folders follow one by one. Later archives
    // win, so a folder's entries override those of the archives dropped with it.
    if (!archives.isEmpty())
        addArchives(archives);
    for (const QString &folder : folders)
        addDataFolder(folder);
}

// Without a settings path nothing is kept, and restoreLayout likewise leaves the defaults.
void BrowserWindow::saveLayout()
{
    if (m_iniPath.isEmpty())
        return;
    QSettings settings(m_iniPath, QSettings::IniFormat);
    settings.setValue(kGeometryKey, saveGeometry());
    settings.setValue(kColumnsKey, table->horizontalHeader()->saveState());
    settings.setValue(kTreeKey, treeAction->isChecked() ? 1 : 0);
    settings.sync();
}

void BrowserWindow::restoreLayout()
{
    if (m_iniPath.isEmpty())
        return;
    QSettings settings(m_iniPath, QSettings::IniFormat);
    const QByteArray geometry = settings.value(kGeometryKey).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    const QByteArray columns = settings.value(kColumnsKey).toByteArray();
    // The header state holds the widths, the column order and the sort indicator, so a saved sort
    // takes the place of load order.
    if (!columns.isEmpty())
        table->horizontalHeader()->restoreState(columns);
    treeAction->setChecked(settings.value(kTreeKey, 1).toInt() != 0);
    // The action starts checked, so a saved 1 changes nothing and emits no toggled; the tree is
    // set here for both cases.
    tree->setVisible(treeAction->isChecked());
}

// Both calls only ask for a stop. The loop in readArchives or the job below this event ends later,
// after the window has been hidden.
void BrowserWindow::closeEvent(QCloseEvent *event)
{
    // What is being read stops after the archive at work; an extraction
    // stops as for its Cancel.
    if (m_loading)
        m_loading->stop();
    if (m_jobDialog)
        m_jobDialog->cancel();
    saveLayout();
    if (preview)
        preview->close();
    QMainWindow::closeEvent(event);
}

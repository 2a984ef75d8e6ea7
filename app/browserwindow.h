// The browser: a resizable window of its own over the engine's entries of
// one or more archives, as a sortable table (browsermodel.h) with a filter
// field (browserfilter.h) and a folder tree (browsertree.h). Entries are
// extracted, previewed, their names copied, or dragged out as files.
// Its geometry, its columns and whether the tree shows are kept in the
// settings file.
#pragma once

#include "browserfilter.h"
#include "browsermodel.h"
#include "format/extractresult.h"
#include "report/resultbox.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>
#include <QTableView>

class ArchiveLoading;
class Ba2Archive;
struct ExtractOptions;
class BrowserTree;
class PreviewWindow;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressDialog;
class QSplitter;

// The table. A drag takes the model's mime data: the entries extracted to
// a temporary folder, which the next drag or the window's close removes.
using BrowserTable = QTableView;

class BrowserWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit BrowserWindow(const QString &iniPath, QWidget *parent = nullptr);
    ~BrowserWindow() override;

    // What the window shows: these archives (in load order) instead of
    // those before, or added after them. Each archive added is noted among
    // the recent ones. Returns how many were read; a box names those that
    // were not. They are read on a thread of their own, each added to the
    // table as soon as it is read, while the window answers; while they
    // are, no other archives are taken (0).
    int openArchives(const QStringList &paths);
    int addArchives(const QStringList &paths);
    // Every *.ba2 of a Data folder, in the order the game loads them.
    int addDataFolder(const QString &folder);

    // Runs the filter of the field and the tree; at or above asyncRows
    // entries off the GUI thread, the table changing when it is done
    // (filterApplied).
    void applyFilter();
    uint32_t asyncRows = 50000;

    // The selected entries (each name once, from the archive that wins)
    // into a folder chosen, after the question about files there already;
    // each archive's part runs as a job under the command's dialog, the
    // window only drawing and answering meanwhile. While it runs the window
    // takes no other command, drop or drag, and no archives (0).
    void extractSelected();
    bool busy() const { return m_busy; }
    void previewCurrent();
    void copyNames();

    BrowserModel *model = nullptr;
    BrowserTable *table = nullptr;
    QLineEdit *filterField = nullptr;
    QLabel *count = nullptr;
    BrowserTree *tree = nullptr;
    QSplitter *splitter = nullptr;
    QAction *treeAction = nullptr;
    QAction *addArchiveAction = nullptr;
    QAction *closeAllAction = nullptr;
    QAction *extractAction = nullptr;
    QAction *previewAction = nullptr;
    QAction *copyNamesAction = nullptr;
    QMenu *recentMenu = nullptr;
    PreviewWindow *preview = nullptr;

signals:
    void filterApplied();

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void makeTable();
    void makeLayout();
    void makeFileMenu();
    void makeEntriesMenu();
    void makeViewMenu();
    void connectViews();
    ExtractCode runExtractionJob(const QString &command, Ba2Archive &archive, const QString &folder,
                                 const std::vector<uint32_t> &entries, const ExtractOptions &options);
    static ResultBox extractionBox(const QString &command, ExtractCode result, const QString &failure,
                                   uint64_t written);
    bool occupied() const { return m_loading || m_busy; }
    void chooseArchivesToAdd();
    void chooseDataFolder();
    void refresh(); // title, count, tree, actions
    void updateCount();
    void updateActions();
    void reportUnread(const QStringList &errors);
    void saveLayout();
    void restoreLayout();
    void showPreviewOf(int line);
    int readArchives(const QStringList &paths, QStringList &errors);

    QString m_iniPath;
    QThreadPool m_pool; // the filter's one thread
    uint64_t m_filterRun = 0;
    bool m_treeDirty = true;
    ArchiveLoading *m_loading = nullptr; // while archives are read
    bool m_busy = false; // while Extract Selected runs
    QPointer<QProgressDialog> m_jobDialog; // the dialog of the job running
};

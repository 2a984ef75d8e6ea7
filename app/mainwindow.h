// The single window of Korvo and the owner of all run-time state: the form,
// the settings values, the open archive, the loose-file list, the CRC-32
// table and the flags from which refreshControls() sets every control.
//
// The state is public so that the workflow operations and the tests can
// reach it directly; the window's own sources (app/) and its workflow
// operations (workflows/) write it.
#pragma once

#include "check/findings.h"
#include "format/crc32.h"
#include "format/gameloading.h"
#include "loadedsource.h"
#include "selectentriesdialog.h"
#include "write/archivesettings.h"
#include "write/loosefiles.h"
#include "write/pathrecord.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <vector>

class BrowserWindow;
class PreviewWindow;
class QAction;
class QByteArray;
class QDragEnterEvent;
class QDropEvent;
class QListWidgetItem;
class QPoint;
class QProgressDialog;
class Ui_MainWindow;

// Results of loadPath and openArchivePath, and of the checks before a load.
// The loose-file core's LooseCode comes to the same (loadResultOf).
namespace loadresult {
constexpr int kLoaded = 1;
constexpr int kCancelled = 0;
constexpr int kArchiveNotRead = -1; // the archive's header or tables were refused
constexpr int kFileNotAdded = -2; // a loose file could not be put in the list
constexpr int kFileNotFound = -3; // a command-line path that does not exist
} // namespace loadresult

// How the list shows what is loaded: the Display menu's choice, stored as
// the setting ListView.
enum class ListView : qint32 { NotShown = 0, Full = 1, Max1000Items = 2 };

// How loadPath takes a path: as the only one of a command or a drop, where
// an archive opens as an archive, or as one of several dropped at once,
// each of which goes into the loose-file list.
enum class DropMode { OnePath, SeveralPaths };

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Stores the command line (not owned); "setArg(<count>)" goes to the
    // debug category korvo.startup, which is off unless enabled.
    void setArg(int argc, char **argv);
    // One-time start-up: form, settings, controls, theme, command-line path.
    void init();

    // Where the settings live: "Korvo.ini" in the working folder when there
    // is one, else Korvo.ini in the user's configuration folder for the
    // program (QStandardPaths::AppConfigLocation), made when missing.
    static QString settingsFilePath();
    void loadSettings();
    void saveSettings();
    void refreshControls();
    void applyTheme();

    // Closes and frees an open archive and releases the loose-file list; the
    // destructor and Exit both release the window's state through this.
    void releaseState();

    // Workflow operations (workflows/).
    // Each load's work runs as jobs under the load's progress dialog
    // (workflows/jobrunner.h): the archive's read and its list lines, the
    // folder scan (and the naming warning, when asked for), then the sort,
    // lines and proposed settings of the loose files. The list view and the
    // controls are filled on the GUI thread from what the jobs made.
    int openArchivePath(const QString &path, QProgressDialog *progress);
    void fillArchiveList(const QStringList &lines);
    int scanFolder(const QString &path, bool nested, QProgressDialog *progress, QString *namingWarning = nullptr);
    bool containsArchiveName(const QByteArray &name) const;
    void fillFileList(const QStringList &lines);
    void clearFileList();
    void sortFileList();
    void runAssistance(const ArchiveSettingsChoice &choice);
    // Clear List's steps, for the slot and for a failed load.
    void clearList();
    int loadPath(const QString &path, DropMode mode, QProgressDialog *progress);
    static bool hasExtension(const QString &path, const QString &extension);
    void createArchive(const QString &archivePath);
    void loadCommandLinePath();
    // The steps of Open Archive once its dialog has named path (File >
    // Recent Archives takes them too).
    void openArchiveFile(const QString &path);
    // The steps of Extract All (folder dialog, remembered folder, progress
    // dialog, result box, status-bar message) for the entries chosen, each
    // once in archive order; for every entry when chosen is null.
    void extractArchive(const std::vector<uint32_t> *chosen);
    // The indexes of the entries whose rows are selected in the list while
    // it shows the open archive, in archive order; lines that stand for no
    // entry are left out.
    std::vector<uint32_t> selectedEntryIndexes() const;
    // True while the list shows the entries of the open archive.
    bool listShowsArchive() const;
    // The entry that row of the list stands for while it shows the open
    // archive; -1 for any other line.
    int entryAtRow(int row) const;

    // Select Entries (workflows/selectbypattern.cpp): the Edit menu's
    // command, which selects every entry whose name matches the patterns,
    // those the list does not show too; the status bar says how many.
    void setUpEntrySelection();
    void selectEntriesCommand();

    // Check for Game (workflows/checkforgame.cpp): the Archive menu's
    // command, which runs the game's rules on the open archive or the
    // loaded files and lists the findings.
    void setUpGameCheck();
    void checkForGameCommand();
    bool canCheckForGame() const;
    CheckReport checkWhatIsLoaded(Game game);
    // The number of entries selected, or -1 when the patterns are invalid.
    int selectEntriesByPattern(const EntryPatterns &patterns);

    // The preview (workflows/preview.cpp), opened on a line of an entry or
    // of a loose file by a double click, Enter or Space, and following the
    // list's current row while it is open.
    void setUpPreview();
    // Menu entries for Extract All, Create Archive and Clear List, with the
    // buttons' keys (app/menus.cpp).
    void setUpButtonMenuItems();
    bool openPreview(int row);
    void showPreviewOfRow(int row);

    // The Exit keys, pressed in a command's progress dialog, cancel the
    // command and end the program once it has stopped (m_exitPending).
    void watchQuitKey(QProgressDialog *dialog);

    // What is loaded: the open archive, the loose files and which of them
    // the window shows. sourceChanged() is emitted once a load, Clear List
    // or the release of the state has changed it.
    const LoadedSource &loadedSource() const { return m_source; }
    LoadedSource &loadedSource() { return m_source; }

signals:
    void sourceChanged();

public:

    Crc32Table m_crcTable;
    int m_argc = 0;
    char **m_argv = nullptr;
    Ui_MainWindow *ui = nullptr;
    QString m_srcPath;
    QString m_ba2Info1;
    QString m_ba2Info2;
    QString m_ba2Info3;
    bool m_extractEnabled = false;
    bool m_createEnabled = false;
    bool m_ver3Enabled = false;
    bool m_allDds = false;
    bool m_allCompressible = false;
    QString m_iniPath;
    qint32 m_format = 0;
    qint32 m_version = 0;
    qint32 m_zlibCompressionLevel = 1;
    qint32 m_lz4CompressionLevel = 1;
    qint32 m_createAssistance = 1;
    qint32 m_saveStringTable = 1;
    qint32 m_maxChunkCount = 4;
    qint32 m_singleMipChunkAreaWidth = 512;
    qint32 m_singleMipChunkAreaHeight = 512;
    qint32 m_listView = 1; // a ListView
    ListView listView() const { return ListView(m_listView); }
    qint32 m_theme = 1;
    QString m_extractAllDir;
    QString m_openArchiveDir;
    QString m_createArchiveDir;
    QString m_dropFileDir;
    // A load, save, extraction, check or pack is running: its work runs as
    // a job while the GUI thread answers events, so drops and every command
    // are refused until it has ended.
    bool m_busy = false;
    // Exit was asked for while a command ran: the program ends, without the
    // command's result box, as soon as the command has stopped.
    bool m_exitPending = false;
    // Why the archive last opened could not be read ("name: reason", the
    // reader's one line), for the report of the command that opened it;
    // empty when it was read, or when the reader showed a box of its own.
    QString m_archiveError;
    // Loose files and folders of the current load that could not be added,
    // with the reason for each, reported when the load ends.
    RefusedPaths m_refusedPaths;
    // The status-line warning about a loaded folder whose name the game will
    // not expect at the start of the entry names (Data, a plugin's folder);
    // empty when there is none.
    QString m_namingWarning;
    QAction *m_selectEntriesAction = nullptr;
    QAction *m_checkForGameAction = nullptr;
    EntryPatterns m_entryPatterns; // as last typed
    // Entries that Select Entries chose among those the list does not show;
    // they stay selected until the list's selection changes otherwise.
    std::vector<uint32_t> m_unshownSelection;
    bool m_selectingByPattern = false;
    PreviewWindow *m_preview = nullptr;
    // The browser (app/browsermenus.cpp): Display > Browser…, following
    // each archive the window loads, and File > Recent Archives.
    void setUpBrowser();
    BrowserWindow *m_browser = nullptr;
    QAction *m_browserAction = nullptr;
    QByteArray m_previewGeometry; // setting PreviewGeometry, written once the preview has been closed

public slots:
    void on_pushButton_File_clicked();
    void on_pushButton_ExtractAll_clicked();
    void on_pushButton_SelFolder_clicked();
    void on_pushButton_Archive_clicked();
    void on_comboBox_Ver_activated(int index);
    void on_comboBox_Format_activated(int index);
    void on_comboBox_zlibComp_activated(int index);
    void on_comboBox_LZ4Comp_activated(int index);
    void on_pushButton_KoFi_clicked();
    void on_action_About_Korvo_triggered();
    void on_action_About_Qt_triggered();
    void on_action_Exit_triggered();
    void on_action_Settings_triggered();
    void on_action_Open_Archive_triggered();
    void on_action_Create_Archive_from_Folder_triggered();
    void on_checkBox_assist_clicked(bool checked);
    void on_listWidget_Files_itemClicked(QListWidgetItem *item);
    void on_action_Full_triggered();
    void on_action_1000_Items_triggered();
    void on_action_NotShown_triggered();
    void on_action_Theme_Windows_default_triggered();
    void on_action_Theme_Starfield_triggered();
    void on_action_Theme_Fallout_triggered();
    void on_pushButton_ClearList_clicked();
    // File > "Pack for game…": a mod folder into its game's archives.
    void on_action_Pack_for_Game_triggered();
    // The entry list's context menu while it shows an archive: "Extract
    // Selected…".
    void on_listWidget_Files_customContextMenuRequested(const QPoint &pos);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    LoadedSource m_source;
};

// The single window of Korvo and the owner of all run-time state: the form,
// and the parts its workflows work on (workflows/windowparts.h: the
// settings values, what is loaded, the state refreshControls() sets every
// control from).
//
// The window's slots hand each command to its workflow (workflows/) with
// those parts; the workflows know nothing of the window itself. Tests
// reach the state through the accessors below.
#pragma once

#include "selectentriesdialog.h"
#include "windowparts.h"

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
class Ui_MainWindow;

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

    // The list view's setting.
    ListView listView() const { return m_parts.settings.listViewChoice(); }
    // The steps of Open Archive once its dialog has named path (File >
    // Recent Archives takes them too).
    void openArchiveFile(const QString &path);
    // The indexes of the entries whose rows are selected in the list while
    // it shows the open archive, in archive order (workflows/extractselected.h).
    std::vector<uint32_t> selectedEntryIndexes() const;
    // True while the list shows the entries of the open archive.
    bool listShowsArchive() const;
    // The entry that row of the list stands for while it shows the open
    // archive; -1 for any other line.
    int entryAtRow(int row) const;
    bool containsArchiveName(const QByteArray &name) const;

    // Select Entries (app/selectbypattern.cpp): the Edit menu's command,
    // which selects every entry whose name matches the patterns, those the
    // list does not show too; the status bar says how many.
    void selectEntriesCommand();
    // The number of entries selected, or -1 when the patterns are invalid.
    int selectEntriesByPattern(const EntryPatterns &patterns);
    // Check for Game (workflows/checkforgame.h), the Archive menu's command.
    void checkForGameCommand();

    // The preview (app/preview.cpp), opened on a line of an entry or of a
    // loose file by a double click, Enter or Space, and following the
    // list's current row while it is open.
    bool openPreview(int row);
    void showPreviewOfRow(int row);

    // What is loaded: the open archive, the loose files and which of them
    // the window shows. sourceChanged() is emitted once a load, Clear List
    // or the release of the state has changed it.
    const LoadedSource &loadedSource() const { return m_parts.source; }
    LoadedSource &loadedSource() { return m_parts.source; }
    // The settings values, and every part the workflows work on.
    const WindowSettings &settings() const { return m_parts.settings; }
    WindowSettings &settings() { return m_parts.settings; }
    const WindowParts &parts() const { return m_parts; }
    WindowParts &parts() { return m_parts; }

    // The command line as setArg stored it, and the settings file in use.
    int argc() const { return m_argc; }
    char **argv() const { return m_argv; }
    const QString &iniPath() const { return m_iniPath; }
    // The window's own actions, windows and preview; null until made.
    QAction *selectEntriesAction() const { return m_selectEntriesAction; }
    QAction *checkForGameAction() const { return m_checkForGameAction; }
    QAction *browserAction() const { return m_browserAction; }
    BrowserWindow *browser() const { return m_browser; }
    PreviewWindow *preview() const { return m_preview; }

signals:
    void sourceChanged();

public:
    // The form (tests and benchmarks drive its widgets).
    Ui_MainWindow *ui = nullptr;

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
    // The set-up of the Edit menu's Select Entries, of Check for Game, of the
    // preview's keys, of the buttons' menu entries and of the browser.
    void setUpEntrySelection();
    void setUpGameCheck();
    void setUpPreview();
    void setUpButtonMenuItems();
    void setUpBrowser();

    WindowParts m_parts;
    int m_argc = 0;
    char **m_argv = nullptr;
    QString m_iniPath;
    QAction *m_selectEntriesAction = nullptr;
    QAction *m_checkForGameAction = nullptr;
    EntryPatterns m_entryPatterns; // as last typed
    bool m_selectingByPattern = false;
    PreviewWindow *m_preview = nullptr;
    // The browser (app/browsermenus.cpp): Display > Browser…, following
    // each archive the window loads, and File > Recent Archives.
    BrowserWindow *m_browser = nullptr;
    QAction *m_browserAction = nullptr;
};

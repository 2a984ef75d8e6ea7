// The parts of the main window that its workflows work on: the form, the
// settings values, what is loaded and the state the controls are set from,
// and the few things only the window itself can do (set the controls,
// write the settings file, end the program, say that what is loaded has
// changed). The window (app/mainwindow.h) owns one and hands it to the
// workflows; the workflows know nothing else of it.
#pragma once

#include "format/crc32.h"
#include "loadedsource.h"
#include "write/loosefiles.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QWidget;
class Ui_MainWindow;

// Results of a load (loadPath, openArchivePath), and of the checks before
// one. The loose-file core's LooseCode comes to the same (loadResultOf).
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

// The values of the settings file (app/settings.cpp reads and writes them).
struct WindowSettings {
    qint32 format = 0;
    qint32 version = 0;
    qint32 zlibCompressionLevel = 1;
    qint32 lz4CompressionLevel = 1;
    qint32 createAssistance = 1;
    qint32 saveStringTable = 1;
    qint32 maxChunkCount = 4;
    qint32 singleMipChunkAreaWidth = 512;
    qint32 singleMipChunkAreaHeight = 512;
    qint32 listView = 1; // a ListView
    qint32 theme = 1;
    QString extractAllDir;
    QString openArchiveDir;
    QString createArchiveDir;
    QString dropFileDir;
    QByteArray previewGeometry; // written once the preview has been closed

    ListView listViewChoice() const { return ListView(listView); }
};

struct WindowParts {
    // The main window, parent of the dialogs and boxes, and its form.
    QWidget *window = nullptr;
    Ui_MainWindow *ui = nullptr;

    // What is loaded: the open archive, the loose files and which of them
    // the window shows.
    LoadedSource source;
    Crc32Table crcTable;
    WindowSettings settings;

    // What the controls show (refreshControls copies it into the form): the
    // path field, the archive's summary and which commands are ready.
    QString srcPath;
    QString ba2Info1;
    QString ba2Info2;
    QString ba2Info3;
    bool extractEnabled = false;
    bool createEnabled = false;
    bool ver3Enabled = false;
    bool allDds = false;
    bool allCompressible = false;

    // A load, save, extraction, check or pack is running: its work runs as
    // a job while the GUI thread answers events, so drops and every command
    // are refused until it has ended.
    bool busy = false;
    // Exit was asked for while a command ran: the program ends, without the
    // command's result box, as soon as the command has stopped.
    bool exitPending = false;
    // Why the archive last opened could not be read ("name: reason", the
    // reader's one line), for the report of the command that opened it;
    // empty when it was read, or when the reader showed a box of its own.
    QString archiveError;
    // Loose files and folders of the current load that could not be added,
    // with the reason for each, reported when the load ends.
    RefusedPaths refusedPaths;
    // The status-line warning about a loaded folder whose name the game will
    // not expect at the start of the entry names (Data, a plugin's folder);
    // empty when there is none.
    QString namingWarning;
    // Entries that Select Entries chose among those the list does not show;
    // they stay selected until the list's selection changes otherwise.
    std::vector<uint32_t> unshownSelection;

    // What the window does for its workflows: sets every control from the
    // state above, writes the settings file, releases what is loaded and
    // ends the program (Exit), and tells that what is loaded has changed.
    std::function<void()> refreshControls;
    std::function<void()> saveSettings;
    std::function<void()> exitProgram;
    std::function<void()> sourceChanged;
};

// Path loading: the dispatcher between archives and loose files, the open
// commands, drag and drop, and the path given on the command line.
#include "pathloading.h"

#include "archiveopen.h"
#include "assistance.h"
#include "commanddialog.h"
#include "dialogseam.h"
#include "exitduringwork.h"
#include "filelist.h"
#include "jobrunner.h"
#include "qtprogress.h"
#include "ui_mainwindow.h"
#include "workflowhelpers.h"
#include "write/archivesettings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QProgressDialog>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QUrl>

namespace {

// How many refused paths a report names before it stops listing them.
constexpr int kRefusedNamesShown = 5;

// The load progress dialog, shown at once, with the Exit keys taken in it;
// the jobs of the load draw it while they run.
std::unique_ptr<QProgressDialog> showLoadDialog(WindowParts &w)
{
    auto dialog = makeCommandDialog(w.window, QStringLiteral("Reading Files..."));
    watchQuitKey(w, dialog.get());
    dialog->setValue(0);
    dialog->show();
    return dialog;
}

// "%'d" groups digits with ","; QString::asprintf knows the flag, ISO C++
// format checking does not.
const char *countFormat()
{
    return "%'d %s%s";
}

QString countOf(int n, const char *what)
{
    return QString::asprintf(countFormat(), n, what, n == 1 ? "" : "s");
}

// The files and folders of a load that are missing from the list, each with
// its reason, as a few lines.
QString refusedText(const RefusedPaths &refused)
{
    int folders = 0;
    for (const RefusedPath &r : refused)
        folders += r.folder ? 1 : 0;
    const int files = int(refused.size()) - folders;
    QString text;
    if (files > 0)
        text = countOf(files, "file");
    if (folders > 0)
        text += (text.isEmpty() ? QString() : QStringLiteral(" and ")) + countOf(folders, "folder");
    text += QStringLiteral(" could not be added:");
    for (size_t i = 0; i < refused.size() && i < size_t(kRefusedNamesShown); ++i) {
        const RefusedPath &r = refused[i];
        text += QLatin1Char('\n');
        text += r.path.isEmpty() ? QStringLiteral("(not a local file)")
                                 : r.path + QStringLiteral(" (") + r.reason + QLatin1Char(')');
    }
    if (refused.size() > size_t(kRefusedNamesShown))
        text += QStringLiteral("\n... and %1 more").arg(qulonglong(refused.size() - size_t(kRefusedNamesShown)));
    return text;
}

// The "Read Files." box for a load that did not succeed. The detail (why an
// archive could not be read, the path that was not found) and the refused
// files are named below the reason.
void reportLoadFailure(int code, const RefusedPaths &refused, const QString &detail)
{
    ResultBox box;
    box.icon = BoxIcon::Information;
    box.text = QStringLiteral("Read Files.");
    switch (code) {
    case loadresult::kCancelled:
        box.informativeText = QStringLiteral("Aborted.");
        break;
    case loadresult::kArchiveNotRead:
        box.informativeText = QStringLiteral("BA2 File Error");
        break;
    case loadresult::kFileNotAdded:
        box.informativeText = QStringLiteral("File Error");
        break;
    case loadresult::kFileNotFound:
        box.informativeText = QStringLiteral("File not found");
        break;
    default:
        break;
    }
    if (!detail.isEmpty())
        box.informativeText += QLatin1Char('\n') + detail;
    if (code != loadresult::kCancelled && !refused.empty())
        box.informativeText += QLatin1Char('\n') + refusedText(refused);
    runResultBox(box);
}

// A load that succeeded although some files could not be added: the
// archive made from the list would lack them, so the user is told.
void reportRefusedFiles(const RefusedPaths &refused)
{
    if (refused.empty())
        return;
    ResultBox box;
    box.icon = BoxIcon::Warning;
    box.text = QStringLiteral("Read Files.");
    box.informativeText = refusedText(refused);
    runResultBox(box);
}

// What a file starts with: 4 bytes of "BTDX" for an archive. -1 when the
// file cannot be opened.
int startsWithArchiveMagic(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.read(4) == QByteArray("BTDX", 4) ? 1 : 0;
}

bool isArchiveFile(const QString &path)
{
    return hasExtension(path, QStringLiteral("ba2")) && startsWithArchiveMagic(path) == 1;
}

// Sort, list and assistance after loose files were loaded: the sort, the
// list's lines and the proposed settings are made as a job, the list and
// the controls set once it has ended.
void looseFileFollowUp(WindowParts &w, QProgressDialog &dialog)
{
    const LooseFileList &files = w.source.files();
    const ListView view = w.settings.listViewChoice();
    QStringList lines;
    ArchiveSettingsChoice choice;
    runJob(&dialog, [&](const ProgressHooks &) {
        sortFileList(w);
        lines = looseFileLines(files, view);
        choice = chooseArchiveSettings(files.records());
        return 0;
    });
    fillFileList(w, lines);
    // The view keeps its scroll position across clear(): a new list starts
    // at its first line.
    w.ui->listWidget_Files->scrollToTop();
    runAssistance(w, choice);
    if (!w.namingWarning.isEmpty())
        w.ui->statusbar->showMessage(w.namingWarning + QStringLiteral("  ") + w.ui->statusbar->currentMessage());
}

enum class OnFailure { Keep, Clear };

// The end of a load command: the loose-file follow-up after a successful
// load of loose files, the dialog closed, then the report: the "Read Files."
// box for a failure (after which Select Folder and a drop clear everything),
// or the files that could not be added.
void finishLoad(WindowParts &w, QProgressDialog &dialog, int result, OnFailure onFailure)
{
    if (w.exitPending) {
        dialog.close();
        w.exitProgram();
        return;
    }
    const bool loose = w.source.kind() == SourceKind::LooseFiles;
    if (result == loadresult::kLoaded && loose)
        looseFileFollowUp(w, dialog);
    dialog.close();
    if (w.exitPending) {
        w.exitProgram();
        return;
    }
    // An archive's load says so itself (openArchivePath); loose files are listed, or
    // dropped again by a cancel, only now.
    if (loose && (result == loadresult::kLoaded || result == loadresult::kCancelled))
        w.sourceChanged();
    if (result != loadresult::kLoaded) {
        reportLoadFailure(result, w.refusedPaths, result == loadresult::kArchiveNotRead ? w.archiveError : QString());
        if (onFailure == OnFailure::Clear)
            clearList(w);
    } else {
        reportRefusedFiles(w.refusedPaths);
    }
}

} // namespace

bool hasExtension(const QString &path, const QString &extension)
{
    const QString trimmed = path.trimmed();
    const QString suffix = QLatin1Char('.') + extension;
    const int at = trimmed.lastIndexOf(suffix, -1, Qt::CaseInsensitive);
    return at >= 0 && at + suffix.size() == trimmed.size();
}

int loadPath(WindowParts &w, const QString &path, DropMode mode, QProgressDialog *progress)
{
    w.srcPath = path;
    w.createEnabled = false;
    w.refreshControls();

    if (!QFileInfo(path).isDir() && mode == DropMode::OnePath && isArchiveFile(path)) {
        w.source.setKind(SourceKind::Archive);
        return openArchivePath(w, path, progress);
    }

    if (w.source.kind() == SourceKind::Archive)
        emptyListView(w.ui->listWidget_Files);
    w.source.setKind(SourceKind::LooseFiles);
    // The first folder of a load that the game would not expect gives the
    // warning; the scan's job looks.
    QString warning;
    const bool wantWarning = w.namingWarning.isEmpty();
    const int r = scanFolder(w, path, false, progress, wantWarning ? &warning : nullptr);
    if (wantWarning)
        w.namingWarning = warning;
    if (r == loadresult::kCancelled) {
        clearFileList(w);
        emptyListView(w.ui->listWidget_Files);
        return loadresult::kCancelled;
    }
    if (r < 0)
        return r;
    return loadresult::kLoaded;
}

void openArchiveCommand(WindowParts &w)
{
    if (w.busy)
        return;
    const QString path = dialogSeam().getOpenFileName(w.window, QStringLiteral("Open Archive"),
                                                      w.settings.openArchiveDir, QStringLiteral("BA2 Archive (*.ba2)"));
    if (path.isEmpty())
        return;
    w.settings.openArchiveDir = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    w.saveSettings();
    openArchiveFile(w, path);
}

void openArchiveFile(WindowParts &w, const QString &path)
{
    if (w.busy)
        return;
    // Open Archive opens archives only: anything else is refused with a word
    // instead of going into the loose-file list unseen.
    if (QFileInfo(path).isDir() || !isArchiveFile(path)) {
        ResultBox box;
        box.icon = BoxIcon::Warning;
        box.text = QStringLiteral("Open Archive");
        box.informativeText = (startsWithArchiveMagic(path) < 0 ? QStringLiteral("The file cannot be read:\n")
                                                                : QStringLiteral("This is not a BA2 archive:\n")) +
                              path;
        runResultBox(box);
        return;
    }

    const QScopedValueRollback<bool> busy(w.busy, true);
    const auto dialog = showLoadDialog(w);

    w.source.resetScanRoot();
    const int r = loadPath(w, path, DropMode::OnePath, dialog.get());
    dialog->close();
    if (w.exitPending) {
        w.exitProgram();
        return;
    }
    // The summary shows "BA2 Error."; the box says why.
    if (r == loadresult::kArchiveNotRead && !w.archiveError.isEmpty())
        runResultBox({BoxIcon::Warning, QStringLiteral("BA2 Error."), w.archiveError});
}

void selectFolderCommand(WindowParts &w)
{
    if (w.busy)
        return;
    const QString folder =
        dialogSeam().getExistingDirectory(w.window, QStringLiteral("Pick a folder to Archive"), w.settings.dropFileDir,
                                          QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (folder.isEmpty())
        return;
    QDir parent(folder);
    w.settings.dropFileDir = parent.cdUp() ? parent.path() : folder;
    w.saveSettings();

    const QScopedValueRollback<bool> busy(w.busy, true);
    const auto dialog = showLoadDialog(w);

    w.refusedPaths.clear();
    w.namingWarning.clear();
    w.source.resetScanRoot();
    finishLoad(w, *dialog, loadPath(w, folder, DropMode::OnePath, dialog.get()), OnFailure::Clear);
}

void loadDroppedUrls(WindowParts &w, const QList<QUrl> &urls)
{
    if (w.busy || urls.isEmpty())
        return;
    w.ui->statusbar->clearMessage();

    const DropMode mode = urls.size() == 1 ? DropMode::OnePath : DropMode::SeveralPaths;
    const QScopedValueRollback<bool> busy(w.busy, true);
    const auto dialog = showLoadDialog(w);

    w.refusedPaths.clear();
    w.namingWarning.clear();
    int r = loadresult::kLoaded;
    for (const QUrl &url : urls) {
        w.source.resetScanRoot();
        r = loadPath(w, url.toLocalFile(), mode, dialog.get());
        if (r != loadresult::kLoaded)
            break;
    }
    finishLoad(w, *dialog, r, OnFailure::Clear);
}

void loadCommandLinePath(WindowParts &w, int argc, char **argv)
{
    if (w.busy || argc < 2 || !argv || !argv[1])
        return;
    // The first argument after the program name; further ones are ignored.
    QByteArray argument(argv[1]);
    argument.replace('\\', '/');
    QString path = QString::fromUtf8(argument);
    // A relative path is taken from the working directory, so that a
    // folder's files are named from the folder and keep their sub-folders.
    if (!path.isEmpty() && QFileInfo(path).isRelative())
        path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // A mistyped path is said at once instead of going into the list as a
    // loose file that fails only when the archive is saved.
    if (!QFileInfo::exists(path)) {
        reportLoadFailure(loadresult::kFileNotFound, {}, path);
        return;
    }

    const QScopedValueRollback<bool> busy(w.busy, true);
    const auto dialog = showLoadDialog(w);

    w.refusedPaths.clear();
    w.namingWarning.clear();
    w.source.resetScanRoot();
    // Unlike Select Folder and a drop, a failed command-line load keeps
    // what was loaded.
    finishLoad(w, *dialog, loadPath(w, path, DropMode::OnePath, dialog.get()), OnFailure::Keep);
}

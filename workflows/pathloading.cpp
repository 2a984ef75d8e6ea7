// Path loading: the dispatcher between archives and loose files, the open
// commands, drag and drop, and the path given on the command line.
#include "commanddialog.h"
#include "jobrunner.h"
#include "dialogseam.h"
#include "mainwindow.h"
#include "qtprogress.h"
#include "ui_mainwindow.h"
#include "workflowhelpers.h"
#include "write/archivesettings.h"

#include <QByteArray>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QProgressDialog>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QUrl>

namespace {

// How many refused paths a report names before it stops listing them.
constexpr int kRefusedNamesShown = 5;

// The load progress dialog, shown at once, with the Exit keys taken in it;
// the jobs of the load draw it while they run.
std::unique_ptr<QProgressDialog> showLoadDialog(MainWindow *window)
{
    auto dialog = makeCommandDialog(window, QStringLiteral("Reading Files..."));
    window->watchQuitKey(dialog.get());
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
    return MainWindow::hasExtension(path, QStringLiteral("ba2")) && startsWithArchiveMagic(path) == 1;
}

// Sort, list and assistance after loose files were loaded: the sort, the
// list's lines and the proposed settings are made as a job, the list and
// the controls set once it has ended.
void looseFileFollowUp(MainWindow &w, QProgressDialog &dialog)
{
    const LooseFileList &files = w.loadedSource().files();
    const ListView view = w.listView();
    QStringList lines;
    ArchiveSettingsChoice choice;
    runJob(&dialog, [&](const ProgressHooks &) {
        w.sortFileList();
        lines = looseFileLines(files, view);
        choice = chooseArchiveSettings(files.records());
        return 0;
    });
    w.fillFileList(lines);
    // The view keeps its scroll position across clear(): a new list starts
    // at its first line.
    w.ui->listWidget_Files->scrollToTop();
    w.runAssistance(choice);
    if (!w.m_namingWarning.isEmpty())
        w.ui->statusbar->showMessage(w.m_namingWarning + QStringLiteral("  ") + w.ui->statusbar->currentMessage());
}

enum class OnFailure { Keep, Clear };

// The end of a load command: the loose-file follow-up after a successful
// load of loose files, the dialog closed, then the report: the "Read Files."
// box for a failure (after which Select Folder and a drop clear everything),
// or the files that could not be added.
void finishLoad(MainWindow &w, QProgressDialog &dialog, int result, OnFailure onFailure)
{
    if (w.m_exitPending) {
        dialog.close();
        w.on_action_Exit_triggered();
        return;
    }
    const bool loose = w.loadedSource().kind() == SourceKind::LooseFiles;
    if (result == loadresult::kLoaded && loose)
        looseFileFollowUp(w, dialog);
    dialog.close();
    if (w.m_exitPending) {
        w.on_action_Exit_triggered();
        return;
    }
    // An archive's load says so itself (addPath); loose files are listed, or
    // dropped again by a cancel, only now.
    if (loose && (result == loadresult::kLoaded || result == loadresult::kCancelled))
        emit w.sourceChanged();
    if (result != loadresult::kLoaded) {
        reportLoadFailure(result, w.m_refusedPaths,
                          result == loadresult::kArchiveNotRead ? w.m_archiveError : QString());
        if (onFailure == OnFailure::Clear)
            w.clearList();
    } else {
        reportRefusedFiles(w.m_refusedPaths);
    }
}

} // namespace

bool MainWindow::hasExtension(const QString &path, const QString &extension)
{
    const QString trimmed = path.trimmed();
    const QString suffix = QLatin1Char('.') + extension;
    const int at = trimmed.lastIndexOf(suffix, -1, Qt::CaseInsensitive);
    return at >= 0 && at + suffix.size() == trimmed.size();
}

int MainWindow::loadPath(const QString &path, DropMode mode, QProgressDialog *progress)
{
    m_srcPath = path;
    m_createEnabled = false;
    refreshControls();

    if (!QFileInfo(path).isDir() && mode == DropMode::OnePath && isArchiveFile(path)) {
        m_source.setKind(SourceKind::Archive);
        return openArchivePath(path, progress);
    }

    if (m_source.kind() == SourceKind::Archive)
        emptyListView(ui->listWidget_Files);
    m_source.setKind(SourceKind::LooseFiles);
    // The first folder of a load that the game would not expect gives the
    // warning; the scan's job looks.
    QString warning;
    const bool wantWarning = m_namingWarning.isEmpty();
    const int r = scanFolder(path, false, progress, wantWarning ? &warning : nullptr);
    if (wantWarning)
        m_namingWarning = warning;
    if (r == loadresult::kCancelled) {
        clearFileList();
        emptyListView(ui->listWidget_Files);
        return loadresult::kCancelled;
    }
    if (r < 0)
        return r;
    return loadresult::kLoaded;
}

void MainWindow::on_pushButton_File_clicked()
{
    if (m_busy)
        return;
    const QString path = dialogSeam().getOpenFileName(this, QStringLiteral("Open Archive"), m_openArchiveDir,
                                                      QStringLiteral("BA2 Archive (*.ba2)"));
    if (path.isEmpty())
        return;
    m_openArchiveDir = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    saveSettings();
    openArchiveFile(path);
}

void MainWindow::openArchiveFile(const QString &path)
{
    if (m_busy)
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

    const QScopedValueRollback<bool> busy(m_busy, true);
    const auto dialog = showLoadDialog(this);

    m_source.resetScanRoot();
    const int r = loadPath(path, DropMode::OnePath, dialog.get());
    dialog->close();
    if (m_exitPending) {
        on_action_Exit_triggered();
        return;
    }
    // The summary shows "BA2 Error."; the box says why.
    if (r == loadresult::kArchiveNotRead && !m_archiveError.isEmpty())
        runResultBox({BoxIcon::Warning, QStringLiteral("BA2 Error."), m_archiveError});
}

void MainWindow::on_action_Open_Archive_triggered()
{
    on_pushButton_File_clicked();
}

void MainWindow::on_pushButton_SelFolder_clicked()
{
    if (m_busy)
        return;
    const QString folder =
        dialogSeam().getExistingDirectory(this, QStringLiteral("Pick a folder to Archive"), m_dropFileDir,
                                          QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (folder.isEmpty())
        return;
    QDir parent(folder);
    m_dropFileDir = parent.cdUp() ? parent.path() : folder;
    saveSettings();

    const QScopedValueRollback<bool> busy(m_busy, true);
    const auto dialog = showLoadDialog(this);

    m_refusedPaths.clear();
    m_namingWarning.clear();
    m_source.resetScanRoot();
    finishLoad(*this, *dialog, loadPath(folder, DropMode::OnePath, dialog.get()), OnFailure::Clear);
}

void MainWindow::on_action_Create_Archive_from_Folder_triggered()
{
    on_pushButton_SelFolder_clicked();
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_busy)
        return;
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (m_busy || !data || !data->hasUrls())
        return;
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty())
        return;
    event->acceptProposedAction();
    ui->statusbar->clearMessage();

    const DropMode mode = urls.size() == 1 ? DropMode::OnePath : DropMode::SeveralPaths;
    const QScopedValueRollback<bool> busy(m_busy, true);
    const auto dialog = showLoadDialog(this);

    m_refusedPaths.clear();
    m_namingWarning.clear();
    int r = loadresult::kLoaded;
    for (const QUrl &url : urls) {
        m_source.resetScanRoot();
        r = loadPath(url.toLocalFile(), mode, dialog.get());
        if (r != loadresult::kLoaded)
            break;
    }
    finishLoad(*this, *dialog, r, OnFailure::Clear);
}

void MainWindow::loadCommandLinePath()
{
    if (m_busy || m_argc < 2 || !m_argv || !m_argv[1])
        return;
    // The first argument after the program name; further ones are ignored.
    QByteArray argument(m_argv[1]);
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

    const QScopedValueRollback<bool> busy(m_busy, true);
    const auto dialog = showLoadDialog(this);

    m_refusedPaths.clear();
    m_namingWarning.clear();
    m_source.resetScanRoot();
    // Unlike Select Folder and a drop, a failed command-line load keeps
    // what was loaded.
    finishLoad(*this, *dialog, loadPath(path, DropMode::OnePath, dialog.get()), OnFailure::Keep);
}

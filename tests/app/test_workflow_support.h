// Helpers for the workflow tests: drops on the window, a window with an
// archive open, the list view's text, and Cancel pressed in a progress
// dialog while its job runs.
#pragma once

#include "apptest.h"
#include "ba2builder.h"
#include "ddsbuilder.h"
#include "files.h"
#include "patterns.h"
#include "jobrunner.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <functional>
#include <thread>

namespace wf {

// Hands a drag-and-drop event straight to the window's handlers, as the
// platform's drag manager would at the end of a drag.
inline bool deliver(MainWindow &w, QEvent &event)
{
    return static_cast<QObject &>(w).event(&event);
}

// Drops the paths (as file URLs) on the window.
inline void dropPaths(MainWindow &w, const QStringList &paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << (p.isEmpty() ? QUrl(QStringLiteral("https://example.invalid/x")) : QUrl::fromLocalFile(p));
    mime.setUrls(urls);
    QDropEvent event(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    deliver(w, event);
}

// A started window with the archive b, written to path and dropped on it,
// in the list view given; null when the archive is not open then.
inline std::unique_ptr<MainWindow> windowWithArchive(const Ba2Builder &b, const QString &path, int listView = 1)
{
    if (!b.writeTo(path))
        return nullptr;
    auto w = startWindow();
    w->settings().listView = listView;
    dropPaths(*w, {path});
    return w->loadedSource().archive() ? std::move(w) : nullptr;
}

// The save-file dialog answers path; the folder dialog answers folder.
inline void answerSave(const QString &path)
{
    dialogSeam().getSaveFileName = [path](QWidget *, const QString &, const QString &, const QString &) {
        return path;
    };
}

inline void answerFolder(const QString &folder)
{
    dialogSeam().getExistingDirectory = [folder](QWidget *, const QString &, const QString &, QFileDialog::Options) {
        return folder;
    };
}

inline QStringList listTexts(const MainWindow &w)
{
    QStringList texts;
    for (int i = 0; i < w.ui->listWidget_Files->count(); ++i)
        texts << w.ui->listWidget_Files->item(i)->text();
    return texts;
}

inline QStringList boxTexts(const AppTestEnv &env)
{
    QStringList texts;
    for (const ResultBox &b : env.boxes)
        texts << b.text + QLatin1Char('|') + b.informativeText;
    return texts;
}

// Holds a job's work when it sets the given value in the progress dialog
// with the given label, does act(dialog) on the GUI thread, and lets the
// work go on once the job has seen its Cancel: what act does at that value
// is seen by the work's next step, however fast the work runs. Acts once.
class ActAtJobValue : public QObject {
public:
    ActAtJobValue(const QString &label, int at, std::function<void(QProgressDialog *)> act)
    {
        setJobValueGate([this, label, at, act](QProgressDialog *dialog, const QString &jobLabel, int v,
                                               const std::function<bool()> &canceled) {
            if (jobLabel != label || v != at || m_acted.exchange(true))
                return;
            QMetaObject::invokeMethod(this, [dialog, act] { act(dialog); }, Qt::BlockingQueuedConnection);
            while (!canceled())
                std::this_thread::yield();
        });
    }
    ~ActAtJobValue() override { setJobValueGate(nullptr); }
    int acts() const { return m_acted.load() ? 1 : 0; }

private:
    std::atomic<bool> m_acted{false};
};

// Presses Cancel in the job's progress dialog with the given label when
// the work sets the value.
class CancelAtValue : public ActAtJobValue {
public:
    CancelAtValue(const QString &label, int cancelAtValue)
        : ActAtJobValue(label, cancelAtValue, [](QProgressDialog *dialog) { dialog->cancel(); })
    {
    }
};

} // namespace wf

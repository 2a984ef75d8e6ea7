// Helpers for the workflow tests: files on disk, drops on the window, the
// list view's text, and Cancel pressed in a progress dialog while its work
// runs.
#pragma once

#include "apptest.h"
#include "ba2builder.h"
#include "ba2format.h"
#include "files.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSet>
#include <QTimer>
#include <QUrl>

namespace wf {

inline bool makeFile(const QString &path, const QByteArray &bytes)
{
    return writeWholeFile(path, bytes);
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bytes that differ from file to file and compress well.
inline QByteArray content(int size, int seed)
{
    QByteArray b;
    b.reserve(size);
    for (int i = 0; i < size; ++i)
        b.append(char((i / 7 + seed * 31) & 0x3F));
    return b;
}

// A single-mip DXT1 texture: 128-byte legacy header and width * height / 2
// bytes of pixel data.
inline QByteArray makeDds(uint32_t width, uint32_t height, int seed)
{
    QByteArray h(128, '\0');
    char *p = h.data();
    ba2::writeU32(p, ba2::kDdsMagic);
    ba2::writeU32(p + 4, 124);
    ba2::writeU32(p + 8, 0x1007);
    ba2::writeU32(p + 12, height);
    ba2::writeU32(p + 16, width);
    ba2::writeU32(p + 28, 1);
    ba2::writeU32(p + 76, 32);
    ba2::writeU32(p + 80, 4);
    memcpy(p + 84, "DXT1", 4);
    ba2::writeU32(p + 108, 0x1000);
    return h + content(int(width * height / 2), seed);
}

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

// Presses Cancel in the progress dialog with the given label once its bar
// has been set to cancelAtValue: for work that runs without processing
// events (the dialog shows itself only after some seconds).
class CancelAtValue : public QObject {
public:
    CancelAtValue(const QString &label, int cancelAtValue) : m_label(label), m_at(cancelAtValue)
    {
        qApp->installEventFilter(this);
    }
    ~CancelAtValue() override { qApp->removeEventFilter(this); }
    int cancels = 0;

protected:
    bool eventFilter(QObject *obj, QEvent *) override
    {
        auto *dialog = qobject_cast<QProgressDialog *>(obj);
        if (!dialog || m_seen.contains(dialog) || dialog->labelText() != m_label)
            return false;
        QProgressBar *bar = dialog->findChild<QProgressBar *>();
        if (!bar)
            return false;
        m_seen.insert(dialog);
        connect(bar, &QProgressBar::valueChanged, dialog, [this, dialog](int v) {
            if (v == m_at && !dialog->wasCanceled()) {
                ++cancels;
                dialog->cancel();
            }
        });
        return false;
    }

private:
    QString m_label;
    int m_at;
    QSet<QObject *> m_seen;
};

// Presses Cancel in the window's progress dialog with the given label once
// pending events have been processed `ticks` times while it exists: for
// work that processes events between its items.
class CancelAfterTicks : public QObject {
public:
    CancelAfterTicks(MainWindow &w, const QString &label, int ticks) : m_window(w), m_label(label), m_ticks(ticks)
    {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
    }
    int cancels = 0;

private:
    void tick()
    {
        for (QProgressDialog *d : m_window.findChildren<QProgressDialog *>()) {
            if (d->labelText() != m_label || d->wasCanceled())
                continue;
            if (--m_ticks <= 0) {
                ++cancels;
                d->cancel();
                m_timer.stop();
            }
        }
    }
    MainWindow &m_window;
    QString m_label;
    int m_ticks;
    QTimer m_timer;
};

} // namespace wf

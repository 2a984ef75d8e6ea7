// What the benchmarks that drive the window share.
#pragma once

#include "mainwindow.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

// Drops path on the window, as the platform's drag manager hands a drop to
// it.
inline void drop(MainWindow &w, const QString &path)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDropEvent event(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject &>(w).event(&event);
}

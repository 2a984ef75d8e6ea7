// Small helpers shared by the workflow sources (defined in loosefiles.cpp).
#pragma once

#include <QByteArray>
#include <QSet>

class MainWindow;
class QListWidget;

// The index of the window's loose-file names, brought up to date first when
// m_fileList was changed without it.
QSet<QByteArray> *looseNameIndex(MainWindow &w);

// Lets the list view lay out a long list in batches between pending events.
void useBatchedLayout(QListWidget *list);

// Hides, disables and empties the list view, its sorting off, while it is
// about to be refilled.
void emptyListView(QListWidget *list);

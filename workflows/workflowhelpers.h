// Small helpers shared by the workflow sources (defined in loosefiles.cpp).
#pragma once

#include <QByteArray>
#include <QSet>

class MainWindow;
class QListWidget;

// Lets the list view lay out a long list in batches between pending events.
void useBatchedLayout(QListWidget *list);

// Hides, disables and empties the list view, its sorting off, while it is
// about to be refilled.
void emptyListView(QListWidget *list);

// Small helpers shared by the workflow sources, defined here but for the
// line of a loose file (filelist.cpp).
#pragma once

#include <QListView>
#include <QListWidget>
#include <QString>

#include <cstddef>

struct PathRecord;

// The list's line for the loose file numbered number (from 1): "1,234:
// meshes/a.nif", its number grouped in threes and its archive name.
QString looseFileLine(size_t number, const PathRecord &rec);

// Lets the list view lay out a long list in batches between pending events,
// so that the window does not stand still for seconds once it is filled.
inline void useBatchedLayout(QListWidget *list)
{
    if (list->layoutMode() != QListView::Batched)
        list->setLayoutMode(QListView::Batched);
}

// Hides, disables and empties the list view, its sorting off, while it is
// about to be refilled. It selects one row at a time and has no context
// menu again, as for loose files, until an archive's entries fill it.
inline void emptyListView(QListWidget *list)
{
    list->hide();
    list->setSortingEnabled(false);
    list->setEnabled(false);
    list->clear();
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setContextMenuPolicy(Qt::DefaultContextMenu);
}

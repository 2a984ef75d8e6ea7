// Small helpers shared by the workflow sources, defined here but for the
// line of a loose file (filelist.cpp).
#pragma once

#include "windowparts.h"

#include <QListView>
#include <QListWidget>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>

class Ba2Archive;
struct ExtractOptions;
struct ProgressHooks;
struct PathRecord;
enum class ExtractCode : int;
enum class LooseCode;
class QStatusBar;
class QWidget;

// The window's load result (loadresult in mainwindow.h) for how adding a
// loose file or scanning a folder ended (filelist.cpp).
int loadResultOf(LooseCode code);

// Asked once before anything is written when output files exist already:
// Replace All, Skip Existing or Cancel; the answer goes into options. False
// when cancelled. Extract All, Extract Selected and the browser ask it.
bool chooseForExisting(QWidget *window, const QString &command, uint64_t existing, const QString &folder,
                       ExtractOptions &options);

// The status-bar line after an extraction command: only Complete is a
// complete extraction (for ten seconds); a cancel is said as such, not as
// an error. The window's and the browser's Extract Selected say it alike.
void showExtractionStatus(QStatusBar *bar, const QString &command, ExtractCode result);

// The list's line for the loose file numbered number (from 1): "1,234:
// meshes/a.nif", its number grouped in threes and its archive name.
QString looseFileLine(size_t number, const PathRecord &rec);

// The list's lines for count items, lineAt(i) giving the line of item i
// (from 1): every line for Full, the first 1000 and "<<< This is an
// abbreviated list view >>>" after them for Max 1000 Items, none for Not
// Shown. progress(i), when given, is called every 256 lines and at the last.
QStringList listLines(size_t count, ListView view, const std::function<QString(size_t)> &lineAt,
                      const std::function<void(size_t)> &progress = {});

// The list's lines for an archive's entries ("1: name"), the range and
// value of the work set as they are made; and for the loose files
// (looseFileLine). Neither touches a widget: a job makes them.
QStringList archiveListLines(const Ba2Archive &archive, ListView view, const ProgressHooks &hooks);
QStringList looseFileLines(const LooseFileList &files, ListView view);

// Puts the lines into the list in a few large insertions, which is much
// faster than one item at a time for long lists.
void addListLines(QListWidget *list, const QStringList &lines);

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

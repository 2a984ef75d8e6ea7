// The loose-file list of the window: the folder scan as a job, the sort,
// the list view of loose files and Clear List.
#pragma once

#include "windowparts.h"

#include <QString>
#include <QStringList>

class QProgressDialog;

// Scans path (a folder, nested or not, or one file) into the loose-file
// list as a job under progress; namingWarning, when given, gets the
// folder's naming warning (namingwarning.h). A loadresult.
int scanFolder(WindowParts &w, const QString &path, bool nested, QProgressDialog *progress,
               QString *namingWarning = nullptr);
// Fills the list view with the loose files' lines (looseFileLines).
void fillFileList(WindowParts &w, const QStringList &lines);
// Empties the loose-file list and the refusals of the load.
void clearFileList(WindowParts &w);
void sortFileList(WindowParts &w);
// Clear List: nothing loaded, no summary, no message, an empty list.
void clearList(WindowParts &w);

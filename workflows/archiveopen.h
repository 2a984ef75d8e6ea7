// Opening an archive for the window: the read and its list lines as a job
// under the load's progress dialog, then the summary, the entry list and
// the controls.
#pragma once

#include "windowparts.h"

#include <QString>
#include <QStringList>

class QProgressDialog;

// Reads the archive at path as the window's open archive (closing the one
// open before); the summary, list and controls follow what was read. A
// loadresult: kLoaded, or kArchiveNotRead with archiveError set (or a box
// of the reader's own shown).
int openArchivePath(WindowParts &w, const QString &path, QProgressDialog *progress);
// Fills the list view with an open archive's lines (archiveListLines), as
// many as the list-view setting shows; its rows can then be selected for
// Extract Selected.
void fillArchiveList(WindowParts &w, const QStringList &lines);

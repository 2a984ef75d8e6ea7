// Path loading: the dispatcher between archives and loose files, the open
// commands, a drop and the path given on the command line. Each load runs
// its work as jobs under the "Reading Files..." dialog.
#pragma once

#include "windowparts.h"

#include <QList>
#include <QString>
#include <QUrl>

class QProgressDialog;

// True when path ends in "." and extension, in any case.
bool hasExtension(const QString &path, const QString &extension);
// Loads one path: an archive (as the only path of its command or drop), a
// folder or a loose file. A loadresult.
int loadPath(WindowParts &w, const QString &path, DropMode mode, QProgressDialog *progress);
// Open Archive: the file dialog, then openArchiveFile.
void openArchiveCommand(WindowParts &w);
// The steps of Open Archive once its dialog has named path (File > Recent
// Archives takes them too).
void openArchiveFile(WindowParts &w, const QString &path);
// Select Folder (and Create Archive from Folder): the folder dialog and the
// load of the folder.
void selectFolderCommand(WindowParts &w);
// A drop of urls on the window.
void loadDroppedUrls(WindowParts &w, const QList<QUrl> &urls);
// The first argument after the program name, loaded at start-up.
void loadCommandLinePath(WindowParts &w, int argc, char **argv);

// Create Archive: the loose-file list saved as an archive, written as a
// job under the command's dialog.
#pragma once

#include "windowparts.h"

#include <QString>

// The button's command: the version check, the save dialog, then
// createArchive.
void saveArchiveCommand(WindowParts &w);
// Saves the list to archivePath with the settings the form shows.
void createArchive(WindowParts &w, const QString &archivePath);

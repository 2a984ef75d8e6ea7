// The hidden temporaries of saves (system/hiddentemps.h): named
// ".korvo-save-" followed by 24 lower-case hex digits and ".tmp". Earlier
// builds used other lengths of the random part; files of those names are
// left alone, since they cannot be told from a user's. A temporary is left
// behind when its save is killed between placing its data and the final
// rename, or while a named temporary is written; any later save into the
// folder removes it.
#pragma once

#include "system/hiddentemps.h"

#include <QByteArray>
#include <QString>

// ".korvo-save-<24 random hex digits>.tmp".
QByteArray newSaveTempName();
// folder + "/" + newSaveTempName().
QString newSaveTempPath(const QString &folder);

// True for exactly the names newSaveTempPath makes (the file name alone).
bool isSaveTempName(const QByteArray &fileName);

// Removes each temporary of a save in folder that no save has in use, and
// returns how many it removed.
int removeStaleSaveTemps(const QString &folder);
#if !defined(Q_OS_WIN)
// The same in the folder open at folderFd.
int removeStaleSaveTempsAt(int folderFd);
#endif

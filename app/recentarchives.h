// File > Recent Archives: the last ten archives opened in either window,
// the latest first, kept in the settings file under "RecentArchives".
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QMenu;

constexpr int kRecentArchiveCount = 10;

QStringList recentArchives(const QString &iniPath);
// Puts path first (once, as an absolute path), keeping ten.
void noteRecentArchive(const QString &iniPath, const QString &path);

// Fills menu with the recent archives each time it is about to show;
// choosing one calls open with its path.
// iniPath is asked each time: the window may learn its settings file after
// it made its menus.
void fillRecentArchivesMenu(QMenu *menu, const std::function<QString()> &iniPath,
                            const std::function<void(const QString &)> &open);

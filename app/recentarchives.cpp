/*
 * Keeps the list of recent archives in an INI file and builds a menu from it. Nothing is cached:
 * noteRecentArchive() reads the list, changes it and writes it back, and the menu reads it again
 * whenever it opens. An empty settings path gives an empty list and stores nothing.
 */
#include "recentarchives.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QVariant>

namespace {
const QString kKey = QStringLiteral("RecentArchives");
}

QStringList recentArchives(const QString &iniPath)
{
    if (iniPath.isEmpty())
        return {};
    QSettings settings(iniPath, QSettings::IniFormat);
    QStringList list = settings.value(kKey).toStringList();
    list.removeAll(QString());
    // Cut on reading too, since the file may hold more: of twelve paths the first ten are
    // returned.
    return list.mid(0, kRecentArchiveCount);
}

void noteRecentArchive(const QString &iniPath, const QString &path)
{
    if (iniPath.isEmpty() || path.isEmpty())
        return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList list = recentArchives(iniPath);
    // Removed before it is put first, so that a known path moves up: A, B, C becomes C, A, B after
    // C.
    list.removeAll(absolute);
    list.prepend(absolute);
    QSettings settings(iniPath, QSettings::IniFormat);
    settings.setValue(kKey, QVariant(list.mid(0, kRecentArchiveCount)));
    settings.sync();
}

void fillRecentArchivesMenu(QMenu *menu, const std::function<QString()> &iniPath,
                            const std::function<void(const QString &)> &open)
{
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, iniPath, open] {
        menu->clear();
        const QStringList list = recentArchives(iniPath());
        int n = 0;
        for (const QString &path : list) {
            ++n;
            // The digits 1 to 9 are the keys of the first nine, and 0 that of the tenth ("1&0").
            // An "&" in a path is doubled to be shown as itself.
            const QString text = (n < 10 ? QStringLiteral("&%1 ").arg(n) : QStringLiteral("1&0 ")) +
                                 QDir::toNativeSeparators(path).replace(QLatin1Char('&'), QLatin1String("&&"));
            QAction *action = menu->addAction(text);
            QObject::connect(action, &QAction::triggered, menu, [open, path] { open(path); });
        }
        if (list.isEmpty())
            menu->addAction(QStringLiteral("(none)"))->setEnabled(false);
    });
}

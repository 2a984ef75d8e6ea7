/*
 * Turns the entry names of a snapshot into a folder list and shows that list as a tree.
 * browserFolders gathers the distinct folder parts and adds their parents; setFolders rebuilds the
 * items from such a list and keeps the chosen folder where it is still there. Each folder's item
 * carries its path under Qt::UserRole, so chosenFolder never has to put a path together from the
 * texts shown.
 */
#include "browsertree.h"

#include "format/entrynametext.h"
#include "read/ba2archive.h"

#include <QHash>

#include <cstring>
#include <string_view>
#include <unordered_set>

QStringList browserFolders(const BrowserSnapshot &snapshot)
{
    // The folder parts as bytes first: far fewer folders than entries.
    std::unordered_set<std::string_view> parts;
    // The views point into the entries' own name bytes and copy nothing, so they are good only
    // while the snapshot's archives live.
    std::vector<std::string_view> inOrder; // as first met, for the first spelling
    if (snapshot.rows) {
        for (const BrowserRow &row : *snapshot.rows) {
            const char *name = snapshot.archives[row.archive]->entries[row.entry].name;
            if (!name)
                continue;
            const char *slash = std::strrchr(name, '/');
            if (slash && parts.emplace(name, size_t(slash - name)).second)
                inOrder.emplace_back(name, size_t(slash - name));
        }
    }
    QHash<QString, QString> byFolded;
    // Each folder spelled as its parent was first met: "MESHES/sub" after
    // "Meshes" is "Meshes/sub".
    for (std::string_view part : inOrder) {
        // Only the distinct parts are decoded to text, once each.
        const QString folder = entryNameText(part.data(), int(part.size()));
        QString spelled;
        int from = 0;
        // For "Meshes/sub", slash is 6 and then 10 (the size), which leaves from at 11 and ends
        // the loop.
        while (from <= folder.size()) {
            int slash = folder.indexOf(QLatin1Char('/'), from);
            if (slash < 0)
                slash = folder.size();
            const QString component = folder.mid(from, slash - from);
            const QString candidate = spelled.isEmpty() ? component : spelled + QLatin1Char('/') + component;
            const QString folded = candidate.toLower();
            auto it = byFolded.constFind(folded);
            if (it == byFolded.constEnd())
                it = byFolded.insert(folded, candidate);
            // The next component is joined to the spelling already stored, not to this entry's
            // own.
            spelled = it.value();
            from = slash + 1;
        }
    }
    QStringList folders = byFolded.values();
    // The hash has no order of its own, and setFolders needs parents first: "textures" sorts
    // before "textures/armor".
    std::sort(folders.begin(), folders.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return folders;
}

BrowserTree::BrowserTree(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderLabel(QStringLiteral("Folders"));
    setUniformRowHeights(true);
    connect(this, &QTreeWidget::currentItemChanged, this, [this] { emit folderChosen(chosenFolder()); });
}

void BrowserTree::setFolders(const QStringList &folders)
{
    // Read before clear() deletes the item that holds it.
    const QString before = chosenFolder();
    {
    // clear() and setCurrentItem would otherwise emit folderChosen for passing states; the
    // blocker's scope ends before the one emit below.
    const QSignalBlocker quiet(this);
    clear();
    auto *all = new QTreeWidgetItem(this, {QStringLiteral("(all entries)")});
    QHash<QString, QTreeWidgetItem *> itemOf;
    QTreeWidgetItem *current = all;
    // Sorted, so a folder's parent comes before it.
    for (const QString &folder : folders) {
        const int slash = folder.lastIndexOf(QLatin1Char('/'));
        // A folder whose parent is not in the list goes directly under the top line.
        QTreeWidgetItem *parent = slash > 0 ? itemOf.value(folder.left(slash).toLower(), all) : all;
        auto *item = new QTreeWidgetItem(parent, {folder.mid(slash + 1)});
        item->setData(0, Qt::UserRole, folder);
        item->setToolTip(0, folder);
        itemOf.insert(folder.toLower(), item);
        if (folder.compare(before, Qt::CaseInsensitive) == 0)
            current = item;
    }
    all->setExpanded(true);
    setCurrentItem(current);
    }
    // A folder that is gone leaves "" chosen, and listeners must hear of it.
    if (chosenFolder() != before)
        emit folderChosen(chosenFolder());
}

QString BrowserTree::chosenFolder() const
{
    const QTreeWidgetItem *item = currentItem();
    // The top line has no data under this role, so it gives "" just as no current item does.
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

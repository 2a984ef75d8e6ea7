/*
 * Turns the text of plugins.txt into lines, and those lines plus the plugins found on disk into a
 * load order. parsePluginsTxt cleans the lines and drops repeats; orderPlugins matches them to the
 * folder by lower-cased name and from then on works with positions in inFolder. One flag per
 * position keeps a plugin from being placed twice, and whatever is still unflagged at the end is
 * inactive.
 */
#include "format/loadorder.h"

#include <QHash>
#include <QSet>

#include <algorithm>

QVector<PluginsTxtLine> parsePluginsTxt(const QByteArray &text)
{
    QVector<PluginsTxtLine> lines;
    QSet<QString> seen;
    for (QByteArray raw : text.split('\n')) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        // This has to come before the test for "*", or a first line with the mark would keep it in
        // its name and count as inactive.
        if (raw.startsWith("\xEF\xBB\xBF"))
            raw.remove(0, 3); // a byte-order mark some editors write
        const int comment = raw.indexOf('#');
        if (comment >= 0)
            raw.truncate(comment);
        PluginsTxtLine line;
        raw = raw.trimmed();
        if (raw.startsWith('*')) {
            line.active = true;
            raw = raw.mid(1).trimmed();
        }
        // A NUL names no file: such a line (a damaged list) is no plugin.
        if (raw.isEmpty() || raw.contains('\0'))
            continue;
        line.name = QString::fromUtf8(raw.constData(), raw.size());
        const QString key = line.name.toLower();
        if (seen.contains(key))
            continue;
        // The first listing settles the active flag too: "A.esp" followed by "*a.esp" stays
        // inactive.
        seen.insert(key);
        lines.append(line);
    }
    return lines;
}

LoadOrder orderPlugins(const QVector<FolderPlugin> &inFolder, const QStringList &gameMasters,
                       const QVector<PluginsTxtLine> *listed)
{
    QHash<QString, int> byKey; // lower-case name -> position in inFolder
    for (int i = 0; i < inFolder.size(); ++i)
        byKey.insert(inFolder[i].fileName.toLower(), i);

    // The order the list gives, or the folder's by name.
    QVector<int> candidates;
    QVector<bool> taken(inFolder.size(), false);
    LoadOrder order;
    if (listed) {
        for (const PluginsTxtLine &line : *listed) {
            const auto it = byKey.constFind(line.name.toLower());
            if (it == byKey.constEnd()) {
                if (line.active)
                    order.listedMissing << line.name;
                continue;
            }
            if (line.active)
                candidates << it.value();
        }
    } else {
        for (int i = 0; i < inFolder.size(); ++i)
            candidates << i;
        std::sort(candidates.begin(), candidates.end(), [&](int a, int b) {
            return inFolder[a].fileName.compare(inFolder[b].fileName, Qt::CaseInsensitive) < 0;
        });
    }

    // Flagging these first makes the passes below skip them when the list names them as well; a
    // master that is not in the folder is passed over.
    for (const QString &m : gameMasters) {
        const auto it = byKey.constFind(m.toLower());
        if (it != byKey.constEnd() && !taken[it.value()]) {
            taken[it.value()] = true;
            order.active << inFolder[it.value()].fileName;
        }
    }
    // Two passes keep the candidates' order within each group: B.esp, A.esm, C.esp become A.esm,
    // B.esp, C.esp when only A.esm is a master.
    for (const bool masters : {true, false}) {
        for (int i : candidates) {
            if (taken[i] || inFolder[i].master != masters)
                continue;
            taken[i] = true;
            order.active << inFolder[i].fileName;
        }
    }
    for (int i = 0; i < inFolder.size(); ++i) {
        if (!taken[i])
            order.inactive << inFolder[i].fileName;
    }
    std::sort(order.inactive.begin(), order.inactive.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return order;
}

// The order a game loads its plugins in: the game's own masters first,
// whether listed or not, then the masters among the active plugins, then
// the other active plugins, each group in the order of the game's list
// (plugins.txt) or, without one, by name.
//
// plugins.txt holds one plugin name a line; a line that starts with "*"
// names an active plugin, any other an inactive one; "#" starts a comment;
// lines may end in CRLF; a line with a NUL byte names no plugin. Names compare as Windows compares them, ignoring
// letter case.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

struct PluginsTxtLine {
    QString name; // as written, without the "*"
    bool active = false;
};

// The plugin lines of plugins.txt, in order (comments and blank lines
// left out; a name listed twice counts where it is first listed).
QVector<PluginsTxtLine> parsePluginsTxt(const QByteArray &text);

// A plugin found in the Data folder.
struct FolderPlugin {
    QString fileName; // as on disk: "MyMod.esp"
    bool master = false; // an .esm or .esl file, or the header's master flag
};

struct LoadOrder {
    QStringList active; // file names as on disk, in load order
    QStringList inactive; // plugins of the folder that do not load, by name
    QStringList listedMissing; // active names of the list with no file in the folder
};

// The load order of the folder's plugins. gameMasters: the game's own
// masters, in the order they load. listed: the lines of plugins.txt, or
// null when there is none (every plugin of the folder is then active).
LoadOrder orderPlugins(const QVector<FolderPlugin> &inFolder, const QStringList &gameMasters,
                       const QVector<PluginsTxtLine> *listed);

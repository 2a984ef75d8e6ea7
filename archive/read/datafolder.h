// What a game makes of its Data folder: the plugins in load order, the
// archives they load in that order, the archives nothing loads, and every
// entry that more than one archive (or an archive and a loose file)
// provides, with the one that wins and whether their contents differ.
//
// The archives load in this order: the game's own (which the INI the game
// ships with lists), by name; those the INI files given list, in their
// order; then, plugin by plugin in load order, the archives each loads by
// its name (format/gameloading.h), by name. A later archive wins over an
// earlier one, and a loose file below the Data folder wins over every
// archive. Names compare ignoring letter case, as Windows compares them.
#pragma once

#include "format/gameloading.h"
#include "format/loadorder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <memory>
#include <vector>

class Ba2Archive;

// What the game loads.
struct DataFolderRules {
    Game game = Game::Fallout4;
    QStringList gameMasters; // the game's own masters, in the order they load
    QStringList iniArchives; // archive names the game's INI files list, in order
};

// The rules of the game, with no INI list.
DataFolderRules dataFolderRules(Game game);

struct DataArchive {
    QString fileName; // "MyMod - Main.ba2"
    bool read = false; // false: readError says why it could not be read
    QString readError;
    bool texture = false;
    uint32_t entries = 0;
    bool gameOwn = false;
    bool iniListed = false; // loaded because an INI file lists it
    QString plugin; // the plugin that loads it ("MyMod.esp"), "" for the game's own, the INI's or none
    QString whyNotLoaded; // for an archive nothing loads: "no plugin MyMod.esp, .esm or .esl", ...
};

struct DataPlugin {
    QString fileName;
    bool master = false; // .esm, .esl or the master flag
    bool light = false; // .esl or the light flag: no load-order slot of its own
    QString headerProblem; // "" when its TES4 header was read
    QStringList archives; // the archives it loads, in order
};

struct DataConflict {
    QString name; // the entry's name, as the first archive holds it
    QStringList holders; // the archives in load order; "(loose file)" last when there is one
    bool loose = false; // a loose file wins
    // Whether the contents differ; unknown when one of them could not be
    // decoded or read (problem then says which and why).
    enum class Contents { Same, Differ, Unknown } contents = Contents::Same;
    QString problem;
    QString winner() const { return holders.isEmpty() ? QString() : holders.last(); }
};

struct DataFolderReport {
    bool folderRead = false;
    QString folderError;
    QVector<DataPlugin> plugins; // active, in load order
    QStringList inactivePlugins;
    QStringList listedMissing; // active in the list, not in the folder
    QVector<DataArchive> loaded; // in load order
    QVector<DataArchive> notLoaded; // by name
    int generalLoaded = 0;
    int textureLoaded = 0;
    QVector<DataConflict> conflicts; // by name
    uint64_t entriesLoaded = 0;
};

// The folder's report. pluginsTxt: the text of the game's plugins.txt, or
// null to take every plugin of the folder as active, by name.
DataFolderReport examineDataFolder(const QString &folder, const DataFolderRules &rules,
                                   const QByteArray *pluginsTxt);

// The archives of the folder (its *.ba2 files) in the order the game loads
// them, as examineDataFolder orders them; those nothing loads come first,
// by name, so that every archive the game loads wins over them. False with
// why when the folder cannot be listed.
bool dataFolderArchiveOrder(const QString &folder, const DataFolderRules &rules, const QByteArray *pluginsTxt,
                            QStringList &fileNames, QString *why);

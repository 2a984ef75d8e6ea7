// What a check is run for: the game, its figures, INI files that list
// archives, and how it reports progress.
#pragma once

#include "format/gameloading.h"
#include "progress.h"

#include <QStringList>

#include <functional>

struct CheckOptions {
    Game game = Game::Fallout4;
    GameLimits limits;
    // INI files to read archive lists from, besides those of the game's
    // names (gameIniFiles) found beside an archive or in the folder above.
    QStringList iniFiles;
    // Threads that decode an archive's items (as for verify: 0 one per
    // core, 1 the calling thread).
    int jobs = 0;
    // Each archive's decoding reports through these, range(0, fileCount)
    // and value(i) before entry i, and each run over loose files,
    // range(0, files) and value(i) before file i.
    ProgressHooks hooks;
    // Asked between files; false stops the check (report.cancelled).
    std::function<bool()> proceed;

    bool goOn() const { return !proceed || proceed(); }
};

// A pack plan in words: the lines korvo-cli pack --dry-run prints and the
// window shows before it packs, and the account of what was left out.
#pragma once

#include "write/packplan.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Pack "NAME" for GAME into FOLDER, a line per archive (its kind, version,
// compression, files and the bytes in them, and how many of them are stored
// by their kind, copies of another file too), then what is left out. verbose adds the
// names: every file under its archive, and every file left out with its
// kind.
QStringList describePackPlan(const PackPlan &plan, bool verbose);

// "Left out: 4 files (2 plugins, 1 script source, 1 desktop file)", or
// "Left out: nothing".
QString leftOutSummary(const std::vector<LeftOutFile> &leftOut);

// "NAME: REASON" for every problem (the reason alone where no file is
// concerned).
QStringList problemLines(const PackPlan &plan);

// n with its digits grouped in threes with ",": "61,234".
QString groupedCount(uint64_t n);
// n grouped, then the word one or many as n asks: "1 file", "14 files".
QString countedText(uint64_t n, const char *one, const char *many);

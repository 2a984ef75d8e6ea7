// Which archive's entry stands where several archives, in load order, hold
// an entry of one name (names compared ignoring letter case): the last of
// them, or the first when the first wins (extract --skip-existing).
#pragma once

#include <QString>
#include <QVector>

#include <cstdint>
#include <vector>

class Ba2Archive;

struct EntryWinners {
    // Per archive, the entries it wins among those it was offered, in
    // archive order.
    std::vector<std::vector<uint32_t>> chosen;
    struct Overlap {
        QString name; // the winner's name for it
        int winner = 0; // the archive that wins it
        QVector<int> others; // the other archives that hold it, in load order
    };
    QVector<Overlap> overlaps; // in the order the names were first met
    uint64_t names = 0; // distinct names chosen
};

// archives: in load order; offered[a]: the entries of archive a to take
// part (in archive order). An entry whose name comes twice in one archive
// takes part once, its first.
EntryWinners chooseEntryWinners(const std::vector<const Ba2Archive *> &archives,
                                const std::vector<std::vector<uint32_t>> &offered, bool firstWins);

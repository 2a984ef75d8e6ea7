/*
 * Goes through the archives in load order and keeps one current holder for each lower-cased name.
 * Names met in more than one archive also get an overlap record. The lists and the overlap details
 * are filled in only after that walk, because until its end a later archive may still take a name
 * over.
 */
#include "entrywinners.h"

#include "format/entrynametext.h"
#include "read/ba2archive.h"

#include <QHash>

namespace {

struct Holder {
    int archive = 0;
    uint32_t entry = 0;
};

} // namespace

EntryWinners chooseEntryWinners(const std::vector<const Ba2Archive *> &archives,
                                const std::vector<std::vector<uint32_t>> &offered, bool firstWins)
{
    EntryWinners out;
    // One list for each archive, empty where it wins nothing, so that callers can index by
    // archive.
    out.chosen.resize(archives.size());
    QHash<QString, Holder> winner;
    QHash<QString, int> overlapOf; // name -> position in out.overlaps
    std::vector<std::vector<QString>> keys(archives.size());
    for (int a = 0; a < int(archives.size()); ++a) {
        const Ba2Archive &archive = *archives[size_t(a)];
        for (uint32_t index : offered[size_t(a)]) {
            const QString key = entryNameText(archive.entries[index].name).toLower();
            auto it = winner.find(key);
            if (it == winner.end()) {
                winner.insert(key, Holder{a, index});
                continue;
            }
            if (it.value().archive == a)
                continue; // twice in one archive: its first entry stands
            auto o = overlapOf.find(key);
            if (o == overlapOf.end()) {
                o = overlapOf.insert(key, out.overlaps.size());
                out.overlaps.append(EntryWinners::Overlap{});
                // The holder so far is added once, when the overlap is first seen.
                out.overlaps.last().others.append(it.value().archive);
            }
            out.overlaps[o.value()].others.append(a);
            if (!firstWins)
                it.value() = Holder{a, index};
        }
    }
    out.names = uint64_t(winner.size());
    for (auto it = winner.constBegin(); it != winner.constEnd(); ++it)
        out.chosen[size_t(it.value().archive)].push_back(it.value().entry);
    // A QHash is walked in no useful order, so sorting brings back ascending entry indexes.
    for (std::vector<uint32_t> &list : out.chosen)
        std::sort(list.begin(), list.end());
    for (auto o = overlapOf.constBegin(); o != overlapOf.constEnd(); ++o) {
        EntryWinners::Overlap &overlap = out.overlaps[o.value()];
        const Holder &h = winner.value(o.key());
        overlap.winner = h.archive;
        overlap.name = entryNameText(archives[size_t(h.archive)]->entries[h.entry].name);
        // Until here the list includes the winner: with holders 0, 1, 2 and the last winning, 0
        // and 1 remain.
        overlap.others.removeAll(h.archive);
    }
    return out;
}

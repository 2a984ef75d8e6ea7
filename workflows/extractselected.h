// Extract Selected: the entries the list's selected rows stand for, and the
// context menu of an open archive's entry list that extracts them.
#pragma once

#include "windowparts.h"

#include <cstdint>
#include <vector>

class QPoint;

// True while the list shows the entries of the open archive.
bool listShowsArchive(const WindowParts &w);
// The entry that row of the list stands for while it shows the open
// archive; -1 for any other line.
int entryAtRow(const WindowParts &w, int row);
// The indexes of the entries whose rows are selected in the list while it
// shows the open archive, with those Select Entries chose that the list
// does not show, in archive order; lines that stand for no entry are left
// out.
std::vector<uint32_t> selectedEntryIndexes(const WindowParts &w);
// The list's context menu at pos: "Extract Selected…".
void extractSelectedFromMenu(WindowParts &w, const QPoint &pos);

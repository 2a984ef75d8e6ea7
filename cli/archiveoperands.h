// The archives a read command of korvo-cli is given: archive files, and
// folders standing for the *.ba2 files in them.
#pragma once

#include <QString>
#include <QStringList>

enum class FolderOrder {
    ByName, // a folder's archives by name
    LoadOrder, // in the order Fallout 4 loads them (read/datafolder.h)
};

// The archive paths of operands, in the order given, each folder replaced
// by its archives. False after a message when a folder cannot be listed.
// A folder without archives is named on stderr and adds none.
bool expandArchiveOperands(const QStringList &operands, FolderOrder order, QStringList &paths);

// True when the operands stand for more than one archive: several of them,
// or a folder.
bool severalArchives(const QStringList &operands);

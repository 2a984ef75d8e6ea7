// Helpers for tests over loose-file lists and name hashes.
#pragma once

#include "format/crc32.h"
#include "write/pathrecord.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

// One CRC-32 table for a whole test program.
const Crc32Table &crcTable();

// The archive names of a list's records, in list order.
QList<QByteArray> archiveNames(const std::vector<PathRecord> &list);

// The sorted list for a folder, named from the folder's own name.
std::vector<PathRecord> sortedLooseList(const QString &folder);

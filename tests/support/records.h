// Helpers for tests over loose-file lists.
#pragma once

#include "pathrecord.h"

#include <QByteArray>
#include <QList>

#include <vector>

// The archive names of a list's records, in list order.
QList<QByteArray> archiveNames(const std::vector<PathRecord> &list);

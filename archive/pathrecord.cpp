#include "pathrecord.h"

#include <algorithm>

// Record building and the sort order are not built yet.
std::unique_ptr<PathRecord> buildPathRecord(const char *, uint16_t, uint8_t, const Crc32Table &)
{
    return nullptr;
}

bool pathRecordLess(const PathRecord &a, const PathRecord &b)
{
    return a.sortKey < b.sortKey;
}

void sortPathRecords(std::vector<PathRecord> &list)
{
    std::sort(list.begin(), list.end(), pathRecordLess);
}

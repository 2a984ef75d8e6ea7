/*
 * Gives tests a scanned and sorted folder list, the names read from such a list, and the one CRC
 * table the scan uses.
 */
#include "records.h"

#include "write/loosefiles.h"

const Crc32Table &crcTable()
{
    // Built on the first call and shared by later ones.
    static const Crc32Table table;
    return table;
}

QList<QByteArray> archiveNames(const std::vector<PathRecord> &list)
{
    QList<QByteArray> out;
    for (const PathRecord &r : list)
        out << r.archiveName();
    return out;
}

std::vector<PathRecord> sortedLooseList(const QString &folder)
{
    LooseFileList list;
    LooseFileRoot root;
    scanLooseFolder(list, folder, false, root, crcTable(), {});
    list.sort();
    return list.records();
}

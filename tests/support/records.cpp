#include "records.h"

QList<QByteArray> archiveNames(const std::vector<PathRecord> &list)
{
    QList<QByteArray> out;
    for (const PathRecord &r : list)
        out << r.archiveName();
    return out;
}

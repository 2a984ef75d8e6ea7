// The archive summary shown after an archive is opened, and the numbered
// lines of its entry list.
#pragma once

#include "read/ba2archive.h"

#include <QString>

// "BA2 Ver.1 (1,234 files)"
QString summaryLine1(const Ba2Archive &archive);
// "Format: General" or "Format: DDS(Texture)"
QString summaryLine2(const Ba2Archive &archive);
// "Compression: Non", or "Compression: zlib (45.67%)" / "Compression: LZ4 (...)"
QString summaryLine3(const Ba2Archive &archive);

// The compressed size of the compressed items as a percentage of their
// uncompressed size, computed in single precision as it is shown.
float compressionRatio(uint64_t packedTotal, uint64_t unpackedTotal);

// "1,234: name" for the entry numbered index1 (counting from 1).
QString entryListLine(quint32 index1, const char *name);

#include "read/summary.h"
#include "format/entrynametext.h"

#include <limits>

namespace {
// "%'u" groups digits in threes with ","; QString::asprintf supports the
// flag, which ISO C++ printf does not know, so the formats are kept out of
// the compiler's format checking.
const char *countFormat()
{
    return "(%'u file%s)";
}
const char *indexFormat()
{
    return "%'u: ";
}
} // namespace

QString summaryLine1(const Ba2Archive &archive)
{
    return QString::asprintf("BA2 Ver.%u ", archive.version) +
           QString::asprintf(countFormat(), archive.fileCount, archive.fileCount == 1 ? "" : "s");
}

QString summaryLine2(const Ba2Archive &archive)
{
    return QStringLiteral("Format: ") +
           (archive.isTexture ? QStringLiteral("DDS(Texture)") : QStringLiteral("General"));
}

float compressionRatio(uint64_t packedTotal, uint64_t unpackedTotal)
{
    // Compressed items that decode to nothing: no finite ratio.
    if (unpackedTotal == 0)
        return packedTotal == 0 ? 0.0f : std::numeric_limits<float>::infinity();
    const float quotient = float(packedTotal) / float(unpackedTotal);
    return float(double(quotient) * 100.0);
}

QString summaryLine3(const Ba2Archive &archive)
{
    QString line = QStringLiteral("Compression: ");
    if (archive.packedTotal == 0)
        return line + QStringLiteral("Non");
    line += archive.usesLz4() ? QStringLiteral("LZ4") : QStringLiteral("zlib");
    return line + QString::asprintf(" (%3.2f%%)", double(compressionRatio(archive.packedTotal, archive.unpackedTotal)));
}

QString entryListLine(quint32 index1, const char *name)
{
    return QString::asprintf(indexFormat(), index1) + entryNameText(name);
}

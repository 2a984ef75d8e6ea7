// korvo-cli list [--long | --json] ARCHIVE: the summary lines and the
// numbered entry names; --long adds each entry's sizes and texture fields,
// --json gives all of it as one JSON document.
#include "cli_archive.h"
#include "commands.h"
#include "format/dxgiformats.h"
#include "read/summary.h"
#include "format/entrynametext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

enum class Style { Names, Long, Json };

// What an entry holds: its items' decoded bytes, and the bytes they take
// in the archive (a stored item takes its unpacked size).
struct EntrySizes {
    uint64_t unpacked = 0;
    uint64_t packed = 0;
};

EntrySizes entrySizes(const Ba2Archive &archive, uint32_t index)
{
    EntrySizes sizes;
    for (int k = 0; k < archive.itemCount(index); ++k) {
        const Ba2Item item = archive.item(index, k);
        sizes.unpacked += item.unpackedSize;
        sizes.packed += item.packedSize != 0 ? item.packedSize : item.unpackedSize;
    }
    return sizes;
}

// "1,234": grouped in threes as the summary and the entry numbers are. The
// flag is QString::asprintf's, which ISO C++ printf does not know, so the
// format is kept out of the compiler's format checking.
const char *groupedFormat()
{
    return "%'llu";
}

QString grouped(uint64_t n)
{
    return QString::asprintf(groupedFormat(), static_cast<unsigned long long>(n));
}

QString formatName(uint8_t dxgiFormat)
{
    const char *name = dxgiFormatInfo(dxgiFormat).name;
    return name ? QString::fromLatin1(name) : QStringLiteral("format %1").arg(dxgiFormat);
}

// "1: meshes/a.nif  unpacked 1,234  packed 567", and for a texture
// "  BC7_UNORM 1024x1024  mips 11  chunks 3" after it.
QString longLine(const Ba2Archive &archive, uint32_t index)
{
    const Ba2FileEntry &e = archive.entries[index];
    const EntrySizes sizes = entrySizes(archive, index);
    QString line = entryListLine(index + 1, e.name) +
                   QStringLiteral("  unpacked %1  packed %2").arg(grouped(sizes.unpacked), grouped(sizes.packed));
    if (archive.isTexture) {
        line += QStringLiteral("  %1 %2x%3  mips %4  chunks %5")
                    .arg(formatName(e.dxgiFormat))
                    .arg(e.width)
                    .arg(e.height)
                    .arg(e.mipCount)
                    .arg(e.chunkCount);
    }
    return line;
}

QJsonObject entryObject(const Ba2Archive &archive, uint32_t index)
{
    const Ba2FileEntry &e = archive.entries[index];
    const EntrySizes sizes = entrySizes(archive, index);
    QJsonObject o{
        {QStringLiteral("index"), qint64(index) + 1},
        {QStringLiteral("name"), entryNameText(e.name)},
        {QStringLiteral("unpackedSize"), qint64(sizes.unpacked)},
        {QStringLiteral("packedSize"), qint64(sizes.packed)},
    };
    if (archive.isTexture) {
        const char *name = dxgiFormatInfo(e.dxgiFormat).name;
        o.insert(QStringLiteral("dxgiFormat"), e.dxgiFormat);
        o.insert(QStringLiteral("format"), name ? QJsonValue(QString::fromLatin1(name)) : QJsonValue());
        o.insert(QStringLiteral("width"), e.width);
        o.insert(QStringLiteral("height"), e.height);
        o.insert(QStringLiteral("mips"), e.mipCount);
        o.insert(QStringLiteral("chunks"), e.chunkCount);
    }
    return o;
}

QJsonDocument archiveDocument(const Ba2Archive &archive, const QString &path)
{
    QJsonArray entries;
    for (uint32_t i = 0; i < archive.fileCount; ++i)
        entries.append(entryObject(archive, i));
    QJsonObject o{
        {QStringLiteral("archive"), path},
        {QStringLiteral("summary"), QJsonArray{summaryLine1(archive), summaryLine2(archive), summaryLine3(archive)}},
        {QStringLiteral("version"), qint64(archive.version)},
        {QStringLiteral("type"), archive.isTexture ? QStringLiteral("DX10") : QStringLiteral("GNRL")},
        {QStringLiteral("fileCount"), qint64(archive.fileCount)},
        // As the summary names it: none while no item is compressed.
        {QStringLiteral("compression"), archive.packedTotal == 0 ? QStringLiteral("none")
                                        : archive.usesLz4()      ? QStringLiteral("LZ4")
                                                                 : QStringLiteral("zlib")},
        {QStringLiteral("packedTotal"), qint64(archive.packedTotal)},
        {QStringLiteral("unpackedTotal"), qint64(archive.unpackedTotal)},
        {QStringLiteral("entries"), entries},
    };
    if (archive.version == 3)
        o.insert(QStringLiteral("compressionMethod"), qint64(archive.compressionMethod));
    return QJsonDocument(o);
}

const char kUsage[] = "usage: korvo-cli list [--long | --json] ARCHIVE";

} // namespace

int runList(const QStringList &args)
{
    QStringList paths;
    bool longStyle = false;
    bool json = false;
    bool optionsDone = false;
    for (const QString &a : args) {
        if (optionsDone || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-"))
            paths << a;
        else if (a == QLatin1String("--"))
            optionsDone = true;
        else if (a == QLatin1String("--long"))
            longStyle = true;
        else if (a == QLatin1String("--json"))
            json = true;
        else {
            cliError(QStringLiteral("unknown option %1 (try --help)").arg(a));
            return exitstatus::kUsage;
        }
    }
    if (paths.size() != 1 || (longStyle && json)) {
        cliError(QString::fromLatin1(kUsage));
        return exitstatus::kUsage;
    }
    const Style style = json ? Style::Json : longStyle ? Style::Long : Style::Names;

    Ba2Archive archive;
    if (!openArchiveForCli(archive, paths[0]))
        return exitstatus::kFailed;
    if (style == Style::Json) {
        const QByteArray bytes = archiveDocument(archive, paths[0]).toJson(QJsonDocument::Indented);
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        return exitstatus::kSuccess;
    }
    cliOut(summaryLine1(archive));
    cliOut(summaryLine2(archive));
    cliOut(summaryLine3(archive));
    for (uint32_t i = 0; i < archive.fileCount; ++i)
        cliOut(style == Style::Long ? longLine(archive, i) : entryListLine(i + 1, archive.entries[i].name));
    return exitstatus::kSuccess;
}

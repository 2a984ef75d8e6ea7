// korvo-cli list: the summary lines and the numbered entry names; --long
// adds each entry's sizes and texture fields, --json gives all of it as one
// JSON document.
#include "cli_archive.h"
#include "command.h"
#include "exitstatus.h"
#include "output.h"
#include "format/dxgiformats.h"
#include "read/summary.h"
#include "format/entrynametext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>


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

int runList(const CliInvocation &call)
{
    const bool longStyle = call.args.has("long");
    const bool json = call.args.has("json");
    if (call.args.operands.size() != 1)
        return call.usageError(call.args.operands.isEmpty() ? QStringLiteral("no archive given")
                                                            : QStringLiteral("one archive at a time"));
    if (longStyle && json)
        return call.usageError(QStringLiteral("--long and --json do not go together"));
    const Style style = json ? Style::Json : longStyle ? Style::Long : Style::Names;
    const QString path = call.args.operands[0];

    Ba2Archive archive;
    if (!openArchiveForCli(archive, path))
        return exitstatus::kFailed;
    if (style == Style::Json) {
        const QByteArray bytes = archiveDocument(archive, path).toJson(QJsonDocument::Indented);
        cliOutBytes(bytes.constData(), size_t(bytes.size()));
        return exitstatus::kSuccess;
    }
    cliOut(summaryLine1(archive));
    cliOut(summaryLine2(archive));
    cliOut(summaryLine3(archive));
    for (uint32_t i = 0; i < archive.fileCount; ++i)
        cliOut(style == Style::Long ? longLine(archive, i) : entryListLine(i + 1, archive.entries[i].name));
    return exitstatus::kSuccess;
}

} // namespace

const CliCommand kListCommand{
    "list",
    "[OPTION...] ARCHIVE",
    "print the archive's summary and its numbered entry names",
    "Prints the three summary lines of ARCHIVE (version and file count, format,\n"
    "compression and ratio), then \"N: name\" for every entry.\n",
    {
        {"long", 'l', nullptr,
         "add each entry's sizes (unpacked, and as stored) and a texture's format, width x height, mips "
         "and chunks"},
        {"json", 0, nullptr, "print the summary and every entry as one JSON document"},
    },
    "",
    runList,
};

// korvo-cli list: the summary lines and the numbered entry names; --long
// adds each entry's sizes and texture fields, --names gives the bare names,
// --json all of it as one JSON document.
//
// A listing of a large archive is mostly its lines, so they are formatted
// straight into the output buffer: the number by hand, the name as its
// bytes when they are UTF-8 already. The bytes are those of the archive
// summary's own functions (entryListLine).
#include "cli_archive.h"
#include "command.h"
#include "entrysizes.h"
#include "exitstatus.h"
#include "numbertext.h"
#include "output.h"
#include "progressmeter.h"
#include "format/dxgiformats.h"
#include "format/entrynametext.h"
#include "read/summary.h"
#include "system/standardstreams.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>


namespace {

enum class Style { Numbered, Names, Long, Json };

// The entry's name as UTF-8 text, as entryNameText reads it: a valid name
// is its own bytes, an invalid one is read as Windows-1252.
void appendName(QByteArray &out, const Ba2FileEntry &e)
{
    const int size = int(qstrnlen(e.name, e.nameSize));
    if (isValidUtf8(e.name, size))
        out.append(e.name, size);
    else
        out.append(entryNameText(e.name, size).toUtf8());
}

QString formatName(uint8_t dxgiFormat)
{
    const char *name = dxgiFormatInfo(dxgiFormat).name;
    return name ? QString::fromLatin1(name) : QStringLiteral("format %1").arg(dxgiFormat);
}

// "1: meshes/a.nif  unpacked 1,234  packed 567", and for a texture
// "  BC7_UNORM 1024x1024  mips 11  chunks 3" after it.
void appendLongDetails(QByteArray &out, const Ba2Archive &archive, uint32_t index)
{
    const Ba2FileEntry &e = archive.entries[index];
    const EntrySizes sizes = entrySizes(archive, index);
    out.append("  unpacked ");
    appendGrouped(out, sizes.unpacked);
    out.append("  packed ");
    appendGrouped(out, sizes.packed);
    if (archive.isTexture) {
        out.append(QStringLiteral("  %1 %2x%3  mips %4  chunks %5")
                       .arg(formatName(e.dxgiFormat))
                       .arg(e.width)
                       .arg(e.height)
                       .arg(e.mipCount)
                       .arg(e.chunkCount)
                       .toUtf8());
    }
}

void printLines(const Ba2Archive &archive, Style style)
{
    if (style != Style::Names) {
        cliOut(summaryLine1(archive));
        cliOut(summaryLine2(archive));
        cliOut(summaryLine3(archive));
    }
    QByteArray &out = cliOutBuffer();
    for (uint32_t i = 0; i < archive.fileCount; ++i) {
        const Ba2FileEntry &e = archive.entries[i];
        if (style != Style::Names) {
            appendGrouped(out, uint64_t(i) + 1);
            out.append(": ");
        }
        appendName(out, e);
        if (style == Style::Long)
            appendLongDetails(out, archive, i);
        out.append('\n');
        cliOutFlushIfFull();
    }
}

QJsonObject entryObject(const Ba2Archive &archive, uint32_t index, const EntrySizes &sizes)
{
    const Ba2FileEntry &e = archive.entries[index];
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
        // The size of the DDS file extraction writes: its header and the
        // data; null for a format that extraction refuses.
        o.insert(QStringLiteral("extractedSize"),
                 sizes.headerSize > 0 ? QJsonValue(qint64(sizes.extracted())) : QJsonValue());
    }
    return o;
}

QJsonDocument archiveDocument(const Ba2Archive &archive, const QString &path)
{
    QJsonArray entries;
    uint64_t unpackedTotal = 0;
    uint64_t packedTotal = 0;
    for (uint32_t i = 0; i < archive.fileCount; ++i) {
        const EntrySizes sizes = entrySizes(archive, i);
        unpackedTotal += sizes.unpacked;
        packedTotal += sizes.packed;
        entries.append(entryObject(archive, i, sizes));
    }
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
        // The sums of the entries' sizes, stored items included.
        {QStringLiteral("packedTotal"), qint64(packedTotal)},
        {QStringLiteral("unpackedTotal"), qint64(unpackedTotal)},
        {QStringLiteral("entries"), entries},
    };
    if (archive.version == 3)
        o.insert(QStringLiteral("compressionMethod"), qint64(archive.compressionMethod));
    return QJsonDocument(o);
}

int runList(const CliInvocation &call)
{
    const int styles = int(call.args.has("long")) + int(call.args.has("json")) + int(call.args.has("names"));
    if (const int status = call.oneOperand(QStringLiteral("archive")))
        return status;
    if (styles > 1)
        return call.usageError(QStringLiteral("choose one of --long, --json and --names"));
    const Style style = call.args.has("json")    ? Style::Json
                        : call.args.has("long")  ? Style::Long
                        : call.args.has("names") ? Style::Names
                                                 : Style::Numbered;
    const QString path = call.args.operands[0];

    ProgressMeter meter(isTerminal(StandardStream::Error), QStringLiteral("entries"));
    Ba2Archive archive;
    if (!openArchiveForCli(archive, path))
        return exitstatus::kFailed;
    if (style == Style::Json) {
        const QByteArray bytes = archiveDocument(archive, path).toJson(QJsonDocument::Indented);
        cliOutBytes(bytes.constData(), size_t(bytes.size()));
    } else {
        printLines(archive, style);
    }
    if (meter.shown()) {
        uint64_t unpacked = 0;
        uint64_t packed = 0;
        for (uint32_t i = 0; i < archive.fileCount; ++i) {
            const EntrySizes sizes = entrySizes(archive, i);
            unpacked += sizes.unpacked;
            packed += sizes.packed;
        }
        cliOutFlush();
        meter.finish(QStringLiteral("%1 entries, %2 (stored as %3, %4) listed in %5")
                         .arg(groupedText(archive.fileCount), sizeText(unpacked), sizeText(packed),
                              percentText(packed, unpacked), durationText(meter.elapsedSeconds())));
    }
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
        {"names", 0, nullptr, "print only the entry names, one a line, as extract and its patterns take them"},
        {"json", 0, nullptr,
         "print the summary and every entry as one JSON document; a texture's extractedSize is the size "
         "of the DDS file extract writes"},
    },
    "Entry names are printed as UTF-8; a name that is not valid UTF-8 (as some\n"
    "Windows tools write them) is read as Windows-1252, here, in extract and in\n"
    "patterns alike.\n",
    runList,
};

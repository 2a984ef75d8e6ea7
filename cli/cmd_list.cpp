// korvo-cli list: the summary lines and the numbered entry names; --long
// adds each entry's sizes and texture fields, --names gives the bare names
// (--null: each ended by a NUL byte), --json all of it as one JSON document.
//
// On a terminal, the names' control characters are escaped, so that no
// name can steer it; into a file or a pipe, the names are exact, and
// --null and --json are exact everywhere (JSON escapes them its own way).
//
// A listing of a large archive is mostly its lines, so they are formatted
// straight into the output buffer: the number by hand, the name as its
// bytes when they are UTF-8 already. The bytes are those of the archive
// summary's own functions (entryListLine).
#include "archiveoperands.h"
#include "cli_archive.h"
#include "command.h"
#include "controlescapes.h"
#include "entrysizes.h"
#include "exitstatus.h"
#include "jsontext.h"
#include "numbertext.h"
#include "output.h"
#include "progressmeter.h"
#include "format/dxgiformats.h"
#include "format/entrynametext.h"
#include "read/summary.h"
#include "system/standardstreams.h"

#include <cstring>

namespace {

enum class Style { Numbered, Names, NulEnded, Long, Json };

// The entry's name as UTF-8 text, as entryNameText reads it: a valid name
// is its own bytes, an invalid one is read as Windows-1252; with escaped,
// its control characters escaped.
void appendName(QByteArray &out, const char *name, int size, bool escaped)
{
    if (!isValidUtf8(name, size)) {
        const QString text = entryNameText(name, size);
        out.append((escaped ? escapeControls(text) : text).toUtf8());
    } else if (escaped) {
        appendControlsEscaped(out, name, size);
    } else {
        out.append(name, size);
    }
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

// Returns how many names, written exact and ended by a newline, hold a
// line break of their own.
uint32_t printLines(const Ba2Archive &archive, Style style)
{
    const bool bare = style == Style::Names || style == Style::NulEnded;
    if (!bare) {
        cliOut(summaryLine1(archive));
        cliOut(summaryLine2(archive));
        cliOut(summaryLine3(archive));
    }
    const bool escaped = style != Style::NulEnded && cliOutOnTerminal();
    const char end = style == Style::NulEnded ? '\0' : '\n';
    uint32_t broken = 0;
    QByteArray &out = cliOutBuffer();
    for (uint32_t i = 0; i < archive.fileCount; ++i) {
        const Ba2FileEntry &e = archive.entries[i];
        if (!bare) {
            appendGrouped(out, uint64_t(i) + 1);
            out.append(": ");
        }
        const int size = int(qstrnlen(e.name, e.nameSize));
        appendName(out, e.name, size, escaped);
        if (style == Style::Long)
            appendLongDetails(out, archive, i);
        out.append(end);
        if (style == Style::Names && !escaped && std::memchr(e.name, '\n', size_t(size)))
            ++broken;
        cliOutFlushIfFull();
    }
    return broken;
}

// The members of one JSON object, one a line at an indent of their own,
// a comma after each but the last, as QJsonDocument::Indented writes them.
class JsonMembers {
public:
    JsonMembers(QByteArray &out, int depth) : m_out(out), m_depth(depth) {}

    // Starts the member: its indent, its name in quotes and ": "; its value
    // follows.
    QByteArray &key(const char *name)
    {
        if (!m_first)
            m_out.append(",\n", 2);
        m_first = false;
        m_out.append(QByteArray(4 * m_depth, ' '));
        m_out.append('"').append(name).append("\": ", 3);
        return m_out;
    }
    void end() { m_out.append('\n'); }

private:
    QByteArray &m_out;
    const int m_depth;
    bool m_first = true;
};

// The entry's members, in the order of their names as QJsonObject keeps
// them.
void appendEntryObject(QByteArray &out, const Ba2Archive &archive, uint32_t index, const EntrySizes &sizes)
{
    const Ba2FileEntry &e = archive.entries[index];
    out.append("        {\n");
    JsonMembers m(out, 3);
    if (archive.isTexture) {
        appendJsonNumber(m.key("chunks"), e.chunkCount);
        appendJsonNumber(m.key("dxgiFormat"), e.dxgiFormat);
        // The size of the DDS file extraction writes: its header and the
        // data; null for a format that extraction refuses.
        if (sizes.headerSize > 0)
            appendJsonNumber(m.key("extractedSize"), sizes.extracted());
        else
            m.key("extractedSize").append("null");
        const char *format = dxgiFormatInfo(e.dxgiFormat).name;
        if (format)
            appendJsonString(m.key("format"), QString::fromLatin1(format));
        else
            m.key("format").append("null");
        appendJsonNumber(m.key("height"), e.height);
    }
    appendJsonNumber(m.key("index"), uint64_t(index) + 1);
    if (archive.isTexture)
        appendJsonNumber(m.key("mips"), e.mipCount);
    // The name as entryNameText reads it.
    const int size = int(qstrnlen(e.name, e.nameSize));
    if (isValidUtf8(e.name, size))
        appendJsonUtf8(m.key("name"), e.name, size);
    else
        appendJsonString(m.key("name"), entryNameText(e.name, size));
    appendJsonNumber(m.key("packedSize"), sizes.packed);
    appendJsonNumber(m.key("unpackedSize"), sizes.unpacked);
    if (archive.isTexture)
        appendJsonNumber(m.key("width"), e.width);
    m.end();
    out.append("        }");
}

// The whole document, written entry by entry into the output, so that its
// memory does not grow with the archive: the bytes QJsonDocument::Indented
// gives an object of these members, its keys in order of their names.
void printJson(const Ba2Archive &archive, const QString &path)
{
    QByteArray &out = cliOutBuffer();
    out.append("{\n");
    JsonMembers top(out, 1);
    appendJsonString(top.key("archive"), path);
    // As the summary names it: none while no item is compressed.
    appendJsonString(top.key("compression"), archive.packedTotal == 0 ? QStringLiteral("none")
                                             : archive.usesLz4()      ? QStringLiteral("LZ4")
                                                                      : QStringLiteral("zlib"));
    if (archive.version == 3)
        appendJsonNumber(top.key("compressionMethod"), archive.compressionMethod);
    top.key("entries").append("[\n");
    // The sums of the entries' sizes, stored items included.
    uint64_t unpackedTotal = 0;
    uint64_t packedTotal = 0;
    for (uint32_t i = 0; i < archive.fileCount; ++i) {
        const EntrySizes sizes = entrySizes(archive, i);
        unpackedTotal += sizes.unpacked;
        packedTotal += sizes.packed;
        appendEntryObject(out, archive, i, sizes);
        out.append(i + 1 < archive.fileCount ? ",\n" : "\n");
        cliOutFlushIfFull();
    }
    out.append("    ]");
    appendJsonNumber(top.key("fileCount"), archive.fileCount);
    appendJsonNumber(top.key("packedTotal"), packedTotal);
    top.key("summary").append("[\n");
    const QString summary[] = {summaryLine1(archive), summaryLine2(archive), summaryLine3(archive)};
    for (int k = 0; k < 3; ++k) {
        out.append("        ");
        appendJsonString(out, summary[k]);
        out.append(k < 2 ? ",\n" : "\n");
    }
    out.append("    ]");
    appendJsonString(top.key("type"), archive.isTexture ? QStringLiteral("DX10") : QStringLiteral("GNRL"));
    appendJsonNumber(top.key("unpackedTotal"), unpackedTotal);
    appendJsonNumber(top.key("version"), archive.version);
    top.end();
    out.append("}\n");
    cliOutFlushIfFull();
}

// Several archives, or the archives of folders, one after another: each
// listing under a line naming its archive; --names and --null put the
// archive and a tab before each name, --json gives {"archives": [...]}
// holding each archive's document. An archive that cannot be read is named
// and the others listed.
int listSeveral(const QStringList &operands, Style style)
{
    QStringList paths;
    if (!expandArchiveOperands(operands, FolderOrder::ByName, paths))
        return exitstatus::kFailed;
    int status = paths.isEmpty() ? exitstatus::kFailed : exitstatus::kSuccess;
    const bool escaped = style != Style::NulEnded && style != Style::Json && cliOutOnTerminal();
    QByteArray &out = cliOutBuffer();
    if (style == Style::Json)
        out.append("{\n\"archives\": [\n");
    bool firstListed = true;
    for (const QString &path : paths) {
        Ba2Archive archive;
        if (!openArchiveForCli(archive, path)) {
            status = exitstatus::kFailed;
            continue;
        }
        if (style == Style::Json) {
            if (!firstListed)
                out.append(",\n");
            printJson(archive, path);
        } else if (style == Style::Names || style == Style::NulEnded) {
            const QByteArray prefix = (escaped ? escapeControls(path) : path).toUtf8() + '\t';
            const char end = style == Style::NulEnded ? '\0' : '\n';
            for (uint32_t i = 0; i < archive.fileCount; ++i) {
                const Ba2FileEntry &e = archive.entries[i];
                out.append(prefix);
                appendName(out, e.name, int(qstrnlen(e.name, e.nameSize)), escaped);
                out.append(end);
                cliOutFlushIfFull();
            }
        } else {
            if (!firstListed)
                cliOut(QString());
            cliOut((escaped ? escapeControls(path) : path) + QLatin1Char(':'));
            printLines(archive, style);
        }
        firstListed = false;
    }
    if (style == Style::Json) {
        out.append("]\n}\n");
        cliOutFlushIfFull();
    }
    return status;
}

int runList(const CliInvocation &call)
{
    const bool null = call.args.has("null");
    const int styles = int(call.args.has("long")) + int(call.args.has("json")) + int(call.args.has("names") || null);
    const bool several = severalArchives(call.args.operands);
    if (!several) {
        if (const int status = call.oneOperand(QStringLiteral("archive")))
            return status;
    }
    if (null && styles > 1)
        return call.usageError(QStringLiteral("--null prints the bare names; it goes with neither --long nor --json"));
    if (styles > 1)
        return call.usageError(QStringLiteral("choose one of --long, --json and --names"));
    const Style style = call.args.has("json")    ? Style::Json
                        : call.args.has("long")  ? Style::Long
                        : null                   ? Style::NulEnded
                        : call.args.has("names") ? Style::Names
                                                 : Style::Numbered;
    if (several)
        return listSeveral(call.args.operands, style);
    const QString path = call.args.operands[0];

    ProgressMeter meter(isTerminal(StandardStream::Error), QStringLiteral("entries"));
    Ba2Archive archive;
    if (!openArchiveForCli(archive, path))
        return exitstatus::kFailed;
    if (style == Style::Json) {
        printJson(archive, path);
    } else if (const uint32_t broken = printLines(archive, style)) {
        // Each such name reads as two or more; say so rather than leave a
        // script to extract the wrong names.
        cliError(QStringLiteral("%1 of the names %2 a line break and %3 more than one line; --null ends each "
                                "name with a NUL byte instead")
                     .arg(groupedText(broken), broken == 1 ? QStringLiteral("holds") : QStringLiteral("hold"),
                          broken == 1 ? QStringLiteral("takes") : QStringLiteral("take")));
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
    "[OPTION...] ARCHIVE...",
    "print the archive's summary and its numbered entry names",
    "Prints the three summary lines of ARCHIVE (version and file count, format,\n"
    "compression and ratio), then \"N: name\" for every entry. Several archives, or\n"
    "a folder (its *.ba2 files by name), are listed one after another, each under\n"
    "a line \"ARCHIVE:\"; --names (and --null) then print \"ARCHIVE<tab>name\" and\n"
    "--json one document {\"archives\": [...]} holding each archive's.\n",
    {
        {"long", 'l', nullptr,
         "add each entry's sizes (unpacked, and as stored) and a texture's format, width x height, mips "
         "and chunks"},
        {"names", 0, nullptr, "print only the entry names, one a line, as extract and its patterns take them"},
        {"null", 0, nullptr,
         "print only the entry names, each ended by a NUL byte instead of a newline and exact even on a "
         "terminal, as extract --null -T - reads them"},
        {"json", 0, nullptr,
         "print the summary and every entry as one JSON document; a texture's extractedSize is the size "
         "of the DDS file extract writes"},
    },
    "Entry names are printed as UTF-8; a name that is not valid UTF-8 (as some\n"
    "Windows tools write them) is read as Windows-1252, here, in extract and in\n"
    "patterns alike. On a terminal, control characters in names are shown\n"
    "escaped, as \\033 for ESC or \\n for a line break; into a file or a pipe,\n"
    "names are exact. --json escapes them as JSON does.\n",
    runList,
};

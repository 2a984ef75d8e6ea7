/*
 * Turns an archive entry or a loose file into what the preview shows: a texture, text, a hex dump
 * or a sentence saying why there is none of these. Archive entries are prepared in two steps:
 * archiveEntryRead() collects name, sizes and items from the open archive, and the read function
 * it returns fetches the bytes later through a file handle of its own. That function holds copies,
 * so it does not use the Ba2Archive again. Loose files are opened and examined wholly inside
 * previewLooseFile(). Both ways end in textureItem() or contentItem(), and failures become items
 * of kind Message.
 */
#include "previewcontent.h"

#include "format/dxgiformats.h"
#include "format/entrynametext.h"
#include "read/ba2archive.h"
#include "read/entrybytes.h"
#include "system/fileidentity.h"
#include "write/ddsimport.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextCodec>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Keep these in lower case: hasTextExtension() compares them with a lowered name.
const char *const kTextExtensions[] = {".txt", ".xml", ".json", ".ini", ".psc", ".lst", ".csv", ".cfg", ".html"};

// "1 byte", "12,345 bytes".
QString bytesText(uint64_t n)
{
    return n == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(groupedNumber(n));
}

// A limit as it is set: "4 MiB", "64 KiB", or bytes.
QString limitText(uint64_t n)
{
    // A unit is used only when it divides the number exactly, so nothing is rounded: 4,194,304
    // gives "4 MiB", 1,572,864 gives "1536 KiB" and 1,500 gives "1,500 bytes".
    if (n >= (1u << 20) && n % (1u << 20) == 0)
        return QStringLiteral("%1 MiB").arg(n >> 20);
    if (n >= 1024 && n % 1024 == 0)
        return QStringLiteral("%1 KiB").arg(n >> 10);
    return bytesText(n);
}

// "textures/a.dds — BC7_UNORM, 4096 × 4096, 13 mips, 2 chunks, 22,369,776 bytes";
// chunks < 0 for a loose file.
QString textureInfo(const QString &name, const TextureFacts &t, int chunks, uint64_t bytes)
{
    QString line = QStringLiteral("%1 — %2, %3 × %4, %5")
                       .arg(name, textureFormatName(t.dxgiFormat))
                       .arg(t.width)
                       .arg(t.height)
                       .arg(t.mips == 1 ? QStringLiteral("1 mip") : QStringLiteral("%1 mips").arg(t.mips));
    if (t.cube)
        line += QStringLiteral(", cube map");
    if (chunks >= 0)
        line += chunks == 1 ? QStringLiteral(", 1 chunk") : QStringLiteral(", %1 chunks").arg(chunks);
    return line + QStringLiteral(", ") + bytesText(bytes);
}

PreviewItem message(PreviewItem item, const QString &sentence)
{
    item.kind = PreviewKind::Message;
    item.message = sentence;
    return item;
}

QString tooLargeText(uint64_t bytes, uint64_t limit)
{
    return QStringLiteral("Too large to show: %1; the preview holds at most %2.")
        .arg(bytesText(bytes), limitText(limit));
}

QString cutNote(uint64_t shown, uint64_t size)
{
    return QStringLiteral("Only the first %1 of its %2 are shown.").arg(limitText(shown), bytesText(size));
}

// Bytes of a character cut at the end of bytes, 0 when the last one is whole.
int cutCharacter(const QByteArray &bytes)
{
    const int n = bytes.size();
    // Three bytes back are enough, since a cut UTF-8 character has at most three of its four. For
    // a tail of E2 82, the 82 is skipped, E2 announces 3 bytes with only 2 present, and the result
    // is 2. For E2 82 AC the length equals back, and the result is 0.
    for (int back = 1; back <= std::min(3, n); ++back) {
        const auto c = uint8_t(bytes[n - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

// The texture of facts from its pixel data: laid out, or the sentence that
// says why it cannot be shown.
PreviewItem textureItem(PreviewItem item, const TextureFacts &facts, QByteArray data)
{
    item.texture.dxgiFormat = facts.dxgiFormat;
    item.texture.width = facts.width;
    item.texture.height = facts.height;
    item.texture.faces = facts.cube ? 6 : 1;
    item.texture.declaredMips = facts.mips;
    item.texture.data = std::move(data);
    // layOutTexture() works on the fields set above, so they and the data must be in place first.
    const QString problem = layOutTexture(item.texture);
    if (!problem.isEmpty()) {
        // Drops the pixel data, which a message has no use for.
        item.texture = TextureImage();
        return message(item, QStringLiteral("This texture cannot be shown: %1.").arg(problem));
    }
    const int expected = mipsToLayOut(facts.width, facts.height, facts.mips);
    // Missing mip levels are no failure: the texture is shown with those it has, and the note says
    // how many were expected.
    if (item.texture.mipCount() < expected)
        item.note =
            QStringLiteral("Only %1 of its %2 mip levels are in its data.").arg(item.texture.mipCount()).arg(expected);
    item.kind = PreviewKind::Texture;
    return item;
}

// Text or hex for the first bytes of a content of size bytes; start holds
// at least the first rules.hexBytes (or all of it). more() reads the first
// rules.textBytes when the content turns out to be text.
PreviewItem contentItem(PreviewItem item, const QString &name, uint64_t size, const QByteArray &start,
                        const PreviewRules &rules, const std::function<bool(QByteArray &, QString &)> &more)
{
    const QByteArray sniffed = start.left(rules.sniffBytes);
    // A text extension wins over the content. Otherwise the sniffed bytes decide, and the second
    // argument tells the check that its last character may be cut because more content follows.
    const bool text = hasTextExtension(name) || looksLikeUtf8Text(sniffed, size > uint64_t(sniffed.size()));
    if (!text) {
        item.kind = PreviewKind::Hex;
        // start can be longer than hexBytes, because callers read at least sniffBytes.
        item.bytes = start.left(int(std::min<uint64_t>(rules.hexBytes, uint64_t(start.size()))));
        if (size > uint64_t(item.bytes.size()))
            item.note = cutNote(uint64_t(item.bytes.size()), size);
        return item;
    }
    QByteArray bytes = start;
    // A second read is needed only when start is neither the whole content nor already textBytes
    // long. With textBytes at 65,536, a start of 4,096 from a content of 50,000 bytes is read
    // again; a content of 3,000 bytes is already complete.
    if (size > uint64_t(start.size()) && uint64_t(start.size()) < rules.textBytes) {
        QString why;
        if (!more(bytes, why))
            return message(item, why);
    }
    // Needed when start was longer than textBytes. It must precede decodeText(), whose cut flag
    // depends on the final length.
    if (uint64_t(bytes.size()) > rules.textBytes)
        bytes.truncate(int(rules.textBytes));
    item.kind = PreviewKind::Text;
    item.text = decodeText(bytes, size > uint64_t(bytes.size()));
    if (size > uint64_t(bytes.size()))
        item.note = cutNote(uint64_t(bytes.size()), size);
    return item;
}

QString damagedText(const QString &detail)
{
    return QStringLiteral("This entry cannot be read: %1.").arg(detail);
}

} // namespace

QString groupedNumber(uint64_t n)
{
    // The locale is fixed so that numbers have comma groups whatever the user's system uses, in
    // keeping with the English sentences around them.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(qulonglong(n));
}

QString textureFormatName(uint32_t dxgiFormat)
{
    const char *name = dxgiFormatInfo(dxgiFormat).name;
    // A format without a name in the table is still shown, by its number.
    return name ? QString::fromLatin1(name) : QStringLiteral("DXGI format %1").arg(dxgiFormat);
}

bool hasTextExtension(const QString &name)
{
    const QString lower = name.toLower();
    return std::any_of(std::begin(kTextExtensions), std::end(kTextExtensions),
                       [&](const char *ext) { return lower.endsWith(QLatin1String(ext)); });
}

bool looksLikeUtf8Text(const QByteArray &bytes, bool cut)
{
    for (const char ch : bytes) {
        const auto c = uint8_t(ch);
        // Control characters other than the usual white space mean binary. A zero byte is among
        // them, so UTF-16 text with plain ASCII letters fails here and shows as hex unless its
        // extension says text.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r')
            return false;
        if (c == 0x7F)
            return false;
    }
    // An incomplete last character is left out when the bytes are only a beginning; otherwise the
    // cut itself would make good UTF-8 look invalid.
    return isValidUtf8(bytes.constData(), bytes.size() - (cut ? cutCharacter(bytes) : 0));
}

QString decodeText(const QByteArray &bytes, bool cut)
{
    // The order matters. A byte order mark settles the encoding; UTF-8 comes next because its
    // check can fail, whereas a single-byte code page would accept UTF-8 text and show wrong
    // letters.
    if (QTextCodec *bom = QTextCodec::codecForUtfText(bytes, nullptr))
        return bom->toUnicode(bytes);
    const int whole = bytes.size() - (cut ? cutCharacter(bytes) : 0);
    if (isValidUtf8(bytes.constData(), whole))
        return QString::fromUtf8(bytes.constData(), whole);
    if (QTextCodec *cp1252 = QTextCodec::codecForName("Windows-1252"))
        return cp1252->toUnicode(bytes);
    // Latin-1 gives each byte a character, so there is a result even without the Windows-1252
    // codec.
    return QString::fromLatin1(bytes);
}

QString hexDump(const QByteArray &bytes)
{
    static const char digits[] = "0123456789abcdef";
    QString out;
    // A full line has 79 characters: 10 for the offset and its spaces, 48 for the bytes, 1 for the
    // middle gap, 2 before the text, 16 of text and 2 for the bar and line end. The extra 79
    // covers a partial last line.
    out.reserve(bytes.size() / 16 * 79 + 79);
    for (int at = 0; at < bytes.size(); at += 16) {
        out += QStringLiteral("%1  ").arg(at, 8, 16, QLatin1Char('0'));
        QString ascii;
        for (int i = 0; i < 16; ++i) {
            if (i == 8)
                out += QLatin1Char(' ');
            if (at + i < bytes.size()) {
                // char may be signed; without the cast, bytes from 0x80 up could give a negative
                // index into digits.
                const auto c = uint8_t(bytes[at + i]);
                out += QLatin1Char(digits[c >> 4]);
                out += QLatin1Char(digits[c & 15]);
                out += QLatin1Char(' ');
                ascii += c >= 0x20 && c < 0x7F ? QLatin1Char(char(c)) : QLatin1Char('.');
            } else {
                // Three spaces stand for each absent byte, which keeps the text column of a short
                // last line under the others.
                out += QStringLiteral("   ");
            }
        }
        out += QStringLiteral(" |") + ascii + QStringLiteral("|\n");
    }
    return out;
}

namespace {

using ItemReader = std::function<EntryBytes(uint64_t limit, EntryPart part)>;

// Reads of the entry's bytes from a file of the read's own, which must be
// the one the archive has open.
ItemReader itemReaderOf(Ba2Archive &archive, std::vector<Ba2Item> items)
{
    const QString path = archive.file.fileName();
    // Taken from the open handle, not from the path, so it names the file the items were read
    // from. Callers check that the archive is open before they use the reader.
    const FileIdentity identity = FileIdentity::ofOpenFile(archive.file);
    const uint64_t fileSize = archive.fileSize;
    return [path, identity, fileSize, items = std::move(items), texture = archive.isTexture](uint64_t limit,
                                                                                            EntryPart part) {
        QFile file(path);
        EntryBytes bytes;
        if (!file.open(QIODevice::ReadOnly)) {
            bytes.code = ExtractCode::ReadError;
            bytes.detail = file.errorString();
        } else if (!(FileIdentity::ofOpenFile(file) == identity)) {
            // The item offsets belong to the file the archive has open; applied to another file
            // under the same path they would yield unrelated bytes.
            bytes.code = ExtractCode::ReadError;
            bytes.detail = QStringLiteral("the archive was replaced on disk");
        } else {
            bytes = readEntryItems(file, fileSize, items, texture, limit, part);
        }
        return bytes;
    };
}

// A read whose item is already known.
PreviewRead readyRead(PreviewItem shown)
{
    PreviewRead r;
    r.read = [shown] { return shown; };
    return r;
}

// A texture entry: refused by the rules, or read whole.
PreviewRead textureEntryRead(Ba2Archive &archive, const Ba2FileEntry &e, PreviewItem item, uint64_t size,
                             const ItemReader &readItems, const PreviewRules &rules)
{
    // A mip count of 0 is taken as 1, and bit 0 of the texture flags marks a cube map.
    const TextureFacts facts{e.dxgiFormat, e.width, e.height, std::max<int>(e.mipCount, 1),
                             (e.textureFlags & 1) != 0};
    item.info = textureInfo(item.name, facts, e.chunkCount, size);
    // The rules are asked while the read is being prepared, so a refused texture costs no file
    // access. An empty refuseTexture refuses nothing.
    const QString refusal = rules.refuseTexture ? rules.refuseTexture(facts) : QString();
    if (!refusal.isEmpty())
        return readyRead(message(item, refusal));
    if (!archive.file.isOpen())
        return readyRead(message(item, damagedText(QStringLiteral("no such entry"))));
    PreviewRead r;
    r.bytes = size;
    r.read = [item, facts, readItems, limit = rules.textureBytes] {
        EntryBytes bytes = readItems(limit, EntryPart::Whole);
        // Checked before ok() so that an entry over the limit gets the sentence with both sizes,
        // not the one for damaged entries.
        if (bytes.tooLarge)
            return message(item, tooLargeText(bytes.size, limit));
        if (!bytes.ok())
            return message(item, damagedText(bytes.detail));
        return textureItem(item, facts, std::move(bytes.data));
    };
    return r;
}

// Any other entry: its start, as text, hex or what its first bytes say.
PreviewRead contentEntryRead(Ba2Archive &archive, const std::vector<Ba2Item> &items, PreviewItem item,
                             uint64_t size, uint64_t stored, const ItemReader &readItems, const PreviewRules &rules)
{
    const QString name = item.name;
    // The first item's codec stands for the whole entry. An empty entry counts as neither
    // compressed nor stored, so its line ends with the size.
    const bool compressed = !items.empty() && items[0].codec != ItemCodec::Stored && size > 0;
    item.info = QStringLiteral("%1 — %2").arg(name, bytesText(size));
    if (compressed)
        item.info += QStringLiteral(", %1 in the archive (%2)")
                         .arg(bytesText(stored), archive.usesLz4() ? QStringLiteral("LZ4") : QStringLiteral("zlib"));
    else if (size > 0)
        item.info += QStringLiteral(", stored uncompressed");
    if (!archive.file.isOpen())
        return readyRead(message(item, damagedText(QStringLiteral("no such entry"))));
    // A name with a text extension gets its full textBytes at once, which saves the second read.
    // Other names begin with enough for the hex view and for sniffing, whichever is larger.
    const uint64_t first = hasTextExtension(name) ? rules.textBytes : rules.hexBytes;
    const uint64_t start = std::max<uint64_t>(first, uint64_t(rules.sniffBytes));
    PreviewRead r;
    // The most bytes one result can need, including the longer second read for text. With a start
    // of 4,096 and textBytes at 65,536, an entry of 1,000 bytes gives 1,000 and one of 1,000,000
    // gives 65,536.
    r.bytes = std::min(size, std::max(start, rules.textBytes));
    PreviewRules plain = rules;
    // The read needs only the byte limits, so its copy of the rules does not carry the callback
    // along.
    plain.refuseTexture = nullptr;
    r.read = [item, name, size, start, readItems, plain] {
        const EntryBytes head = readItems(start, EntryPart::Start);
        if (!head.ok())
            return message(item, damagedText(head.detail));
        return contentItem(item, name, size, head.data, plain, [&](QByteArray &bytes, QString &why) {
            // Reads from the beginning again and replaces the first bytes instead of appending to
            // them.
            const EntryBytes text = readItems(plain.textBytes, EntryPart::Start);
            if (!text.ok()) {
                why = damagedText(text.detail);
                return false;
            }
            bytes = text.data;
            return true;
        });
    };
    return r;
}

} // namespace

PreviewRead archiveEntryRead(Ba2Archive &archive, uint32_t index, const PreviewRules &rules)
{
    PreviewItem item;
    if (!archive.entries || index >= archive.fileCount)
        return readyRead(message(item, QStringLiteral("No entry.")));
    const Ba2FileEntry &e = archive.entries[index];
    item.name = entryNameText(e.name);

    uint64_t size = 0;
    uint64_t stored = 0;
    std::vector<Ba2Item> items;
    // An entry's sizes are the sums over its items: two chunks of 1,000 and 500 unpacked bytes
    // make an entry of 1,500.
    for (int k = 0; k < archive.itemCount(index); ++k) {
        const Ba2Item it = archive.item(index, k);
        items.push_back(it);
        size += it.unpackedSize;
        stored += storedSize(it);
    }
    const ItemReader readItems = itemReaderOf(archive, items);
    if (archive.isTexture)
        return textureEntryRead(archive, e, item, size, readItems, rules);
    return contentEntryRead(archive, items, item, size, stored, readItems, rules);
}

PreviewItem previewArchiveEntry(Ba2Archive &archive, uint32_t index, const PreviewRules &rules)
{
    // Prepares and reads in one go, so the caller waits for the file.
    return archiveEntryRead(archive, index, rules).read();
}

PreviewRead looseFileRead(const QString &path, const QString &name, const PreviewRules &rules)
{
    PreviewRead r;
    // A missing file has size 0 here; its failure is reported when the read tries to open it. A
    // negative size must not reach the unsigned type, where it would become huge.
    const uint64_t size = uint64_t(std::max<qint64>(QFileInfo(path).size(), 0));
    // Unlike an archive entry, a DDS file's format is known only once its header is read, so
    // refuseTexture is called inside the read. The flag tells the caller so.
    r.asksTextureRules = name.endsWith(QLatin1String(".dds"), Qt::CaseInsensitive);
    r.bytes = r.asksTextureRules ? size : std::min(size, std::max(rules.textBytes, rules.hexBytes));
    r.read = [path, name, rules] { return previewLooseFile(path, name, rules); };
    return r;
}

PreviewItem previewLooseFile(const QString &path, const QString &name, const PreviewRules &rules)
{
    PreviewItem item;
    item.name = name;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        item.info = name;
        return message(item, QStringLiteral("This file cannot be read: %1.").arg(file.errorString()));
    }
    const uint64_t size = uint64_t(file.size());
    // Holds the file by reference, so the sentence has the error at the time of the call.
    const auto unreadable = [&file]() {
        return QStringLiteral("This file cannot be read: %1.").arg(file.errorString());
    };

    if (name.endsWith(QLatin1String(".dds"), Qt::CaseInsensitive)) {
        const QByteArray header = file.read(kDdsHeaderReadSize);
        DdsImport plan;
        // Gets the number of header bytes really read as well as the full file size, since a small
        // file yields fewer than were asked for.
        const WriteCode r =
            planDdsTexture(reinterpret_cast<const uint8_t *>(header.constData()), uint64_t(header.size()), size, plan);
        if (r != WriteCode::Complete) {
            item.info = QStringLiteral("%1 — %2").arg(name, bytesText(size));
            return message(item, QStringLiteral("This DDS file cannot be shown: %1.").arg(plan.problem));
        }
        const TextureFacts facts{plan.dxgiFormat, plan.width, plan.height, plan.mipCount, plan.cubeMap};
        item.info = textureInfo(name, facts, -1, plan.dataSize);
        const QString refusal = rules.refuseTexture ? rules.refuseTexture(facts) : QString();
        if (!refusal.isEmpty())
            return message(item, refusal);
        // Checked before the read, so that a huge file is not first loaded into memory.
        if (plan.dataSize > rules.textureBytes)
            return message(item, tooLargeText(plan.dataSize, rules.textureBytes));
        if (!file.seek(qint64(plan.dataStart)))
            return message(item, unreadable());
        QByteArray data = file.read(qint64(plan.dataSize));
        // A short read is treated as a failure, because textureItem() should get the full data the
        // header promised.
        if (uint64_t(data.size()) != plan.dataSize)
            return message(item, unreadable());
        return textureItem(item, facts, std::move(data));
    }

    item.info = QStringLiteral("%1 — %2").arg(name, bytesText(size));
    const uint64_t first = hasTextExtension(name) ? rules.textBytes : rules.hexBytes;
    const QByteArray start = file.read(qint64(std::max<uint64_t>(first, uint64_t(rules.sniffBytes))));
    // read() returns an empty array on failure too; only error() tells that from an empty file.
    if (file.error() != QFileDevice::NoError)
        return message(item, unreadable());
    return contentItem(item, name, size, start, rules, [&](QByteArray &bytes, QString &why) {
        // The first read has moved the position, and bytes is replaced as a whole, so reading
        // starts over at 0.
        if (!file.seek(0)) {
            why = unreadable();
            return false;
        }
        bytes = file.read(qint64(rules.textBytes));
        if (file.error() != QFileDevice::NoError) {
            why = unreadable();
            return false;
        }
        return true;
    });
}

#include "read/entrywriter.h"
#include "format/ddsheader.h"
#include "format/entrynametext.h"
#include "format/extractresult.h"
#include "read/ba2archive.h"
#include "system/pathstate.h"
#include "system/positionedread.h"

#include <algorithm>

namespace {

std::function<void(size_t, int, bool)> g_chunkObserver;

bool fail(EntryOutcome &out, ExtractCode code, const QString &detail, const QString &subject = QString())
{
    out.code = code;
    out.detail = detail;
    out.subject = subject;
    out.file.reset(); // what the entry made goes
    return false;
}

} // namespace

EntryWriter::EntryWriter(const Ba2Archive &archive, const QString &outputDir, const std::vector<uint32_t> &selection,
                         const ExtractOptions &options) :
        m_archive(archive),
        m_selection(selection), m_options(options), m_names(archive), m_tree(outputDir)
{
    m_archiveIdentity = FileIdentity::ofOpenFile(archive.file);
    m_archiveModifiedNs = pathStateOf(archive.file.fileName()).modifiedNs;
    m_readHandle = positionedReadHandle(archive.file);
}

uint64_t EntryWriter::bytesOf(size_t pos) const
{
    return m_archive.decodedSize(m_selection[pos]);
}

uint64_t EntryWriter::largestBufferNeed() const
{
    uint64_t largest = 0;
    for (const uint32_t index : m_selection) {
        const int count = m_archive.itemCount(index);
        for (int k = 0; k < count; ++k)
            largest = std::max(largest, bufferNeed(m_archive.item(index, k)));
    }
    return largest;
}

void EntryWriter::write(size_t pos, EntryWorkContext &context, EntryOutcome &out)
{
    if (begin(pos, out) && writeItems(m_selection[pos], out.name, context, out))
        out.code = ExtractCode::Complete;
}

// Everything before the entry's items: the checks, its file and a
// texture's header. False when that settles the outcome (skipped, or a
// failure).
bool EntryWriter::begin(size_t pos, EntryOutcome &out)
{
    const uint32_t index = m_selection[pos];
    const Ba2FileEntry &e = m_archive.entries[index];
    const QString name = entryNameText(e.name);
    out.name = name;
    const NameVerdict verdict = m_names.check(index);
    if (!verdict.ok()) {
        // The name is in the message as well, but a command line shows the
        // detail apart from it.
        fail(out, verdict.code,
             verdict.code == ExtractCode::UnsafeName ? name + QStringLiteral(": ") + verdict.reason : verdict.reason, name);
        return false;
    }
    Place place;
    if (!findPlace(name, out, place))
        return false;
    if (keepsExisting(place.state)) {
        out.skipped = true;
        return false;
    }
    if (place.state.isDirectory)
        return fail(out, ExtractCode::OpenError, name + QStringLiteral(": ") + folderInTheWayText());
    // Replacing the archive would put the entry's bytes where the archive
    // was, under whatever name or link it is reached.
    if (place.identity == m_archiveIdentity)
        return fail(out, ExtractCode::InvalidName,
                    name + QStringLiteral(": the output file is the archive being extracted"), name);
    uint8_t header[kDdsHeaderDx10Size];
    int headerSize = 0;
    if (m_archive.isTexture) {
        prepareDdsHeader(header);
        headerSize = buildDdsHeader(e, header);
        if (headerSize <= 0)
            return fail(out, ExtractCode::UnsupportedFormat, name, QString::number(e.dxgiFormat));
    }
    out.destination = place.leaf;
    out.occupied = place.state.exists;
    if (!makeFile(name, place, out))
        return false;
    if (headerSize > 0 && !out.file->write(reinterpret_cast<const char *>(header), size_t(headerSize)))
        return fail(out, ExtractCode::WriteError, name + QStringLiteral(": ") + out.file->errorString());
    return true;
}

// The entry's folder, opened through the output tree when it is there,
// and what is at its name in it. A link there leads to a file inside
// the output folder (or the entry fails): the entry replaces that file,
// and the link stays.
bool EntryWriter::findPlace(const QString &name, EntryOutcome &out, Place &place)
{
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    place.folderName = slash < 0 ? QString() : name.left(slash);
    place.leaf = name.mid(slash + 1);
    // Folders are made only once the entry's file is to be made.
    const OutputLookup lookup = m_tree.folder(place.folderName, false);
    // Nothing there yet, or something in the way: making the folder tells.
    if (lookup.failure == OutputLookup::Failure::Missing || lookup.failure == OutputLookup::Failure::System)
        return true;
    if (!lookup.ok())
        return refuseLookup(name, lookup, out);
    place.folder = lookup.folder;
    place.state = m_tree.stateOf(*place.folder, place.leaf, &place.identity);
    if (!place.state.isSymLink)
        return true;
    QString targetLeaf;
    const OutputLookup target = m_tree.followLink(*place.folder, place.leaf, name, targetLeaf);
    if (!target.ok())
        return refuseLookup(name, target, out);
    place.folder = target.folder;
    place.leaf = targetLeaf;
    place.state = m_tree.stateOf(*place.folder, place.leaf, &place.identity);
    if (!place.state.isSymLink)
        return true;
    OutputLookup appeared;
    appeared.failure = OutputLookup::Failure::LinkAppeared;
    appeared.target =
        place.folder->physical().isEmpty() ? targetLeaf : place.folder->physical() + QLatin1Char('/') + targetLeaf;
    return refuseLookup(name, appeared, out);
}

// The entry fails with the reason its folder or its link could not be had.
bool EntryWriter::refuseLookup(const QString &name, const OutputLookup &lookup, EntryOutcome &out)
{
    switch (lookup.failure) {
    case OutputLookup::Failure::LinkOutside:
        return fail(out, ExtractCode::UnsafeName,
                    QStringLiteral("%1: a symbolic link in the output folder leads outside it (%2)")
                        .arg(name, lookup.target.isEmpty()
                                       // Read again, the link was gone: there is no target to show.
                                       ? lookup.at + QStringLiteral(", a link that changed while it was checked")
                                       : lookup.at + QStringLiteral(" -> ") + lookup.target),
                    name);
    case OutputLookup::Failure::LinkAppeared:
        return fail(out, ExtractCode::UnsafeName,
                    QStringLiteral("%1: a symbolic link appeared in the output folder while it was written to (%2)")
                        .arg(name, lookup.at.isEmpty() ? lookup.target : lookup.at),
                    name);
    case OutputLookup::Failure::Missing:
    case OutputLookup::Failure::System:
    case OutputLookup::Failure::None:
        break;
    }
    const QString why = qt_error_string(lookup.error);
    return fail(out, ExtractCode::OpenError,
                lookup.at.isEmpty() ? name + QStringLiteral(": ") + why
                                    : QStringLiteral("folder %1: %2").arg(lookup.at, why));
}

// Whether the options keep the file that is there (a folder there is no
// file to keep: writing the entry fails as without the options).
bool EntryWriter::keepsExisting(const PathState &state) const
{
    if (m_options.existing == ExtractOptions::Existing::Replace || !state.exists || state.isDirectory)
        return false;
    return m_options.existing == ExtractOptions::Existing::Skip || state.modifiedNs > m_archiveModifiedNs;
}

// Makes the entry's file, with no name yet, in the folder of its place,
// made first (one level at a time) where it is missing.
bool EntryWriter::makeFile(const QString &name, Place &place, EntryOutcome &out)
{
    if (!place.folder) {
        const OutputLookup lookup = m_tree.folder(place.folderName, true);
        if (!lookup.ok())
            return refuseLookup(name, lookup, out);
        place.folder = lookup.folder;
    }
    out.file = std::make_unique<PendingFile>();
    if (out.file->create(place.folder))
        return true;
    return fail(out, ExtractCode::OpenError, name + QStringLiteral(": ") + out.file->errorString());
}

// The entry's items, decoded into its file; the first that fails ends the
// entry. Between blocks the gate is asked whether to go on.
bool EntryWriter::writeItems(uint32_t index, const QString &name, EntryWorkContext &context, EntryOutcome &out)
{
    PendingFile &file = *out.file;
    bool stopped = false;
    const ByteSink sink = [&](const char *data, uint64_t n) {
        if (!context.gate()) {
            stopped = true;
            return false;
        }
        if (!file.write(data, size_t(n)))
            return false;
        if (context.decoded)
            context.decoded->fetch_add(n, std::memory_order_relaxed);
        return true;
    };
    const int count = m_archive.itemCount(index);
    for (int k = 0; k < count; ++k) {
        const Ba2Item item = m_archive.item(index, k);
        const ItemResult r = m_readHandle >= 0
                                 ? decodeItemAt(m_readHandle, m_archive.fileSize, item, context.buffers, sink)
                                 : const_cast<Ba2Archive &>(m_archive).decodeItem(item, context.buffers, sink);
        if (stopped)
            return fail(out, ExtractCode::Aborted, QString());
        if (r.ok())
            continue;
        return fail(out, extractCodeOf(r.code),
                    itemPlace(name, k) + QStringLiteral(": ") +
                        (r.code == ItemCode::SinkRefused ? file.errorString() : r.detail));
    }
    return true;
}

// Where an item's failure is: the entry, and a texture's chunk.
QString EntryWriter::itemPlace(const QString &name, int item) const
{
    return m_archive.isTexture ? name + QStringLiteral(", chunk %1").arg(item + 1) : name;
}

SplitEntryWork EntryWriter::split()
{
    SplitEntryWork w;
    w.items = [this](size_t pos) { return itemsApart(pos); };
    w.begin = [this](size_t pos, EntryWorkContext &, EntryOutcome &out) { return begin(pos, out); };
    w.item = [this](size_t pos, int item, EntryWorkContext &context, const EntryOutcome &out) {
        return writeItemAt(pos, item, context, out);
    };
    w.end = [this](size_t, const std::vector<ItemResult> &results, EntryOutcome &out) { endApart(results, out); };
    return w;
}

// A texture's chunks can be done apart where the archive is read at
// positions; a general entry is one item.
int EntryWriter::itemsApart(size_t pos) const
{
    if (!m_archive.isTexture || m_readHandle < 0)
        return 0;
    return m_archive.itemCount(m_selection[pos]);
}

// One chunk decoded into its range of the entry's file: behind the DDS
// header and the chunks before it.
ItemResult EntryWriter::writeItemAt(size_t pos, int item, EntryWorkContext &context, const EntryOutcome &out) const
{
    const uint32_t index = m_selection[pos];
    uint8_t header[kDdsHeaderDx10Size];
    prepareDdsHeader(header);
    uint64_t at = uint64_t(std::max(buildDdsHeader(m_archive.entries[index], header), 0));
    for (int k = 0; k < item; ++k)
        at += m_archive.item(index, k).unpackedSize;
    if (g_chunkObserver)
        g_chunkObserver(pos, item, false);
    const PendingFile &file = *out.file;
    int error = 0;
    bool stopped = false;
    const ByteSink sink = [&](const char *data, uint64_t n) {
        if (!context.gate()) {
            stopped = true;
            return false;
        }
        if (!file.writeAt(data, size_t(n), at, error))
            return false;
        at += n;
        if (context.decoded)
            context.decoded->fetch_add(n, std::memory_order_relaxed);
        return true;
    };
    ItemResult r = decodeItemAt(m_readHandle, m_archive.fileSize, m_archive.item(index, item), context.buffers, sink);
    if (stopped)
        r = {ItemCode::SinkRefused, QStringLiteral("stopped")}; // the outcome is thrown away
    else if (r.code == ItemCode::SinkRefused)
        r.detail = qt_error_string(error);
    if (g_chunkObserver)
        g_chunkObserver(pos, item, true);
    return r;
}

// The outcome of an entry whose chunks were done apart: the first chunk
// that failed, in chunk order, fails the entry as writeItems would have,
// and its file goes.
void EntryWriter::endApart(const std::vector<ItemResult> &results, EntryOutcome &out) const
{
    for (size_t k = 0; k < results.size(); ++k) {
        const ItemResult &r = results[k];
        if (r.ok())
            continue;
        fail(out, extractCodeOf(r.code), itemPlace(out.name, int(k)) + QStringLiteral(": ") + r.detail);
        return;
    }
    out.code = ExtractCode::Complete;
}

void setChunkApartObserver(std::function<void(size_t pos, int item, bool done)> observer)
{
    g_chunkObserver = std::move(observer);
}

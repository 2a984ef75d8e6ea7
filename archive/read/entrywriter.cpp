#include "read/entrywriter.h"
#include "format/ddsheader.h"
#include "format/entrynametext.h"
#include "format/extractresult.h"
#include "read/ba2archive.h"
#include "system/pathstate.h"
#include "system/positionedread.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

bool fail(EntryOutcome &out, int code, const QString &detail, const QString &subject = QString())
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
        m_outputDir(outputDir), m_selection(selection), m_options(options), m_names(archive), m_guard(outputDir)
{
    m_archiveModifiedNs = pathStateOf(archive.file.fileName()).modifiedNs;
    m_readHandle = positionedReadHandle(archive.file);
}

uint64_t EntryWriter::bytesOf(size_t pos) const
{
    return m_archive.decodedSize(m_selection[pos]);
}

void EntryWriter::write(size_t pos, EntryWorkContext &context, EntryOutcome &out)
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
             verdict.code == extract::kUnsafeName ? name + QStringLiteral(": ") + verdict.reason : verdict.reason, name);
        return;
    }
    PathState state;
    if (!checkPlace(name, out, state))
        return;
    if (keepsExisting(state)) {
        out.code = kSkippedEntry;
        return;
    }
    if (state.isDirectory) {
        fail(out, extract::kOpenError, name + QStringLiteral(": ") + folderInTheWayText());
        return;
    }
    uint8_t header[kDdsHeaderDx10Size];
    int headerSize = 0;
    if (m_archive.isTexture) {
        prepareDdsHeader(header);
        headerSize = buildDdsHeader(e, header);
        if (headerSize <= 0) {
            fail(out, extract::kUnsupportedFormat, name, QString::number(e.dxgiFormat));
            return;
        }
    }
    // A link there leads to a file inside the output folder (checkPlace saw
    // to that): the entry replaces that file, and the link stays.
    out.destination = state.isSymLink ? QFileInfo(out.destination).canonicalFilePath() : out.destination;
    out.occupied = state.exists;
    if (!makeFile(name, out))
        return;
    if (headerSize > 0 && !out.file->write(reinterpret_cast<const char *>(header), size_t(headerSize))) {
        fail(out, extract::kWriteError, name + QStringLiteral(": ") + out.file->errorString());
        return;
    }
    if (writeItems(index, name, context, out))
        out.code = extract::kComplete;
}

// What is at the entry's path, and that writing there stays inside the
// output folder.
bool EntryWriter::checkPlace(const QString &name, EntryOutcome &out, PathState &state)
{
    out.destination = m_outputDir + name;
    state = pathStateOf(out.destination);
    const QString link = m_guard.linkOutside(out.destination, state);
    if (link.isEmpty())
        return true;
    return fail(out, extract::kUnsafeName,
                QStringLiteral("%1: a symbolic link in the output folder leads outside it (%2)").arg(name, link), name);
}

// Whether the options keep the file that is there (a folder there is no
// file to keep: writing the entry fails as without the options).
bool EntryWriter::keepsExisting(const PathState &state) const
{
    if (m_options.existing == ExtractOptions::Existing::Replace || !state.exists || state.isDirectory)
        return false;
    return m_options.existing == ExtractOptions::Existing::Skip || state.modifiedNs > m_archiveModifiedNs;
}

// Makes the entry's file, with no name yet, in the folder of its
// destination. When that fails, makes the folders of the (trimmed) name one
// level at a time and tries once more; a folder that cannot be made is the
// reason given then.
bool EntryWriter::makeFile(const QString &name, EntryOutcome &out)
{
    const QString folder = out.destination.left(out.destination.lastIndexOf(QLatin1Char('/')));
    out.file = std::make_unique<PendingFile>();
    if (out.file->create(folder))
        return true;
    const QString trimmed = name.trimmed();
    const int slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return fail(out, extract::kOpenError, name + QStringLiteral(": ") + out.file->errorString());
    QString folderFailure;
    QString p = m_outputDir;
    const QStringList parts = trimmed.left(slash).split(QLatin1Char('/'));
    for (const QString &part : parts) {
        p += part;
        // Another thread may make the same folder meanwhile: only a folder
        // that is still missing afterwards is a failure.
        if (!QFileInfo(p).isDir() && !QDir().mkdir(p) && folderFailure.isEmpty()) {
            // Right after the call, errno (GetLastError on Windows) is mkdir's.
            const QString why = qt_error_string(-1);
            if (!QFileInfo(p).isDir())
                folderFailure = QStringLiteral("folder %1: %2").arg(p.mid(m_outputDir.size()), why);
        }
        p += QLatin1Char('/');
    }
    if (out.file->create(folder))
        return true;
    return fail(out, extract::kOpenError,
                folderFailure.isEmpty() ? name + QStringLiteral(": ") + out.file->errorString() : folderFailure);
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
        return file.write(data, size_t(n));
    };
    const int count = m_archive.itemCount(index);
    for (int k = 0; k < count; ++k) {
        const Ba2Item item = m_archive.item(index, k);
        const ItemResult r = m_readHandle >= 0
                                 ? decodeItemAt(m_readHandle, m_archive.fileSize, item, context.buffers, sink)
                                 : const_cast<Ba2Archive &>(m_archive).decodeItem(item, context.buffers, sink);
        if (stopped)
            return fail(out, extract::kAborted, QString());
        if (r.ok())
            continue;
        const QString where = m_archive.isTexture ? name + QStringLiteral(", chunk %1").arg(k + 1) : name;
        return fail(out, r.code,
                    where + QStringLiteral(": ") + (r.code == extract::kWriteError ? file.errorString() : r.detail));
    }
    return true;
}

// Extraction: every entry of a read archive written below an output folder,
// texture entries behind a rebuilt DDS header.
#include "read/ba2archive.h"
#include "format/ba2format.h"
#include "format/ddsheader.h"
#include "read/entrydecoder.h"
#include "read/entrynames.h"
#include "format/extractresult.h"
#include "format/entrynametext.h"
#include "read/chosenentries.h"
#include "read/outputclashes.h"
#include "system/foldercase.h"
#include "system/pathstate.h"
#include "system/pendingfile.h"

#include <QDir>
#include <QFileInfo>

#include <climits>
#include <numeric>
#include <vector>

ItemCodec Ba2Archive::codecFor(uint32_t packedSize) const
{
    if (packedSize == 0)
        return ItemCodec::Stored;
    return usesLz4() ? ItemCodec::Lz4 : ItemCodec::Zlib;
}

int Ba2Archive::itemCount(uint32_t index) const
{
    const Ba2FileEntry &e = entries[index];
    if (isTexture)
        return e.chunkCount;
    return e.packedSize != 0 || e.unpackedSize != 0 ? 1 : 0;
}

Ba2Item Ba2Archive::item(uint32_t index, int k) const
{
    const Ba2FileEntry &e = entries[index];
    if (isTexture) {
        const Ba2Chunk &ch = chunk(index, k);
        return {ch.offset, ch.packedSize, ch.unpackedSize, codecFor(ch.packedSize)};
    }
    return {e.offset, e.packedSize, e.unpackedSize, codecFor(e.packedSize)};
}

ItemResult Ba2Archive::decodeItem(const Ba2Item &item, Ba2ItemBuffers &buffers, const ByteSink &sink)
{
    return ::decodeItem(file, fileSize, item, buffers, sink);
}

namespace {

// Never returned to a caller: the entry's output file was left as it was.
constexpr int kSkipped = 2;

// One run of extractAll: the entries in order, each behind the checks of
// its name and its place in the output folder. A failure ends the run, or
// with keepGoing is noted and the run goes on; each is kept with the text
// that names its subject and its reason. Workers may decode the items of
// later entries meanwhile, but files are made and written only here, in
// entry order. Each file is written without a name and placed under its
// name once complete, so a run that fails or is cancelled leaves every file
// that was there before whole, and nothing of the entry it was at.
class Extraction {
public:
    Extraction(Ba2Archive &archive, const QString &outputDir, const std::vector<uint32_t> &selection,
               const ProgressHooks &hooks, const ExtractOptions &options) :
            m_archive(archive),
            m_outputDir(outputDir), m_selection(selection), m_hooks(hooks), m_options(options), m_names(archive), m_guard(outputDir),
            m_decoder(archive, &selection, OrderedPool::workersFor(options.jobs), EntryDecoder::Keep::Bytes, hooks)
    {}

    int run(ExtractReport &report);

    // The first failure's subject and detail, as the run's result box shows them.
    QString firstSubject;
    QString firstDetail;

private:
    int extractEntry(size_t pos);
    bool keepsExisting(const PathState &state) const;
    int openOutput(const QString &name, const QString &destination);
    int writeItems(size_t pos, const QString &name);
    int fail(int code, const QString &why)
    {
        detail = why;
        return code;
    }

    // The failing entry's subject (the entry name of kUnsafeName and
    // kInvalidName, the format of kUnsupportedFormat) and what failed where,
    // and why ("a/b.txt: Permission denied").
    QString subject;
    QString detail;
    Ba2Archive &m_archive;
    const QString m_outputDir; // ends in "/"
    const std::vector<uint32_t> &m_selection; // the entries to write, in archive order
    const ProgressHooks &m_hooks;
    const ExtractOptions m_options;
    const EntryNameCheck m_names;
    OutputFolderGuard m_guard;
    int64_t m_archiveModifiedNs = 0;
    uint8_t m_header[kDdsHeaderDx10Size];
    PendingFile m_out;
    EntryDecoder m_decoder; // last: takes its jobs back before the rest goes
};

int Extraction::run(ExtractReport &report)
{
    m_archiveModifiedNs = pathStateOf(m_archive.file.fileName()).modifiedNs;
    if (m_archive.isTexture)
        prepareDdsHeader(m_header);
    const size_t count = m_selection.size();
    m_hooks.range(0, count > size_t(INT_MAX) ? INT_MAX : int(count));
    m_archive.file.seek(0);
    int result = extract::kComplete;
    for (size_t i = 0; i < count; ++i) {
        m_hooks.value(i > size_t(INT_MAX) ? INT_MAX : int(i));
        m_hooks.stayResponsive();
        if (m_hooks.wasCanceled())
            return extract::kAborted;
        const int r = extractEntry(i);
        m_out.discard(); // what a failing entry made
        if (r == extract::kComplete) {
            ++report.written;
        } else if (r == kSkipped) {
            ++report.skipped;
        } else {
            report.failures.push_back({m_selection[i], r, extractResultText(r, subject), detail});
            if (result == extract::kComplete) {
                result = r;
                firstSubject = subject;
                firstDetail = detail;
            }
            if (!m_options.keepGoing)
                return result;
        }
        subject.clear();
        detail.clear();
    }
    m_hooks.range(0, 100);
    m_hooks.value(100);
    return result;
}

int Extraction::extractEntry(size_t pos)
{
    const uint32_t index = m_selection[pos];
    const Ba2FileEntry &e = m_archive.entries[index];
    const QString name = entryNameText(e.name);
    const NameVerdict verdict = m_names.check(index);
    if (!verdict.ok()) {
        subject = name;
        // The name is in the message as well, but a command line shows the
        // detail apart from it.
        return fail(verdict.code, verdict.code == extract::kUnsafeName ? name + QStringLiteral(": ") + verdict.reason
                                                                        : verdict.reason);
    }
    const QString path = m_outputDir + name;
    const PathState state = pathStateOf(path);
    const QString link = m_guard.linkOutside(path, state);
    if (!link.isEmpty()) {
        subject = name;
        return fail(extract::kUnsafeName,
                    QStringLiteral("%1: a symbolic link in the output folder leads outside it (%2)").arg(name, link));
    }
    if (keepsExisting(state))
        return kSkipped;
    if (state.isDirectory)
        return fail(extract::kOpenError, name + QStringLiteral(": ") + folderInTheWayText());
    int headerSize = 0;
    if (m_archive.isTexture) {
        headerSize = buildDdsHeader(e, m_header);
        if (headerSize <= 0) {
            subject = QString::number(e.dxgiFormat);
            return fail(extract::kUnsupportedFormat, name);
        }
    }
    // A link there leads to a file inside the output folder (staysInside saw
    // to that): the entry replaces that file, and the link stays.
    const QString destination = state.isSymLink ? QFileInfo(path).canonicalFilePath() : path;
    const int opened = openOutput(name, destination);
    if (opened != extract::kComplete)
        return opened;
    if (headerSize > 0 && !m_out.write(reinterpret_cast<const char *>(m_header), size_t(headerSize)))
        return fail(extract::kWriteError, name + QStringLiteral(": ") + m_out.errorString());
    const int written = writeItems(pos, name);
    if (written != extract::kComplete)
        return written;
    if (!m_out.place(destination, state.exists))
        return fail(extract::kOpenError, name + QStringLiteral(": ") + m_out.errorString());
    return extract::kComplete;
}

// Whether the options keep the file that is there (a folder there is no
// file to keep: writing the entry fails as without the options).
bool Extraction::keepsExisting(const PathState &state) const
{
    if (m_options.existing == ExtractOptions::Existing::Replace || !state.exists || state.isDirectory)
        return false;
    return m_options.existing == ExtractOptions::Existing::Skip || state.modifiedNs > m_archiveModifiedNs;
}

// Makes the entry's file, with no name yet, in the folder of destination.
// When that fails, makes the folders of the (trimmed) name one level at a
// time and tries once more; a folder that cannot be made is the reason
// given then.
int Extraction::openOutput(const QString &name, const QString &destination)
{
    const QString folder = destination.left(destination.lastIndexOf(QLatin1Char('/')));
    if (m_out.create(folder))
        return extract::kComplete;
    const QString trimmed = name.trimmed();
    const int slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return fail(extract::kOpenError, name + QStringLiteral(": ") + m_out.errorString());
    QString folderFailure;
    QString p = m_outputDir;
    const QStringList parts = trimmed.left(slash).split(QLatin1Char('/'));
    for (const QString &part : parts) {
        p += part;
        if (!QFileInfo(p).isDir() && !QDir().mkdir(p) && folderFailure.isEmpty()) {
            // Right after the call, errno (GetLastError on Windows) is mkdir's.
            folderFailure = QStringLiteral("folder %1: %2").arg(p.mid(m_outputDir.size()), qt_error_string(-1));
        }
        p += QLatin1Char('/');
    }
    if (m_out.create(folder))
        return extract::kComplete;
    return fail(extract::kOpenError,
                folderFailure.isEmpty() ? name + QStringLiteral(": ") + m_out.errorString() : folderFailure);
}

// The entry's items, decoded into the file. The first item that fails ends
// the entry; its file is never placed.
int Extraction::writeItems(size_t pos, const QString &name)
{
    int result = extract::kComplete;
    const ByteSink sink = [this](const char *data, uint64_t n) { return m_out.write(data, size_t(n)); };
    m_decoder.decodeEntry(pos, sink, [&](int k, const ItemResult &r) {
        result = r.code;
        if (r.ok())
            return true;
        const QString where = m_archive.isTexture ? name + QStringLiteral(", chunk %1").arg(k + 1) : name;
        detail = where + QStringLiteral(": ") + (r.code == extract::kWriteError ? m_out.errorString() : r.detail);
        return false;
    });
    return result;
}

// Entries that would be written to one path refuse the whole run before
// anything is written: each is listed as a failure, naming the other.
// Names that differ only in letter case clash where the output folder
// ignores case, which is only asked when there are such names.
bool refuseClashes(const Ba2Archive &archive, const std::vector<uint32_t> &selection, const QString &outputDir,
                   ExtractReport &report)
{
    std::vector<OutputClash> clashes = findOutputClashes(archive, selection, true);
    if (clashes.empty())
        return false;
    if (!folderIgnoresCase(outputDir))
        clashes = findOutputClashes(archive, selection, false);
    for (const OutputClash &c : clashes) {
        const QString name = entryNameText(archive.entries[c.index].name);
        report.failures.push_back({c.index, extract::kInvalidName, extractResultText(extract::kInvalidName, name),
                                   outputClashReason(c.other)});
    }
    return !clashes.empty();
}

} // namespace

int Ba2Archive::extractAll(const QString &outputDir, const ProgressHooks &hooks, int jobs)
{
    ExtractOptions options;
    options.jobs = jobs;
    return extractAll(outputDir, hooks, options);
}

int Ba2Archive::extractAll(const QString &outputDir, const ProgressHooks &hooks, const ExtractOptions &options)
{
    std::vector<uint32_t> all;
    if (entries && fileCount > 0) {
        all.resize(fileCount);
        std::iota(all.begin(), all.end(), 0u);
    }
    return extractEntries(outputDir, all, hooks, options);
}

int Ba2Archive::extractEntries(const QString &outputDir, const std::vector<uint32_t> &indexes,
                               const ProgressHooks &hooks, int jobs)
{
    ExtractOptions options;
    options.jobs = jobs;
    return extractEntries(outputDir, indexes, hooks, options);
}

int Ba2Archive::extractEntries(const QString &outputDirIn, const std::vector<uint32_t> &indexes,
                               const ProgressHooks &hooks, const ExtractOptions &options)
{
    QString outputDir = outputDirIn;
    if (!outputDir.isEmpty() && !outputDir.endsWith(QLatin1Char('/')))
        outputDir += QLatin1Char('/');
    int result;
    QString subject;
    QString detail;
    extractReport = ExtractReport();
    const std::vector<uint32_t> selection = entries ? chosenEntries(indexes, fileCount) : std::vector<uint32_t>();
    if (!entries || !file.isOpen()) {
        result = extract::kNoArchive;
    } else if (outputDirIn.isEmpty() || !QFileInfo(outputDir).isDir()) {
        result = extract::kNoOutputFolder;
        detail = outputDirIn + (QFileInfo::exists(outputDirIn) ? QStringLiteral(": not a folder")
                                                               : QStringLiteral(": does not exist"));
    } else if (refuseClashes(*this, selection, outputDir, extractReport)) {
        const ExtractFailure &first = extractReport.failures.front();
        result = first.code;
        subject = entryNameText(entries[first.index].name);
        detail = first.detail;
    } else {
        Extraction run(*this, outputDir, selection, hooks, options);
        result = run.run(extractReport);
        subject = run.firstSubject;
        detail = run.firstDetail;
    }
    ExtractReport &r = extractReport;
    r.notWritten = uint64_t(selection.size()) - r.written - r.skipped - uint64_t(r.failures.size());
    extractMessage = extractResultText(result, subject);
    extractDetail = result == extract::kComplete || result == extract::kAborted ? QString() : detail;
    hooks.done();
    hooks.box(extractResultBox(result, subject, extractDetail));
    return result;
}

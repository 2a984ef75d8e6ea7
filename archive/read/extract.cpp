// Extraction: every chosen entry of a read archive written below an output
// folder, texture entries behind a rebuilt DDS header. The conductor of the
// run: worker threads write the entries' files ahead (entrywalk.h,
// entrywriter.h) while the calling thread takes them in entry order,
// places each under its name, keeps the progress and watches Cancel.
#include "read/ba2archive.h"
#include "format/entrynametext.h"
#include "format/extractresult.h"
#include "read/chosenentries.h"
#include "read/entrywalk.h"
#include "read/entrywriter.h"
#include "read/outputclashes.h"
#include "system/foldercase.h"

#include <QFileInfo>

#include <climits>
#include <numeric>
#include <vector>

namespace {

// One run: the entries in order, each placed under its name at its turn
// once its file is complete, so a run that fails or is cancelled leaves
// every file that was there before whole, and nothing of the entry it was
// at. A failure ends the run, or with keepGoing is noted and the run goes
// on; the first one is the run's result.
class Extraction {
public:
    Extraction(Ba2Archive &archive, const QString &outputDir, const std::vector<uint32_t> &selection,
               const ProgressHooks &hooks, const ExtractOptions &options) :
            m_selection(selection),
            m_hooks(hooks), m_options(options), m_writer(archive, outputDir, selection, options)
    {}

    int run(ExtractReport &report);

    // The first failure's subject and detail, as the run's result box shows them.
    QString firstSubject;
    QString firstDetail;

private:
    int place(EntryOutcome &out);

    const std::vector<uint32_t> &m_selection; // the entries to write, in archive order
    const ProgressHooks &m_hooks;
    const ExtractOptions m_options;
    EntryWriter m_writer;
};

int Extraction::run(ExtractReport &report)
{
    const size_t count = m_selection.size();
    m_hooks.range(0, count > size_t(INT_MAX) ? INT_MAX : int(count));
    EntryWalk walk(
        count, OrderedPool::workersFor(m_options.jobs), m_hooks,
        [this](size_t pos, EntryWorkContext &context, EntryOutcome &out) { m_writer.write(pos, context, out); },
        [this](size_t pos) { return m_writer.bytesOf(pos); }, Ba2ItemBuffers::kInitialCapacity);
    int result = extract::kComplete;
    for (size_t i = 0; i < count; ++i) {
        m_hooks.value(i > size_t(INT_MAX) ? INT_MAX : int(i));
        m_hooks.stayResponsive();
        if (m_hooks.wasCanceled())
            return extract::kAborted;
        EntryOutcome *out = walk.take(i);
        if (!out)
            return extract::kAborted;
        const int r = out->code == extract::kComplete ? place(*out) : out->code;
        // Placing over a file can take a while: some file systems write the
        // new file's data out before they replace the old one.
        m_hooks.stayResponsive();
        if (r == extract::kComplete) {
            ++report.written;
        } else if (r == kSkippedEntry) {
            ++report.skipped;
        } else {
            report.failures.push_back({m_selection[i], r, extractResultText(r, out->subject), out->detail});
            if (result == extract::kComplete) {
                result = r;
                firstSubject = out->subject;
                firstDetail = out->detail;
            }
            if (!m_options.keepGoing)
                return result;
        }
    }
    m_hooks.range(0, 100);
    m_hooks.value(100);
    return result;
}

// The entry's complete file goes under its name.
int Extraction::place(EntryOutcome &out)
{
    if (out.file->place(out.destination, out.occupied))
        return extract::kComplete;
    out.detail = out.name + QStringLiteral(": ") + out.file->errorString();
    return extract::kOpenError;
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

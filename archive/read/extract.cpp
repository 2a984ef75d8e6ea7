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
#include "read/placer.h"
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
// on; the first one in entry order is the run's result. With workers, the
// files are placed by a stage of their own (placer.h), in the same order.
class Extraction {
public:
    Extraction(Ba2Archive &archive, const QString &outputDir, const std::vector<uint32_t> &selection,
               const ProgressHooks &hooks, const ExtractOptions &options) :
            m_selection(selection),
            m_hooks(hooks), m_options(options), m_writer(archive, outputDir, selection, options)
    {}

    ExtractCode run(ExtractReport &report);

    // The first failure's subject and detail, as the run's result box shows them.
    QString firstSubject;
    QString firstDetail;

private:
    ExtractCode walk(EntryWalk &walk, Placer *placer, ExtractReport &report);
    ExtractCode place(EntryOutcome &out);
    void fail(ExtractReport &report, size_t pos, ExtractCode code, const QString &subject, const QString &detail);
    ExtractCode settle(ExtractCode result, Placer &placer, ExtractReport &report);

    const std::vector<uint32_t> &m_selection; // the entries to write, in archive order
    const ProgressHooks &m_hooks;
    const ExtractOptions m_options;
    EntryWriter m_writer;
    static constexpr size_t kMostWaitingToBePlaced = 128; // each holds an open file
};

ExtractCode Extraction::run(ExtractReport &report)
{
    const size_t count = m_selection.size();
    m_hooks.range(0, count > size_t(INT_MAX) ? INT_MAX : int(count));
    const int workers = m_writer.readsFromAnyThread() ? OrderedPool::workersFor(m_options.jobs) : 0;
    EntryWalk entries(
        count, workers, m_hooks,
        [this](size_t pos, EntryWorkContext &context, EntryOutcome &out) { m_writer.write(pos, context, out); },
        [this](size_t pos) { return m_writer.bytesOf(pos); }, Ba2ItemBuffers::kInitialCapacity,
        workers > 0 ? m_writer.largestBufferNeed() : 0);
    entries.splitLargeEntries(m_writer.split());
    std::unique_ptr<Placer> placer;
    if (workers > 0 && count > 1) {
        placer = std::make_unique<Placer>(m_options.keepGoing);
        if (!placer->start())
            placer.reset(); // no thread for it: placed here
    }
    const ExtractCode result = walk(entries, placer.get(), report);
    return placer ? settle(result, *placer, report) : result;
}

// The walk of the calling thread: progress, Cancel, and each entry's
// outcome at its turn.
ExtractCode Extraction::walk(EntryWalk &entries, Placer *placer, ExtractReport &report)
{
    const size_t count = m_selection.size();
    ExtractCode result = ExtractCode::Complete;
    for (size_t i = 0; i < count; ++i) {
        m_hooks.value(i > size_t(INT_MAX) ? INT_MAX : int(i));
        m_hooks.stayResponsive();
        if (m_hooks.wasCanceled())
            return ExtractCode::Aborted;
        if (placer && placer->stopped())
            return result; // a file could not be placed: the run ended there
        // The placing stage may fall behind (replacing a file can take a
        // while): the walk waits for it rather than hold more open files.
        if (placer && !placer->waitBelow(kMostWaitingToBePlaced, [this] {
                m_hooks.stayResponsive();
                return !m_hooks.wasCanceled();
            }))
            return ExtractCode::Aborted;
        EntryOutcome *out = entries.take(i);
        if (!out)
            return ExtractCode::Aborted;
        ExtractCode r = out->code;
        if (out->skipped)
            r = ExtractCode::Complete;
        else if (r == ExtractCode::Complete && placer)
            placer->place(i, std::move(out->file), out->destination, out->occupied, out->name);
        else if (r == ExtractCode::Complete)
            r = place(*out);
        // Placing over a file can take a while: some file systems write the
        // new file's data out before they replace the old one.
        m_hooks.stayResponsive();
        if (out->skipped) {
            ++report.skipped;
        } else if (r == ExtractCode::Complete) {
            ++report.written;
        } else {
            fail(report, i, r, out->subject, out->detail);
            result = report.failures.front().code;
            if (!m_options.keepGoing)
                return result;
        }
    }
    m_hooks.range(0, 100);
    m_hooks.value(100);
    return result;
}

// The entry's complete file goes under its name.
ExtractCode Extraction::place(EntryOutcome &out)
{
    if (out.file->place(out.destination, out.occupied))
        return ExtractCode::Complete;
    out.detail = out.name + QStringLiteral(": ") + out.file->errorString();
    return ExtractCode::OpenError;
}

// Notes a failure in entry order; the first one is the run's.
void Extraction::fail(ExtractReport &report, size_t pos, ExtractCode code, const QString &subject, const QString &detail)
{
    const uint32_t index = m_selection[pos];
    auto at = report.failures.end();
    while (at != report.failures.begin() && (at - 1)->index > index)
        --at;
    const bool first = at == report.failures.begin();
    report.failures.insert(at, {index, code, extractResultText(code, subject), detail});
    if (first) {
        firstSubject = subject;
        firstDetail = detail;
    }
}

// What the placing stage did: the files it placed are the ones written,
// and a file it could not place is a failure at its entry, where a run
// without keepGoing ended.
ExtractCode Extraction::settle(ExtractCode result, Placer &placer, ExtractReport &report)
{
    uint64_t placed = 0;
    std::vector<Placer::Failure> failures;
    placer.finish(placed, failures, [this] { m_hooks.stayResponsive(); });
    report.written = placed;
    for (const Placer::Failure &f : failures)
        fail(report, f.pos, ExtractCode::OpenError, QString(), f.detail);
    if (report.failures.empty())
        return result;
    if (!m_options.keepGoing)
        report.failures.resize(1);
    return result == ExtractCode::Aborted && m_options.keepGoing ? result : report.failures.front().code;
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
        report.failures.push_back({c.index, ExtractCode::InvalidName, extractResultText(ExtractCode::InvalidName, name),
                                   outputClashReason(c.other)});
    }
    return !clashes.empty();
}

} // namespace

ExtractCode Ba2Archive::extractAll(const QString &outputDir, const ProgressHooks &hooks, int jobs)
{
    ExtractOptions options;
    options.jobs = jobs;
    return extractAll(outputDir, hooks, options);
}

ExtractCode Ba2Archive::extractAll(const QString &outputDir, const ProgressHooks &hooks, const ExtractOptions &options)
{
    std::vector<uint32_t> all;
    if (entries && fileCount > 0) {
        all.resize(fileCount);
        std::iota(all.begin(), all.end(), 0u);
    }
    return extractEntries(outputDir, all, hooks, options);
}

ExtractCode Ba2Archive::extractEntries(const QString &outputDir, const std::vector<uint32_t> &indexes,
                               const ProgressHooks &hooks, int jobs)
{
    ExtractOptions options;
    options.jobs = jobs;
    return extractEntries(outputDir, indexes, hooks, options);
}

ExtractCode Ba2Archive::extractEntries(const QString &outputDirIn, const std::vector<uint32_t> &indexes,
                               const ProgressHooks &hooks, const ExtractOptions &options)
{
    QString outputDir = outputDirIn;
    if (!outputDir.isEmpty() && !outputDir.endsWith(QLatin1Char('/')))
        outputDir += QLatin1Char('/');
    ExtractCode result;
    QString subject;
    QString detail;
    extractReport = ExtractReport();
    const std::vector<uint32_t> selection = entries ? chosenEntries(indexes, fileCount) : std::vector<uint32_t>();
    if (!entries || !file.isOpen()) {
        result = ExtractCode::NoArchive;
    } else if (outputDirIn.isEmpty() || !QFileInfo(outputDir).isDir()) {
        result = ExtractCode::NoOutputFolder;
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
    extractResult = {result, subject, isExtractFailure(result) ? detail : QString()};
    hooks.done();
    return result;
}

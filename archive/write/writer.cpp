// The conductor of a save: it builds the pipeline of stages (plan, read,
// compress, write, place), starts their threads, and does nothing itself
// but what must happen on the calling thread: the progress values, the
// keep-alive and Cancel. The stages report to it through
// SaveControl; it looks every few milliseconds and as soon as something
// changes.
//
// The progress values are those of a save that does one file after the
// other: value i once every file before i has been written, each followed
// by a look at Cancel; a failure on file k shows value k before it returns.
// The archive is put in place only after the last value and one more look
// at Cancel, so a Cancel seen at any value ends the save with nothing left.
#include "write/writer.h"

#include "write/compressstage.h"
#include "write/placestage.h"
#include "write/readstage.h"
#include "write/savecontrol.h"
#include "write/writeplan.h"
#include "write/writereasons.h"
#include "write/writestage.h"
#include "system/flightlimit.h"
#include "system/savefile.h"
#include "system/orderedqueue.h"
#include "system/threadgroup.h"
#include "system/workpool.h"
#include "system/workqueue.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

// The calling thread waits on the stages in slices of this length and
// calls the keep-alive hook between them.
constexpr int kWaitSliceMs = 20;
// What may be in flight: this much memory beyond some batches as large as
// the largest (batchesOfLargestInFlight: at least three, one being read,
// one compressed and one written), and so many batches per thread.
constexpr uint64_t kFlightFloor = 8u << 20;
constexpr int kMinBatchesOfLargest = 3;
constexpr uint64_t kKeptBeyondFlight = 2;
constexpr size_t kBatchesPerThread = 4;
constexpr size_t kMaxBatchesInFlight = 128;
constexpr int kMaxReaders = 4;

class SaveConductor {
public:
    SaveConductor(std::vector<PathRecord> &list, const QString &archivePath, const WriteOptions &options,
                  const ProgressHooks &hooks);
    ~SaveConductor();

    WriteCode run();
    const WriteDetail &detail() const { return m_detail; }
    const WriteSummary &summary() const { return m_summary; }

private:
    WriteCode runPlan();
    WriteCode startStages();
    WriteCode follow();
    bool showProgressTo(size_t record);
    int batchesOfLargestInFlight() const;
    void showBytes(bool all = false);
    WriteCode failed(WriteCode code, const WriteDetail &detail);
    bool waitForThreads(bool answerCancel);

    std::vector<PathRecord> &m_list;
    const WriteOptions m_options;
    const Codec m_codec;
    const ProgressHooks &m_hooks;
    SaveControl m_control;
    PlanStage m_planStage;
    PlaceStage m_place;
    std::unique_ptr<FlightLimit> m_flight;
    BatchBuffers m_buffers;
    SeenContents m_seen; // shared data
    std::unique_ptr<WorkQueue<CompressPart>> m_toCompress;
    std::unique_ptr<OrderedQueue<BatchPtr>> m_toWrite;
    std::unique_ptr<WriteStage> m_write;
    std::unique_ptr<CompressStage> m_compress;
    std::unique_ptr<ReadStage> m_read;
    int m_workers = 1;
    int m_readers = 1;
    size_t m_shown = 0; // the last progress value shown
    uint64_t m_bytesTotal = 0; // the planned files' sizes
    uint64_t m_bytesShown = 0;
    bool m_bytesReported = false;
    WriteDetail m_detail;
    WriteSummary m_summary;
};

SaveConductor::SaveConductor(std::vector<PathRecord> &list, const QString &archivePath, const WriteOptions &options,
                             const ProgressHooks &hooks) :
        m_list(list),
        m_options(options), m_codec{options.version, options.zlibLevel, options.lz4Mode, options.storeUnshrunk},
        m_hooks(hooks), m_planStage(list, archivePath, options, m_control.stop), m_place(archivePath, options.folderFd)
{
    m_control.setOnStop([this] {
        if (m_flight)
            m_flight->stop();
        if (m_toCompress)
            m_toCompress->close();
        if (m_toWrite)
            m_toWrite->close();
    });
}

SaveConductor::~SaveConductor()
{
    // Every stage thread has ended by now (run() waits for them); the
    // temporary file closes and vanishes unless it became the archive.
    m_place.close();
}

WriteCode SaveConductor::failed(WriteCode code, const WriteDetail &detail)
{
    m_detail = detail;
    return code;
}

WriteCode SaveConductor::run()
{
    m_hooks.range(0, int(m_list.size()));
    m_hooks.value(0);
    m_workers = std::max(1, OrderedPool::workersFor(m_options.jobs));
    m_readers = std::clamp((m_workers + 1) / 2, 1, kMaxReaders);
    const size_t window = std::min(kMaxBatchesInFlight, kBatchesPerThread * size_t(m_workers + m_readers));
    try {
        m_flight = std::make_unique<FlightLimit>(0, window);
        m_toCompress = std::make_unique<WorkQueue<CompressPart>>(window);
        m_toWrite = std::make_unique<OrderedQueue<BatchPtr>>(window);
    } catch (const std::bad_alloc &) {
        WriteDetail detail;
        detail.reason = QStringLiteral("out of memory");
        return failed(WriteCode::OutOfMemory, detail);
    }
    WriteCode r = runPlan();
    m_summary.filesLeftOut = m_planStage.plan().leftOut;
    if (r != WriteCode::Complete)
        return r;
    for (const PlannedFile &f : m_planStage.plan().files)
        m_bytesTotal += f.size;
    showBytes();
    // The first file's turn, as in a save of one file after the other.
    m_hooks.value(0);
    m_hooks.stayResponsive();
    if (m_hooks.wasCanceled())
        return WriteCode::Cancelled;
    r = startStages();
    if (r == WriteCode::Complete)
        r = follow();
    m_control.requestStop(); // nothing is left to do: every stage ends
    waitForThreads(false);
    m_write->join();
    m_compress->join();
    m_read->join();
    m_summary = m_write->summary();
    m_summary.filesLeftOut = m_planStage.plan().leftOut;
    if (r != WriteCode::Complete)
        return r;
    showBytes(true);
    m_hooks.range(0, 100);
    m_hooks.value(100);
    return WriteCode::Complete;
}

// The source bytes the stages have done so far (all: every one), when more
// than shown last.
void SaveConductor::showBytes(bool all)
{
    if (!m_hooks.setBytes)
        return;
    const uint64_t done = all ? m_bytesTotal : std::min(m_control.sourceBytes.load(std::memory_order_relaxed), m_bytesTotal);
    if (m_bytesReported && done <= m_bytesShown)
        return;
    m_bytesReported = true;
    m_bytesShown = std::max(done, m_bytesShown);
    m_hooks.bytes(m_bytesShown, m_bytesTotal);
}

// The plan stage on a thread of its own, the temporary file created
// between finding the files and reading the textures' headers; meanwhile
// this thread keeps the window alive and answers Cancel.
WriteCode SaveConductor::runPlan()
{
    WriteCode r = WriteCode::Complete;
    WriteDetail detail;
    auto plan = [this, &r, &detail] {
        StageThread counted(m_control);
        r = m_planStage.findFiles();
        if (r == WriteCode::Complete)
            r = m_place.create(detail);
        if (r == WriteCode::Complete && m_options.texture())
            r = m_planStage.planTextures();
        if (r == WriteCode::Complete)
            r = m_planStage.layOut();
        if (r == WriteCode::Complete) {
            try {
                m_write = std::make_unique<WriteStage>(m_planStage.plan(), m_list, m_options, m_control, *m_flight,
                                                       m_buffers, *m_toWrite, m_place);
                m_compress =
                    std::make_unique<CompressStage>(m_codec, m_workers, m_control, *m_toCompress, *m_toWrite);
                m_read = std::make_unique<ReadStage>(m_planStage.plan(), m_list, m_codec, m_options.texture(),
                                                     m_control, *m_flight, m_buffers, *m_toCompress, *m_toWrite);
            } catch (const std::bad_alloc &) {
                detail.reason = QStringLiteral("out of memory");
                r = WriteCode::OutOfMemory;
            }
        }
        if (r == WriteCode::Complete)
            r = m_write->prepare(detail);
        // Taken before the stage threads start, and so before the memory
        // they come to hold.
        if (r == WriteCode::Complete && m_options.shareData)
            m_read->shareData(&m_seen);
        if (r == WriteCode::Complete)
            m_read->keepReserves();
        if (r == WriteCode::Complete && m_codec.lz4() && m_codec.lz4Mode == Lz4Mode::HighMemory) {
            m_compress->compressor().keepReserve(
                largestCompressedPiece(m_planStage.plan(), m_options.texture()));
            m_read->setCompressor(&m_compress->compressor());
        }
        if (r != WriteCode::Complete && detail.reason.isEmpty() && detail.folder.isEmpty())
            detail = m_planStage.detail();
    };
    ThreadGroup thread;
    if (m_control.startThreads(thread, 1, [&plan](int) { plan(); }) != 1) {
        detail.reason = QStringLiteral("no thread could be started");
        return failed(WriteCode::OutOfMemory, detail);
    }
    const bool cancelled = !waitForThreads(true);
    thread.join();
    if (cancelled || r == WriteCode::Cancelled)
        return WriteCode::Cancelled;
    return r == WriteCode::Complete ? WriteCode::Complete : failed(r, detail);
}

// The stages, consumers first: the write stage, the compress stage when a
// piece may be compressed, and the readers. The memory in flight allows
// batchesOfLargestInFlight() batches as large as the largest.
WriteCode SaveConductor::startStages()
{
    uint64_t largestIn = 0;
    uint64_t largestOut = 0;
    m_read->largestBatch(largestIn, largestOut);
    const uint64_t batches = uint64_t(batchesOfLargestInFlight());
    // The buffers kept for reuse may hold a few of the largest batches
    // beyond what is in flight, so that a batch given back is not freed
    // while the others still hold their share.
    m_buffers.inputs.setLimit(kFlightFloor / 2 + (batches + kKeptBeyondFlight) * largestIn);
    m_buffers.outputs.setLimit(kFlightFloor / 2 + (batches + kKeptBeyondFlight) * largestOut);
    m_buffers.inputs.setStandardSize(largestIn);
    m_buffers.outputs.setStandardSize(largestOut);
    m_flight->setBudget(kFlightFloor + batches * (largestIn + largestOut));
    // When memory runs short for the high-memory compressor's states, fewer
    // batches are read ahead too: as many as for that many workers.
    FlightLimit *flight = m_flight.get();
    const uint64_t largest = largestIn + largestOut;
    m_compress->compressor().setOnFewerStates([flight, largest](int states) {
        flight->setBudget(kFlightFloor + uint64_t(std::max(states, kMinBatchesOfLargest)) * largest);
    });
    // One thread of each first, so that the system's room for threads goes
    // to a whole pipeline before any stage gets more.
    WriteDetail detail;
    detail.reason = QStringLiteral("no thread could be started");
    const bool compresses = !m_codec.stores();
    if (!m_write->start() || (compresses && m_compress->start(1) == 0) || m_read->start(1) == 0)
        return failed(WriteCode::OutOfMemory, detail);
    if (compresses)
        m_compress->start(m_workers - 1);
    m_read->start(m_readers - 1);
    return WriteCode::Complete;
}

// How many batches as large as the largest the memory in flight allows.
// The write stage takes batches in list order, so while the slowest piece
// is compressed the others' batches wait behind it: with zlib or the
// high-memory LZ4 compressor, as slow as reading is fast, that takes one
// for every worker. LZ4's own compressor keeps up with reading and
// writing, and a piece of a large texture is compressed in a few
// milliseconds: the minimum keeps the threads busy with far fewer pages.
int SaveConductor::batchesOfLargestInFlight() const
{
    if (m_codec.lz4() && m_codec.lz4Mode == Lz4Mode::Default)
        return kMinBatchesOfLargest;
    return std::max(m_workers, kMinBatchesOfLargest);
}

// Follows the stages until the archive is in place or the save ends
// otherwise, showing the progress and answering Cancel meanwhile.
WriteCode SaveConductor::follow()
{
    const size_t last = m_list.size() - 1;
    bool allowed = false;
    for (;;) {
        const SaveControl::State s = m_control.snapshot();
        if (s.failure != WriteCode::Complete) {
            if (!showProgressTo(std::min(s.failedRecord, last)))
                return WriteCode::Cancelled;
            return failed(s.failure, s.detail);
        }
        if (!showProgressTo(std::min(s.position, last)))
            return WriteCode::Cancelled;
        showBytes();
        if (s.finished)
            return WriteCode::Complete;
        m_hooks.stayResponsive();
        if (!allowed) {
            if (m_hooks.wasCanceled())
                return WriteCode::Cancelled;
            // Every value has been shown and Cancel looked at since: the
            // archive may go in place.
            if (s.waitingToPlace && m_shown == last) {
                m_control.allowPlacing();
                allowed = true;
            }
        }
        m_control.waitForChange(s.version, kWaitSliceMs);
    }
}

// Shows every value up to record, each followed by a look at Cancel. False
// when Cancel was pressed.
bool SaveConductor::showProgressTo(size_t record)
{
    while (m_shown < record) {
        ++m_shown;
        m_hooks.value(int(m_shown));
        m_hooks.stayResponsive();
        if (m_hooks.wasCanceled())
            return false;
    }
    return true;
}

// Waits, in slices with the keep-alive between them, until every stage
// thread has ended. With answerCancel, a Cancel stops the stages; false
// then.
bool SaveConductor::waitForThreads(bool answerCancel)
{
    bool cancelled = false;
    for (;;) {
        const SaveControl::State s = m_control.snapshot();
        if (s.running == 0)
            return !cancelled;
        m_hooks.stayResponsive();
        if (answerCancel && !cancelled && m_hooks.wasCanceled()) {
            cancelled = true;
            m_control.requestStop();
        }
        m_control.waitForChange(s.version, kWaitSliceMs);
    }
}

} // namespace

WriteResult writeArchive(std::vector<PathRecord> &list, const QString &archivePath, const WriteOptions &options,
                         const ProgressHooks &hooks, WriteSummary *summary)
{
    if (summary)
        *summary = WriteSummary();
    if (list.empty())
        return {WriteCode::EmptyList, WriteDetail()};
    WriteCode result;
    WriteDetail detail;
    WriteSummary done;
    // A pipe, a device or a folder where the archive is to go is refused
    // before any work.
    const QString refused = saveDestinationProblem(archivePath);
    if (!refused.isEmpty()) {
        result = WriteCode::OpenError;
        detail.file = archivePath;
        detail.reason = refused;
    } else {
        SaveConductor save(list, archivePath, options, hooks);
        result = save.run();
        if (isWriteFailure(result))
            detail = save.detail();
        done = save.summary();
    }
    if (summary)
        *summary = done;
    hooks.done();
    hooks.events();
    return {result, detail};
}

WriteResult writeArchive(std::vector<PathRecord> &list, const QString &archivePath, bool textureFormat, int version,
                 int zlibLevel, int lz4Mode, const ProgressHooks &hooks, int jobs, WriteSummary *summary)
{
    WriteOptions options;
    options.format = textureFormat ? ArchiveFormat::Texture : ArchiveFormat::General;
    options.version = ArchiveVersion(version);
    options.zlibLevel = zlibLevel;
    options.lz4Mode = Lz4Mode(lz4Mode);
    options.jobs = jobs;
    return writeArchive(list, archivePath, options, hooks, summary);
}

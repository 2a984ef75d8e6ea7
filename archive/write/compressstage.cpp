#include "write/compressstage.h"

#include "write/savecontrol.h"
#include "write/writeplan.h"

#include <new>

namespace {
// A part holds this many bytes of compressed pieces before the next piece
// starts a part of its own.
constexpr uint64_t kPartBytes = kBatchBytes;
} // namespace

CompressStage::CompressStage(const Codec &codec, int workers, SaveControl &control, WorkQueue<CompressPart> &input,
                             OrderedQueue<BatchPtr> &output) :
        m_codec(codec),
        m_control(control), m_input(input), m_output(output),
        m_compressor(codec, control.stop, workers)
{
}

CompressStage::HandOver CompressStage::handOver(BatchPtr &b, const Codec &codec, WorkQueue<CompressPart> &queue)
{
    std::shared_ptr<PartedBatch> parted;
    std::vector<CompressPart> parts;
    try {
        parted = std::make_shared<PartedBatch>();
        parted->outAt.reserve(b->files.size());
        parts.reserve(4);
    } catch (const std::bad_alloc &) {
        return HandOver::NoMemory;
    }
    uint64_t out = 0;
    uint64_t inPart = 0;
    size_t flat = 0;
    try {
        for (const FileWork &work : b->files) {
            for (int c = 0; c < work.pieceCount; ++c, ++flat) {
                parted->outAt.push_back(out);
                if (work.laterCopy || !codec.compresses(work.pieces[c].unpackedSize, work.store))
                    continue;
                if (parts.empty() || inPart >= kPartBytes) {
                    if (!parts.empty())
                        parts.back().endPiece = flat;
                    parts.push_back({parted, flat, 0});
                    inPart = 0;
                }
                inPart += work.pieces[c].unpackedSize;
                out += codec.outputNeed(work.pieces[c].unpackedSize);
            }
        }
        if (parts.empty())
            parts.push_back({parted, 0, 0});
    } catch (const std::bad_alloc &) {
        return HandOver::NoMemory;
    }
    parts.back().endPiece = flat;
    parted->partsLeft = parts.size();
    parted->batch = std::move(b);
    for (CompressPart &part : parts) {
        if (!queue.put(part))
            return HandOver::Closed;
    }
    return HandOver::Queued;
}

int CompressStage::start(int workers)
{
    m_workers += workers;
    const int started = m_control.startThreads(m_threads, workers, [this](int) { loop(); });
    if (m_workers.fetch_sub(workers - started) == workers - started)
        m_input.clear(); // no thread of the stage is left to take what comes
    return started;
}

void CompressStage::loop()
{
    StageThread counted(m_control);
    CompressPart part;
    while (m_input.take(part)) {
        compressPart(part);
        if (m_control.stop.load()) {
            part = CompressPart();
            break;
        }
        finishPart(part);
        part = CompressPart();
    }
    // After a stop, what is left in the queue is dropped by the last
    // thread out, here rather than on the thread that conducts the save.
    if (--m_workers == 0)
        m_input.clear();
}

// The part's pieces, each into its room; the first failure ends the part,
// and a part after a failure in an earlier one stops short.
void CompressStage::compressPart(const CompressPart &part)
{
    PartedBatch &pb = *part.batch;
    Batch &b = *pb.batch;
    size_t flat = 0;
    for (FileWork &work : b.files) {
        for (int c = 0; c < work.pieceCount; ++c, ++flat) {
            if (flat < part.firstPiece)
                continue;
            if (flat >= part.endPiece || flat > pb.failedPiece.load())
                return;
            ChunkPlan &piece = work.pieces[c];
            if (work.laterCopy || !m_codec.compresses(piece.unpackedSize, work.store))
                continue; // the write stage gives a later copy an earlier file's data
            QString reason;
            const uint64_t at = pb.outAt[flat];
            const WriteCode r = m_compressor.compress(piece, b.out.data + at, b.out.capacity - at, reason);
            if (r == WriteCode::Cancelled)
                return;
            m_control.addSourceBytes(piece.unpackedSize);
            if (r != WriteCode::Complete) {
                std::lock_guard<std::mutex> lock(pb.mutex);
                if (flat < pb.failedPiece.load()) {
                    pb.failedPiece = flat;
                    pb.code = r;
                    pb.failedFile = work.file;
                    pb.reason = reason;
                }
                return; // the write stage names the file
            }
            if (m_codec.storeUnshrunk && piece.packedSize >= piece.unpackedSize) {
                // No smaller compressed: stored, its bytes still in the
                // batch's input, and the room it took is left unused.
                piece.packedSize = 0;
                piece.packed = nullptr;
            }
        }
    }
}

// The last part of a batch done passes the batch on, with the failure of
// its earliest piece that failed.
void CompressStage::finishPart(const CompressPart &part)
{
    PartedBatch &pb = *part.batch;
    if (pb.partsLeft.fetch_sub(1) != 1)
        return;
    BatchPtr b = std::move(pb.batch);
    {
        std::lock_guard<std::mutex> lock(pb.mutex);
        if (pb.code != WriteCode::Complete) {
            b->code = pb.code;
            b->failedFile = pb.failedFile;
            b->detail.reason = pb.reason;
        }
    }
    for (FileWork &work : b->files) {
        for (int c = 0; c < work.pieceCount; ++c) {
            if (!work.laterCopy && m_codec.compresses(work.pieces[c].unpackedSize, work.store) &&
                work.pieces[c].packedSize == 0 && work.pieces[c].packed == nullptr && b->code == WriteCode::Complete)
                work.unshrunk = true;
        }
    }
    const size_t seq = b->seq;
    m_output.put(seq, b);
}

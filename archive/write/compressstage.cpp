#include "write/compressstage.h"

#include "write/savecontrol.h"

CompressStage::CompressStage(const Codec &codec, int workers, SaveControl &control, WorkQueue<BatchPtr> &input,
                             OrderedQueue<BatchPtr> &output) :
        m_codec(codec),
        m_control(control), m_input(input), m_output(output),
        m_compressor(codec, control.stop, workers)
{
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
    BatchPtr b;
    while (m_input.take(b)) {
        compressBatch(*b);
        if (m_control.stop.load()) {
            b.reset();
            break;
        }
        const size_t seq = b->seq;
        m_output.put(seq, b);
        b.reset();
    }
    // After a stop, what is left in the queue is dropped by the last
    // thread out, here rather than on the thread that conducts the save.
    if (--m_workers == 0)
        m_input.clear();
}

void CompressStage::compressBatch(Batch &b)
{
    uint64_t used = 0;
    for (FileWork &work : b.files) {
        if (work.laterCopy)
            continue; // the write stage gives it an earlier file's data
        for (int c = 0; c < work.pieceCount; ++c) {
            ChunkPlan &piece = work.pieces[c];
            if (!m_codec.compresses(piece.unpackedSize, work.store))
                continue;
            QString reason;
            const WriteCode r = m_compressor.compress(piece, b.out.data + used, b.out.capacity - used, reason);
            if (r == WriteCode::Cancelled)
                return;
            if (r != WriteCode::Complete) {
                b.code = r;
                b.failedFile = work.file;
                b.detail.reason = reason;
                return; // the write stage names the file
            }
            if (m_codec.storeUnshrunk && piece.packedSize >= piece.unpackedSize) {
                // No smaller compressed: stored, its bytes still in the
                // batch's input, and the output it took is free again.
                piece.packedSize = 0;
                piece.packed = nullptr;
                work.unshrunk = true;
                continue;
            }
            used += piece.packedSize;
        }
    }
}

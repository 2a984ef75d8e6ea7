// The compress stage of a save: a pool of threads that take read batches in
// whatever order they come and compress every piece of them that is not
// stored, each into its own room in the batch's output (with
// storeUnshrunk, a piece that does not shrink is stored after all), then pass
// each batch on to the write stage, which takes them in list order. Small
// files come in batches, so that handing one over costs less than
// compressing it; a large texture comes in parts of about a batch's worth
// of chunks, so that its chunks are compressed by several threads at once.
#pragma once

#include "write/piececompressor.h"
#include "write/writebatch.h"
#include "system/orderedqueue.h"
#include "system/threadgroup.h"
#include "system/workqueue.h"

#include <atomic>

class SaveControl;

class CompressStage {
public:
    CompressStage(const Codec &codec, int workers, SaveControl &control, WorkQueue<CompressPart> &input,
                  OrderedQueue<BatchPtr> &output);

    // Cuts a read batch into its parts and queues them. Closed: the queue
    // was closed, and the batch dropped; NoMemory: b is left as it was.
    enum class HandOver { Queued, Closed, NoMemory };
    static HandOver handOver(BatchPtr &b, const Codec &codec, WorkQueue<CompressPart> &queue);

    // Starts up to workers more threads; returns how many started.
    int start(int workers);
    PieceCompressor &compressor() { return m_compressor; }
    void join() { m_threads.join(); }

private:
    void loop();
    void compressPart(const CompressPart &part);
    void finishPart(const CompressPart &part);

    const Codec m_codec;
    SaveControl &m_control;
    WorkQueue<CompressPart> &m_input;
    OrderedQueue<BatchPtr> &m_output;
    PieceCompressor m_compressor;
    std::atomic<int> m_workers{0};
    ThreadGroup m_threads;
};

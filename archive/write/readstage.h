// The read stage of a save: several readers take the planned batches in
// list order, each as room is made for it in flight, open and read their
// files ahead of the rest of the pipeline, and pass them on: to the
// compress stage, or straight to the write stage when nothing in them is
// compressed. A slow open or a slow disk holds back one reader, not the
// save; thousands of small files are opened by several threads at once.
//
// A large file that is stored is not read at all: it is opened, checked,
// and handed on open for the write stage to copy from file to file. Every
// file is asked for its size again once read, so that one that grows or
// shrinks meanwhile fails the save instead of being cut.
#pragma once

#include "write/piececompressor.h"
#include "write/sharedcontent.h"
#include "write/writebatch.h"
#include "write/writeplan.h"
#include "system/flightlimit.h"
#include "system/orderedqueue.h"
#include "system/threadgroup.h"
#include "system/workqueue.h"

#include <atomic>
#include <mutex>
#include <vector>

class SaveControl;

class ReadStage {
public:
    ReadStage(const WritePlan &plan, const std::vector<PathRecord> &list, const Codec &codec, bool texture,
              SaveControl &control, FlightLimit &flight, BatchBuffers &buffers, WorkQueue<CompressPart> &toCompress,
              OrderedQueue<BatchPtr> &toWrite);

    // Bytes a batch holds in flight: its files (inputOf) and, when
    // compressed, their packed form's room (outputOf).
    uint64_t creditOf(const PlannedBatch &batch) const { return inputOf(batch) + outputOf(batch); }
    uint64_t inputOf(const PlannedBatch &batch) const;
    uint64_t outputOf(const PlannedBatch &batch) const;
    // The largest inputOf and the largest outputOf among the plan's batches.
    void largestBatch(uint64_t &input, uint64_t &output) const;

    // Takes the buffers' reserves (sharedbuffers.h) for the largest batch:
    // before the save's threads start, so that the memory they come to hold
    // cannot leave the oldest batch without room.
    void keepReserves();

    // Shared data: each file's content is taken, and a file whose content
    // an earlier one has is not compressed (sharedcontent.h).
    void shareData(SeenContents *seen) { m_seen = seen; }

    // Where the high-memory compressor's states are held, for a buffer that
    // cannot be had beside them (none: no such states).
    void setCompressor(PieceCompressor *compressor) { m_compressor = compressor; }

    // Starts up to readers more threads; returns how many started.
    int start(int readers);
    void join() { m_threads.join(); }

private:
    void loop();
    bool next(size_t &seq);
    BatchPtr read(size_t seq);
    bool isCopied(const PlannedBatch &pb) const;
    void readCopied(Batch &b, const PlannedBatch &pb);
    bool readFile(Batch &b, size_t index, uint64_t &used);
    bool openFile(Batch &b, FileWork &work, SourceFile &in, const QString &source);
    bool checkTexture(Batch &b, FileWork &work, const uint8_t *header, uint64_t headerBytes, const QString &source);
    uint64_t readSizeOf(const FileWork &work) const;
    void layPieces(Batch &b);
    void countRead(const Batch &b);
    bool allocate(Batch &b, SharedBufferStock &stock, WorkBuffer &buffer, uint64_t size, size_t file,
                  uint64_t keep = 0);
    bool needsCompressing(const Batch &b) const;
    bool compresses(const FileWork &work, int piece) const;
    void passOn(BatchPtr b);

    const WritePlan &m_plan;
    const std::vector<PathRecord> &m_list;
    const Codec m_codec;
    const bool m_texture;
    SaveControl &m_control;
    FlightLimit &m_flight;
    BatchBuffers &m_buffers;
    WorkQueue<CompressPart> &m_toCompress;
    OrderedQueue<BatchPtr> &m_toWrite;

    PieceCompressor *m_compressor = nullptr;
    SeenContents *m_seen = nullptr;
    std::mutex m_dispense; // batches are taken, and enter the flight, in order
    size_t m_next = 0;
    std::atomic<int> m_readers{0};
    ThreadGroup m_threads;
};

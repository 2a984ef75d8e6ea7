// The write stage of a save: the one thread that writes the archive's data.
// It takes the batches in list order, gives every piece its final offset,
// writes each batch's bytes behind the space kept for the header and the
// entry table in one gathered write (or copies a large stored file from
// file to file), fills in the entries, and after the last batch writes the
// name table and then the header and the entry table into their space.
// Then it waits for the conductor's go-ahead and places the archive
// (placestage.h). The archive is byte for byte the one a save of one
// thread writes, whatever the number of threads before it.
#pragma once

#include "write/entrytable.h"
#include "write/piececompressor.h"
#include "write/sharedcontent.h"
#include "write/writebatch.h"
#include "write/writeoptions.h"
#include "write/writeplan.h"
#include "system/archivesink.h"
#include "system/flightlimit.h"
#include "system/orderedqueue.h"
#include "system/threadgroup.h"
#include "system/writebehind.h"

#include <memory>
#include <vector>

class PlaceStage;
class SaveControl;

class WriteStage {
public:
    WriteStage(const WritePlan &plan, std::vector<PathRecord> &list, const WriteOptions &options,
               SaveControl &control, FlightLimit &flight, BatchBuffers &buffers, OrderedQueue<BatchPtr> &input,
               PlaceStage &place);

    // Takes the memory of the header and the entry table, once the plan is
    // laid out. Returns Complete, or the failure with detail.
    WriteCode prepare(WriteDetail &detail);
    // Starts its thread; false when none could be started.
    bool start();
    void join() { m_thread.join(); }
    // What it wrote (once joined).
    const WriteSummary &summary() const { return m_summary; }

private:
    void run();
    WriteCode writeData();
    WriteCode writeBatch(Batch &b);
    WriteCode shareWritten(FileWork &work);
    WriteCode copyBatch(Batch &b);
    WriteCode failBatch(const Batch &b);
    WriteCode failInFolder(WriteCode code, const QString &reason);
    WriteCode failOnFile(WriteCode code, size_t file, const QString &reason);
    void recordEntries(Batch &b);
    WriteCode writeNameTable();
    void writeBehind(uint64_t end);

    const WritePlan &m_plan;
    std::vector<PathRecord> &m_list;
    const WriteOptions m_options;
    const Codec m_codec;
    SaveControl &m_control;
    FlightLimit &m_flight;
    BatchBuffers &m_buffers;
    OrderedQueue<BatchPtr> &m_input;
    PlaceStage &m_place;

    std::unique_ptr<ArchiveSink> m_sink;
    EntryTable m_table;
    WrittenContents m_written; // shared data: the first file of each content written
    std::vector<ByteRange> m_ranges; // of the batch being written
    uint64_t m_dataOffset = 0; // where the next data byte goes
    uint64_t m_writtenBehind = 0; // the data before this is on its way to the disk
    size_t m_currentRecord = 0; // the first record of the batch being written
    size_t m_failedRecord = 0;
    WriteDetail m_detail;
    WriteSummary m_summary;
    WriteBehind m_behind; // stops before the file closes
    ThreadGroup m_thread;
};

#include "write/writestage.h"

#include "write/placestage.h"
#include "write/savecontrol.h"
#include "write/writereasons.h"

#include <QByteArray>
#include <QFile>

#include <climits>
#include <new>

namespace {
// Where the system allows it, the disk is set to work on the archive's data
// each time this much more of it has been written, so that the flush at the
// end has little left to do.
constexpr uint64_t kWriteBehind = 8u << 20;
} // namespace

WriteStage::WriteStage(const WritePlan &plan, std::vector<PathRecord> &list, const WriteOptions &options,
                       SaveControl &control, FlightLimit &flight, BatchBuffers &buffers, OrderedQueue<BatchPtr> &input,
                       PlaceStage &place) :
        m_plan(plan),
        m_list(list), m_options(options), m_codec{options.version, options.zlibLevel, options.lz4Mode},
        m_control(control), m_flight(flight), m_buffers(buffers), m_input(input), m_place(place)
{
}

WriteCode WriteStage::prepare(WriteDetail &detail)
{
    m_sink.reset(new (std::nothrow) ArchiveSink(m_place.file()));
    if (m_sink && m_table.allocate(m_plan.tableSize))
        return WriteCode::Complete;
    detail.folder = m_place.folder();
    detail.reason = QStringLiteral("the entry table of %1 could not be allocated").arg(bytesText(m_plan.tableSize));
    return WriteCode::OutOfMemory;
}

bool WriteStage::start()
{
    return m_control.startThreads(m_thread, 1, [this](int) { run(); }) == 1;
}

WriteCode WriteStage::failInFolder(WriteCode code, const QString &reason)
{
    m_failedRecord = m_currentRecord;
    m_detail = WriteDetail();
    m_detail.folder = m_place.folder();
    m_detail.reason = reason;
    return code;
}

WriteCode WriteStage::failOnFile(WriteCode code, size_t file, const QString &reason)
{
    m_failedRecord = m_plan.files[file].record;
    m_detail = WriteDetail();
    m_detail.file = m_list[m_failedRecord].sourceFile();
    m_detail.reason = reason;
    return code;
}

WriteCode WriteStage::failBatch(const Batch &b)
{
    failOnFile(b.code, b.failedFile, b.detail.reason);
    return b.code;
}

void WriteStage::run()
{
    {
        StageThread counted(m_control);
        m_dataOffset = m_plan.tableSize;
        m_writtenBehind = (m_dataOffset + kWriteBehind - 1) / kWriteBehind * kWriteBehind;
        m_behind.start(m_place.file().handle());
        WriteCode r = writeData();
        const uint64_t nameTableOffset = m_dataOffset;
        if (r == WriteCode::Complete)
            r = writeNameTable();
        if (r == WriteCode::Complete) {
            m_table.writeHeader(uint32_t(m_options.version), m_options.texture(), uint32_t(m_plan.files.size()),
                                nameTableOffset);
            const ByteRange all{m_table.data(), m_table.size()};
            if (m_sink->write(&all, 1, 0) != ArchiveSink::Result::Done)
                r = failInFolder(WriteCode::WriteError, m_sink->errorString());
        }
        m_behind.stop();
        if (r == WriteCode::Complete && m_control.waitToPlace()) {
            WriteDetail detail;
            r = m_place.place(detail);
            if (r == WriteCode::Complete)
                m_summary.archiveBytes = m_dataOffset;
            m_control.finish(r, detail);
        } else if (r != WriteCode::Complete && r != WriteCode::Cancelled) {
            m_control.fail(r, m_failedRecord, m_detail);
        }
    }
    // What is left after a stop is dropped here, not on the conductor.
    m_input.close();
    m_input.clear();
    m_buffers.inputs.clear();
    m_buffers.outputs.clear();
}

WriteCode WriteStage::writeData()
{
    for (size_t seq = 0; seq < m_plan.batches.size(); ++seq) {
        BatchPtr b;
        if (!m_input.take(b))
            return WriteCode::Cancelled;
        if (b->code != WriteCode::Complete)
            return failBatch(*b);
        m_currentRecord = m_plan.files[b->files.front().file].record;
        const WriteCode r = b->copySource ? copyBatch(*b) : writeBatch(*b);
        if (r != WriteCode::Complete)
            return r;
        recordEntries(*b);
        const size_t next = m_plan.files[b->files.back().file].record + 1;
        m_buffers.inputs.give(b->in);
        m_buffers.outputs.give(b->out);
        b.reset();
        m_flight.leave();
        m_control.advance(next);
    }
    m_currentRecord = m_list.size(); // the tables and the placement come after every file
    m_buffers.inputs.clear();
    m_buffers.outputs.clear();
    return WriteCode::Complete;
}

// Every piece at its offset, the batch's bytes in one gathered write:
// packed pieces from the output, stored ones from the input; a file whose
// content is in the archive already takes that data instead.
WriteCode WriteStage::writeBatch(Batch &b)
{
    m_ranges.clear();
    uint64_t offset = m_dataOffset;
    for (FileWork &work : b.files) {
        if (!work.content.isEmpty()) {
            WriteCode r = shareWritten(work);
            if (r != WriteCode::Complete)
                return r;
            if (work.sharing)
                continue;
        }
        for (int c = 0; c < work.pieceCount; ++c) {
            ChunkPlan &p = work.pieces[c];
            p.offset = offset;
            const ByteRange r = p.packedSize ? ByteRange{p.packed, p.packedSize} : ByteRange{p.source, p.unpackedSize};
            offset += r.size;
            if (r.size == 0)
                continue;
            if (!m_ranges.empty() && m_ranges.back().data + m_ranges.back().size == r.data)
                m_ranges.back().size += r.size;
            else
                m_ranges.push_back(r);
        }
        if (!work.content.isEmpty())
            m_written.add(work.content, work.pieces, work.pieceCount);
    }
    const ArchiveSink::Result r = m_sink->write(m_ranges.data(), m_ranges.size(), m_dataOffset, &m_control.stop);
    if (r == ArchiveSink::Result::Stopped)
        return WriteCode::Cancelled;
    if (r != ArchiveSink::Result::Done)
        return failInFolder(WriteCode::WriteError, m_sink->errorString());
    m_dataOffset = offset;
    writeBehind(m_dataOffset);
    return WriteCode::Complete;
}

// Shared data: the file takes the data of the first file of its content
// written, when there is one.
WriteCode WriteStage::shareWritten(FileWork &work)
{
    const WrittenPieces *first = m_written.find(work.content);
    if (!first) {
        // A file left uncompressed for an earlier one of its content must
        // find it: only a failure to keep the earlier one's pieces leaves
        // it without.
        if (work.laterCopy)
            return failOnFile(WriteCode::OutOfMemory, work.file,
                              QStringLiteral("the list of contents written could not grow"));
        return WriteCode::Complete;
    }
    for (int c = 0; c < work.pieceCount && c < first->count; ++c) {
        work.pieces[c].offset = first->pieces[c].offset;
        work.pieces[c].packedSize = first->pieces[c].packedSize;
        work.pieces[c].unpackedSize = first->pieces[c].unpackedSize;
    }
    work.sharing = true;
    return WriteCode::Complete;
}

// A large stored file, from file to file, and its size asked again after.
WriteCode WriteStage::copyBatch(Batch &b)
{
    FileWork &work = b.files[0];
    const uint64_t count = m_options.texture() ? work.dds.dataSize : work.size;
    uint64_t offset = m_dataOffset;
    for (int c = 0; c < work.pieceCount; ++c) {
        work.pieces[c].offset = offset;
        offset += work.pieces[c].unpackedSize;
    }
    uint64_t copied = 0;
    SourceFile &in = *b.copySource;
    // The progress's source bytes: the file's as they are copied.
    uint64_t counted = 0;
    const auto countCopied = [this, &counted, start = m_dataOffset](uint64_t end) {
        const uint64_t now = end > start ? end - start : 0;
        if (now > counted)
            m_control.addSourceBytes(now - counted);
        counted = std::max(counted, now);
    };
    const ArchiveSink::Result r = m_sink->copyFrom(
        in, b.copyFrom, count, m_dataOffset, copied,
        [this, &countCopied](uint64_t end) {
            countCopied(end);
            writeBehind(end);
        },
        &m_control.stop);
    if (r == ArchiveSink::Result::Stopped)
        return WriteCode::Cancelled;
    if (r == ArchiveSink::Result::WriteFailed)
        return failInFolder(WriteCode::WriteError, m_sink->errorString());
    if (r == ArchiveSink::Result::SourceFailed)
        return failOnFile(WriteCode::ReadError, work.file, m_sink->errorString());
    if (r == ArchiveSink::Result::SourceEnded)
        return failOnFile(WriteCode::ReadError, work.file,
                          endedEarlyReason(b.copyFrom + copied, work.size));
    uint64_t now = 0;
    if (!in.currentSize(now))
        return failOnFile(WriteCode::ReadError, work.file, in.errorString());
    if (now != work.size)
        return failOnFile(WriteCode::ReadError, work.file, sizeChangedReason(work.size, now));
    const uint64_t planned = m_plan.files[work.file].size;
    if (planned > counted)
        m_control.addSourceBytes(planned - counted);
    m_dataOffset += count;
    return WriteCode::Complete;
}

void WriteStage::recordEntries(Batch &b)
{
    for (FileWork &work : b.files) {
        const PlannedFile &f = m_plan.files[work.file];
        PathRecord &rec = m_list[f.record];
        if (m_options.texture()) {
            m_table.recordTexture(f.entryPos, rec, work.dds, work.pieces, work.pieceCount);
            if (work.dds.trailingBytes > 0)
                m_summary.trailingBytesLeftOut.push_back({rec.sourceFile(), work.dds.trailingBytes});
        } else {
            m_table.recordGeneral(f.entryPos, rec, work.pieces[0]);
        }
        ++m_summary.filesWritten;
        m_summary.sourceBytes += work.size;
        if (work.sharing)
            ++m_summary.filesSharingData;
        // A copy of a file stored by its kind is one too, as a plan that
        // counts the files by their names says.
        if (work.store && !m_codec.stores())
            ++m_summary.filesStoredByKind;
        if (work.unshrunk && !work.sharing)
            ++m_summary.filesStoredUnshrunk;
    }
}

WriteCode WriteStage::writeNameTable()
{
    QByteArray table;
    try {
        if (m_plan.nameTableSize > uint64_t(INT_MAX))
            throw std::bad_alloc();
        table.reserve(int(m_plan.nameTableSize));
        for (const PlannedFile &f : m_plan.files)
            appendArchiveName(table, m_list[f.record]);
    } catch (const std::bad_alloc &) {
        return failInFolder(WriteCode::OutOfMemory, QStringLiteral("the name table of %1 could not be allocated")
                                                         .arg(bytesText(m_plan.nameTableSize)));
    }
    const ByteRange all{reinterpret_cast<const uint8_t *>(table.constData()), uint64_t(table.size())};
    if (m_sink->write(&all, 1, m_dataOffset) != ArchiveSink::Result::Done)
        return failInFolder(WriteCode::WriteError, m_sink->errorString());
    m_dataOffset += all.size;
    return WriteCode::Complete;
}

// Hands the data before end to the disk in whole ranges of kWriteBehind,
// so that no range ends in a page that is still being filled.
void WriteStage::writeBehind(uint64_t end)
{
    if (!m_behind.running() || end < m_writtenBehind + kWriteBehind)
        return;
    try {
        for (; m_writtenBehind + kWriteBehind <= end; m_writtenBehind += kWriteBehind)
            m_behind.add(m_writtenBehind, m_writtenBehind + kWriteBehind);
    } catch (const std::bad_alloc &) {
        // The flush at the end does the rest.
    }
}

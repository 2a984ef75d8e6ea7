#include "write/readstage.h"

#include "write/compressstage.h"

#include "write/savecontrol.h"
#include "write/writereasons.h"

#include <algorithm>
#include <cstring>
#include <new>

ReadStage::ReadStage(const WritePlan &plan, const std::vector<PathRecord> &list, const Codec &codec, bool texture,
                     SaveControl &control, FlightLimit &flight, BatchBuffers &buffers,
                     WorkQueue<CompressPart> &toCompress, OrderedQueue<BatchPtr> &toWrite) :
        m_plan(plan),
        m_list(list), m_codec(codec), m_texture(texture), m_control(control), m_flight(flight), m_buffers(buffers),
        m_toCompress(toCompress), m_toWrite(toWrite)
{
}

// A stored file of a batch of its own is copied by the write stage, from
// file to file: it is never read into memory here.
bool ReadStage::isCopied(const PlannedBatch &pb) const
{
    // With shared data every file is read, for its content.
    if (m_seen || pb.count != 1 || pb.bytes < kBatchBytes)
        return false;
    const PlannedFile &f = m_plan.files[pb.first];
    return m_codec.stores() || f.store;
}

uint64_t ReadStage::inputOf(const PlannedBatch &pb) const
{
    return isCopied(pb) ? 0 : pb.bytes;
}

uint64_t ReadStage::outputOf(const PlannedBatch &pb) const
{
    if (isCopied(pb) || m_codec.stores())
        return 0;
    for (size_t i = 0; i < pb.count; ++i)
        if (!m_plan.files[pb.first + i].store)
            return m_codec.outputNeed(pb.bytes);
    return 0;
}

void ReadStage::largestBatch(uint64_t &input, uint64_t &output) const
{
    input = 0;
    output = 0;
    for (const PlannedBatch &b : m_plan.batches) {
        input = std::max(input, inputOf(b));
        output = std::max(output, outputOf(b));
    }
}

void ReadStage::keepReserves()
{
    uint64_t in = 0;
    uint64_t out = 0;
    largestBatch(in, out);
    if (in > 0)
        m_buffers.inputs.keepReserve(in);
    if (out > 0)
        m_buffers.outputs.keepReserve(out);
}

int ReadStage::start(int readers)
{
    m_readers += readers;
    const int started = m_control.startThreads(m_threads, readers, [this](int) { loop(); });
    if (m_readers.fetch_sub(readers - started) == readers - started)
        m_toCompress.finish(); // no reader is left to say so
    return started;
}

void ReadStage::loop()
{
    {
        StageThread counted(m_control);
        size_t seq = 0;
        while (next(seq)) {
            BatchPtr b = read(seq);
            if (b)
                passOn(std::move(b));
        }
    }
    // The last reader out says that no more batches come.
    if (--m_readers == 0)
        m_toCompress.finish();
}

// The next batch in list order, once there is room for it in flight.
bool ReadStage::next(size_t &seq)
{
    std::lock_guard<std::mutex> lock(m_dispense);
    if (m_next >= m_plan.batches.size() || m_control.stop.load())
        return false;
    if (!m_flight.enter(m_next, creditOf(m_plan.batches[m_next])))
        return false;
    seq = m_next++;
    return true;
}

void ReadStage::passOn(BatchPtr b)
{
    if (b->code == WriteCode::Complete && needsCompressing(*b)) {
        if (CompressStage::handOver(b, m_codec, m_toCompress) != CompressStage::HandOver::NoMemory)
            return;
        // Not compressed: the write stage reports it at its turn.
        const size_t file = b->files.front().file;
        b->fail(WriteCode::OutOfMemory, file, m_list[m_plan.files[file].record].sourceFile(),
                QStringLiteral("out of memory"));
    }
    const size_t seq = b->seq;
    m_toWrite.put(seq, b);
}

bool ReadStage::compresses(const FileWork &work, int piece) const
{
    return !work.laterCopy && m_codec.compresses(work.pieces[piece].unpackedSize, work.store);
}

bool ReadStage::needsCompressing(const Batch &b) const
{
    for (const FileWork &work : b.files)
        for (int c = 0; c < work.pieceCount; ++c)
            if (compresses(work, c))
                return true;
    return false;
}

BatchPtr ReadStage::read(size_t seq)
{
    const PlannedBatch &pb = m_plan.batches[seq];
    BatchPtr b;
    try {
        b = std::make_unique<Batch>();
        b->files.resize(pb.count);
    } catch (const std::bad_alloc &) {
        b.reset();
    }
    if (!b) {
        // Without the batch there is nothing to tell the failure in: stop.
        WriteDetail detail;
        detail.file = m_list[m_plan.files[pb.first].record].sourceFile();
        detail.reason = QStringLiteral("out of memory");
        m_control.fail(WriteCode::OutOfMemory, m_plan.files[pb.first].record, detail);
        return nullptr;
    }
    b->seq = seq;
    for (size_t i = 0; i < pb.count; ++i) {
        b->files[i].file = pb.first + i;
        b->files[i].store = m_plan.files[pb.first + i].store;
    }
    if (isCopied(pb)) {
        readCopied(*b, pb);
    } else {
        uint64_t used = 0;
        if (!allocate(*b, m_buffers.inputs, b->in, pb.bytes, pb.first))
            return b;
        for (size_t i = 0; i < pb.count; ++i)
            if (!readFile(*b, i, used))
                return b;
        layPieces(*b);
        uint64_t outputs = 0;
        for (const FileWork &work : b->files)
            for (int c = 0; c < work.pieceCount; ++c)
                if (compresses(work, c))
                    outputs += m_codec.outputNeed(work.pieces[c].unpackedSize);
        if (outputs > 0)
            allocate(*b, m_buffers.outputs, b->out, outputs, pb.first);
        countRead(*b);
    }
    if (m_control.stop.load())
        return nullptr;
    return b;
}

// The progress's source bytes of a batch read: all but those of the pieces
// the compress stage counts as it compresses them.
void ReadStage::countRead(const Batch &b)
{
    uint64_t n = 0;
    for (const FileWork &work : b.files) {
        uint64_t left = readSizeOf(work);
        for (int c = 0; c < work.pieceCount; ++c)
            if (compresses(work, c))
                left -= std::min<uint64_t>(left, work.pieces[c].unpackedSize);
        n += left;
    }
    m_control.addSourceBytes(n);
}

// A large stored file: opened and checked here, copied by the write stage.
void ReadStage::readCopied(Batch &b, const PlannedBatch &pb)
{
    FileWork &work = b.files[0];
    const QString source = m_list[m_plan.files[pb.first].record].sourceFile();
    std::unique_ptr<SourceFile> in(new (std::nothrow) SourceFile);
    if (!in) {
        b.fail(WriteCode::OutOfMemory, work.file, source, QStringLiteral("out of memory"));
        return;
    }
    if (!openFile(b, work, *in, source))
        return;
    if (m_texture) {
        uint8_t header[kDdsHeaderReadSize];
        const uint64_t want = std::min<uint64_t>(work.size, kDdsHeaderReadSize);
        uint64_t got = 0;
        const SourceFile::Read r = in->readAt(header, want, 0, got, &m_control.stop);
        if (r == SourceFile::Read::Failed)
            return b.fail(WriteCode::ReadError, work.file, source, in->errorString());
        if (got < want)
            return b.fail(WriteCode::ReadError, work.file, source, endedEarlyReason(got, work.size));
        if (!checkTexture(b, work, header, want, source))
            return;
        b.copyFrom = work.dds.dataStart;
    }
    layPieces(b);
    b.copySource = std::move(in);
}

bool ReadStage::openFile(Batch &b, FileWork &work, SourceFile &in, const QString &source)
{
    if (!in.open(source)) {
        b.fail(WriteCode::OpenError, work.file, source, in.errorString());
        return false;
    }
    work.size = in.size();
    if (work.size > kMaxSourceFileSize) {
        b.fail(WriteCode::FileTooLarge, work.file, source, bytesText(work.size));
        return false;
    }
    return true;
}

// The header read now must give the plan the first pass sized the entry
// for; then work.dds holds it.
bool ReadStage::checkTexture(Batch &b, FileWork &work, const uint8_t *header, uint64_t headerBytes,
                             const QString &source)
{
    const WriteCode r = planDdsTexture(header, headerBytes, work.size, work.dds);
    if (r != WriteCode::Complete) {
        b.fail(r, work.file, source, work.dds.problem);
        return false;
    }
    if (!work.dds.samePlan(m_plan.textures[work.file])) {
        b.fail(WriteCode::DdsFileError, work.file, source, textureChangedReason());
        return false;
    }
    return true;
}

// The bytes taken of a file: all of it, or a texture's header and pixel data.
uint64_t ReadStage::readSizeOf(const FileWork &work) const
{
    if (!m_texture)
        return work.size;
    const DdsImport &plan = m_plan.textures[work.file];
    return std::min(work.size, std::max<uint64_t>(kDdsHeaderReadSize, plan.dataStart + plan.dataSize));
}

// Reads the batch's file index behind the used bytes of its input.
bool ReadStage::readFile(Batch &b, size_t index, uint64_t &used)
{
    FileWork &work = b.files[index];
    const QString source = m_list[m_plan.files[work.file].record].sourceFile();
    SourceFile in;
    if (!openFile(b, work, in, source))
        return false;
    const uint64_t want = readSizeOf(work);
    if (used + want > b.in.capacity && !allocate(b, m_buffers.inputs, b.in, std::max(used + want, b.in.capacity * 2), work.file, used))
        return false;
    uint64_t got = 0;
    const SourceFile::Read r = in.readAt(b.in.data + used, want, 0, got, &m_control.stop);
    if (r == SourceFile::Read::Stopped)
        return false;
    if (r == SourceFile::Read::Failed) {
        b.fail(WriteCode::ReadError, work.file, source, in.errorString());
        return false;
    }
    uint64_t now = 0;
    if (got == want && !in.currentSize(now)) {
        b.fail(WriteCode::ReadError, work.file, source, in.errorString());
        return false;
    }
    if (got < want || now != work.size) {
        b.fail(WriteCode::ReadError, work.file, source,
               got < want ? endedEarlyReason(got, work.size) : sizeChangedReason(work.size, now));
        return false;
    }
    work.inOffset = used;
    used += want;
    if (m_texture && !checkTexture(b, work, b.in.data + work.inOffset, want, source))
        return false;
    if (m_seen && want > 0) {
        try {
            work.content = contentKey(b.in.data + work.inOffset, want);
        } catch (const std::bad_alloc &) {
            return true; // no key: the file shares nothing
        }
        work.laterCopy = m_seen->laterThanOneSeen(work.content, work.file);
    }
    return true;
}

// Each file's pieces, their bytes in the input (or, for a copied file, in
// the file itself) back to back.
void ReadStage::layPieces(Batch &b)
{
    for (FileWork &work : b.files) {
        const uint8_t *data = b.in.data ? b.in.data + work.inOffset : nullptr;
        if (!m_texture) {
            work.pieceCount = 1;
            work.pieces[0].unpackedSize = uint32_t(work.size);
            work.pieces[0].source = data;
            continue;
        }
        work.pieceCount = work.dds.chunkCount;
        if (data)
            data += work.dds.dataStart;
        for (int c = 0; c < work.pieceCount; ++c) {
            work.pieces[c] = work.dds.chunks[c];
            work.pieces[c].source = data;
            if (data)
                data += work.dds.chunks[c].unpackedSize;
        }
    }
}

// A buffer of size bytes, keeping the first keep bytes of what buffer held.
// When memory runs short, the batches before this one are written out and
// their memory given back before trying again: the batch then has the
// memory a save of one batch at a time would give it; then while no
// high-memory compressor state is held (from then on one at a time); and
// last the stock's reserve, taken before the save's threads started.
bool ReadStage::allocate(Batch &b, SharedBufferStock &stock, WorkBuffer &buffer, uint64_t size, size_t file,
                         uint64_t keep)
{
    WorkBuffer fresh;
    bool ok = stock.take(size, fresh);
    if (!ok && m_flight.waitOldest(b.seq))
        ok = stock.take(size, fresh);
    if (!ok && m_compressor)
        ok = m_compressor->withoutStates([&] { return stock.take(size, fresh); });
    if (!ok)
        ok = stock.takeReserve(size, fresh);
    if (!ok) {
        if (!m_control.stop.load())
            b.fail(WriteCode::OutOfMemory, file, m_list[m_plan.files[file].record].sourceFile(),
                   bufferFailure(size));
        return false;
    }
    if (keep > 0)
        std::memcpy(fresh.data, buffer.data, size_t(keep));
    stock.give(buffer);
    buffer = std::move(fresh);
    return true;
}

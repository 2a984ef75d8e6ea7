/*
 * Turns the list of records into the plan of a save: which files go in, where each one's entry
 * stands, and how they are grouped into batches. findFiles comes first and sizes the texture
 * plans, planTextures fills them from the DDS headers and corrects the file sizes, and layOut uses
 * both for the entry positions and the batches. A texture entry's size depends on its chunk count,
 * so layOut has to follow planTextures. Failures leave their details in m_detail and return their
 * code, and a stop request returns Cancelled.
 */
#include "write/writeplan.h"

#include "format/ba2format.h"
#include "system/fileidentity.h"
#include "system/sourcefile.h"
#include "write/storedkinds.h"
#include "write/writereasons.h"

#include "system/threadgroup.h"
#include "system/workpool.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <mutex>
#include <new>

PlanStage::PlanStage(const std::vector<PathRecord> &list, const QString &archivePath, const WriteOptions &options,
                     const std::atomic<bool> &stop) :
        m_list(list),
        m_archivePath(archivePath), m_options(options), m_stop(stop)
{
}

WriteCode PlanStage::fail(WriteCode code, const QString &file, const QString &reason)
{
    m_detail.file = file;
    m_detail.reason = reason;
    return code;
}

WriteCode PlanStage::findFiles()
{
    const FileIdentity destination = FileIdentity::ofPath(m_archivePath);
    try {
        m_plan.files.reserve(m_list.size());
        for (size_t i = 0; i < m_list.size(); ++i) {
            if (m_stop.load(std::memory_order_relaxed))
                return WriteCode::Cancelled;
            const PathRecord &rec = m_list[i];
            uint64_t size = 0;
            // The destination is recognised by file identity, not by comparing path text. From
            // here on a planned file's index may differ from its record's, which is why f.record
            // is kept.
            if (FileIdentity::ofPath(rec.sourceFile(), &size) == destination) {
                ++m_plan.leftOut;
                continue;
            }
            PlannedFile f;
            f.record = i;
            f.size = size;
            f.store = m_options.storeByKind && storedByKind(rec);
            m_plan.files.push_back(f);
            // Two bytes besides the part of the path from relStart: a length of 20 with relStart 5
            // adds 17.
            m_plan.nameTableSize += 2 + uint64_t(rec.length - rec.relStart);
        }
        // Parallel to files, with the same index. Sized before the header readers start, so that
        // they fill their own elements and the vector never moves under them.
        if (m_options.texture())
            m_plan.textures.resize(m_plan.files.size());
    } catch (const std::bad_alloc &) {
        return fail(WriteCode::OutOfMemory, QString(), QStringLiteral("the list of files to archive could not be kept"));
    }
    return WriteCode::Complete;
}

// Several threads read the headers, each taking the next file in list
// order; the failure reported is the first in list order, as a pass that
// stops at it would report.
WriteCode PlanStage::planTextures()
{
    const size_t count = m_plan.files.size();
    std::atomic<size_t> next{0};
    std::atomic<size_t> firstFailed{SIZE_MAX};
    std::mutex mutex; // the first failure's details
    WriteCode code = WriteCode::Complete;
    QString file;
    QString reason;
    const auto body = [&](int) {
        for (;;) {
            const size_t i = next.fetch_add(1);
            // Only files after the earliest known failure are skipped. If file 7 has failed, file
            // 5 is still planned, as it may fail too and then be the one to report.
            if (i >= count || i > firstFailed.load() || m_stop.load(std::memory_order_relaxed))
                return;
            QString source;
            QString why;
            const WriteCode r = planTexture(i, source, why);
            if (r == WriteCode::Complete)
                continue;
            std::lock_guard<std::mutex> lock(mutex);
            // Compared again under the mutex, because an earlier file may have failed since this
            // thread took its own.
            if (i < firstFailed.load()) {
                firstFailed = i;
                code = r;
                file = source;
                reason = why;
            }
        }
    };
    // With one job, everything on this thread.
    const size_t most = size_t(std::min(kMostHeaderReaders, std::max(1, OrderedPool::workersFor(m_options.jobs))));
    // Rounded up: one file more than kHeadersPerReader makes two threads. This thread is one of
    // them, so one fewer helper is started, and the work gets done even if no helper starts.
    const int threads = int(std::min(most, (count + kHeadersPerReader - 1) / kHeadersPerReader));
    ThreadGroup helpers;
    if (threads > 1)
        helpers.start(threads - 1, body);
    body(0);
    // The failure's details are read without the mutex below, which is right only once every
    // helper has ended.
    helpers.join();
    if (code != WriteCode::Complete)
        return fail(code, file, reason);
    if (m_stop.load(std::memory_order_relaxed))
        return WriteCode::Cancelled;
    return WriteCode::Complete;
}

// The header of planned file i, and its plan from it.
WriteCode PlanStage::planTexture(size_t i, QString &source, QString &reason)
{
    // Runs on several threads at once without a lock: it writes only the elements of file i and
    // the caller's own strings.
    uint8_t header[kDdsHeaderReadSize];
    source = m_list[m_plan.files[i].record].sourceFile();
    SourceFile in;
    if (!in.open(source)) {
        reason = in.errorString();
        return WriteCode::OpenError;
    }
    const uint64_t size = in.size();
    if (size > kMaxSourceFileSize) {
        reason = bytesText(size);
        return WriteCode::FileTooLarge;
    }
    const uint64_t want = std::min<uint64_t>(size, kDdsHeaderReadSize);
    uint64_t got = 0;
    const SourceFile::Read r = in.readAt(header, want, 0, got);
    if (r == SourceFile::Read::Failed) {
        reason = in.errorString();
        return WriteCode::ReadError;
    }
    // The file was long enough when its size was taken, so a short read means that it has shrunk
    // since.
    if (got < want) {
        reason = endedEarlyReason(got, size);
        return WriteCode::ReadError;
    }
    DdsImport &plan = m_plan.textures[i];
    const WriteCode code = planDdsTexture(header, want, size, plan);
    if (code != WriteCode::Complete) {
        reason = plan.problem;
        return code;
    }
    // Counts only the bytes needed: up to the end of the pixel data, but at least the header read
    // and never past the end of the file. With data from 148 for 900000 bytes in a file of
    // 1000000, the size becomes 900148.
    m_plan.files[i].size = std::min(size, std::max<uint64_t>(kDdsHeaderReadSize, plan.dataStart + plan.dataSize));
    return WriteCode::Complete;
}

uint64_t PlanStage::entrySize(size_t file) const
{
    if (!m_options.texture())
        return uint64_t(ba2::kGeneralRecordSize);
    return uint64_t(ba2::kTextureHeadSize + m_plan.textures[file].chunkCount * ba2::kChunkRecordSize);
}

WriteCode PlanStage::layOut()
{
    uint64_t pos = uint64_t(ba2::headerSize(uint32_t(m_options.version)));
    for (size_t i = 0; i < m_plan.files.size(); ++i) {
        m_plan.files[i].entryPos = pos;
        pos += entrySize(i);
    }
    // Measured from the start of the archive, so it includes the header as well as the entries.
    m_plan.tableSize = pos;
    try {
        cutBatches();
    } catch (const std::bad_alloc &) {
        return fail(WriteCode::OutOfMemory, QString(), QStringLiteral("the list of batches could not be kept"));
    }
    return WriteCode::Complete;
}

// A file of kBatchBytes or more travels alone; smaller ones join the batch
// before them while it has room.
void PlanStage::cutBatches()
{
    PlannedBatch open;
    for (size_t i = 0; i < m_plan.files.size(); ++i) {
        const uint64_t size = m_plan.files[i].size;
        const bool alone = size >= kBatchBytes;
        // Closes the open batch before this file is added. With a limit of 100, sizes 40, 50, 30
        // and 100 give the batches 40+50, 30 and 100; a sum of exactly 100 still fits. The count
        // limit also ends long runs of empty files, which add no bytes.
        if (open.count > 0 && (alone || open.count == kBatchFiles || open.bytes + size > kBatchBytes)) {
            m_plan.batches.push_back(open);
            open = PlannedBatch();
        }
        if (open.count == 0)
            open.first = i;
        ++open.count;
        open.bytes += size;
        if (alone) {
            m_plan.batches.push_back(open);
            open = PlannedBatch();
        }
    }
    if (open.count > 0)
        m_plan.batches.push_back(open);
}

// The largest unit compressed in one go: a whole file in a general archive, a chunk in a texture
// archive. It is 0 when every file is stored or there are none.
uint64_t largestCompressedPiece(const WritePlan &plan, bool texture)
{
    uint64_t largest = 0;
    for (size_t i = 0; i < plan.files.size(); ++i) {
        if (plan.files[i].store)
            continue;
        if (!texture) {
            largest = std::max(largest, plan.files[i].size);
            continue;
        }
        const DdsImport &dds = plan.textures[i];
        for (int c = 0; c < dds.chunkCount; ++c)
            largest = std::max<uint64_t>(largest, dds.chunks[c].unpackedSize);
    }
    return largest;
}

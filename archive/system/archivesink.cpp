/*
 * Puts bytes at explicit offsets of one output file, either gathered from ranges in memory or
 * copied from a source file. Both ways work in blocks of limited size and look at the stop flag
 * before each one, so a stop leaves the earlier blocks written. A copy on Linux first lets the
 * kernel move the data and falls back to a buffer in memory, whose blocks go through the same
 * writeBlock() as gathered writes. A failure leaves its text in m_error.
 */
#include "system/archivesink.h"

#include "system/sourcefile.h"

#include <QFile>

#include <algorithm>
#include <new>

#if defined(__unix__) || defined(__APPLE__)
#define KORVO_POSIX_FILES 1
#include <cerrno>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace {

// 2 MiB: the most that is written or copied between two looks at the stop flag.
constexpr uint64_t kBlock = 2u << 20;
constexpr size_t kMaxSlices = 64; // per gathered write

#if defined(__linux__)
// copy_file_range cannot be used between these files: copy through memory.
bool kernelCopyUnavailable(int err)
{
    return err == ENOSYS || err == EXDEV || err == EINVAL || err == EOPNOTSUPP || err == EPERM;
}
#endif

} // namespace

ArchiveSink::ArchiveSink(QFile &file) : m_file(file)
{
#if defined(KORVO_POSIX_FILES)
    // The file must be open by now: the descriptor is taken once, and writes through it bypass
    // QFile's own buffer and position.
    m_fd = file.handle();
#endif
}

ArchiveSink::~ArchiveSink() = default;

ArchiveSink::Result ArchiveSink::write(const ByteRange *ranges, size_t count, uint64_t at,
                                       const std::atomic<bool> *stop)
{
    // Slices of at most kBlock bytes in all, taken from the ranges in order.
    ByteRange slices[kMaxSlices];
    // range and within mark the next unwritten byte: the range it lies in and the offset inside
    // that range.
    size_t range = 0;
    uint64_t within = 0;
    while (range < count) {
        if (stop && stop->load(std::memory_order_relaxed))
            return Result::Stopped;
        size_t n = 0;
        uint64_t bytes = 0;
        size_t r = range;
        uint64_t w = within;
        while (r < count && n < kMaxSlices && bytes < kBlock) {
            // A range may be split over blocks and a block may span ranges: 3 MiB followed by 1
            // MiB gives a block of 2 MiB, then one of two slices, 1 MiB each.
            const uint64_t take = std::min(ranges[r].size - w, kBlock - bytes);
            // An empty range yields no slice but is still stepped over below, since w already
            // equals its size.
            if (take > 0)
                slices[n++] = ByteRange{ranges[r].data + w, take};
            bytes += take;
            w += take;
            if (w == ranges[r].size) {
                ++r;
                w = 0;
            }
        }
        // No slice means that only empty ranges were left.
        if (n > 0) {
            const Result done = writeBlock(slices, n, at);
            if (done != Result::Done)
                return done;
        }
        at += bytes;
        range = r;
        within = w;
    }
    return Result::Done;
}

// Writes the slices (at most kBlock bytes) in full at offset at.
ArchiveSink::Result ArchiveSink::writeBlock(const ByteRange *slices, size_t count, uint64_t at)
{
#if defined(KORVO_POSIX_FILES)
    struct iovec iov[kMaxSlices];
    for (size_t i = 0; i < count; ++i) {
        iov[i].iov_base = const_cast<uint8_t *>(slices[i].data);
        iov[i].iov_len = size_t(slices[i].size);
    }
    size_t first = 0;
    while (first < count) {
        // May write less than asked, so the loop goes on until every slice is used up.
        const ssize_t n = ::pwritev(m_fd, iov + first, int(count - first), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too, because repeating a write that makes no progress could
        // loop forever.
        if (n <= 0) {
            m_error = n < 0 ? qt_error_string(errno) : QStringLiteral("nothing could be written");
            return Result::WriteFailed;
        }
        at += uint64_t(n);
        // Past what was written: whole slices, then into the next.
        size_t left = size_t(n);
        // With slices of 100 and 50 bytes and 120 written, the first is passed and left is 20, so
        // the second resumes at its byte 20 with 30 to go.
        while (first < count && left >= iov[first].iov_len)
            left -= iov[first++].iov_len;
        if (first < count) {
            iov[first].iov_base = static_cast<uint8_t *>(iov[first].iov_base) + left;
            iov[first].iov_len -= left;
        }
    }
    return Result::Done;
#else
    if (!m_file.seek(qint64(at))) {
        m_error = m_file.errorString();
        return Result::WriteFailed;
    }
    for (size_t i = 0; i < count; ++i) {
        const qint64 n = qint64(slices[i].size);
        if (m_file.write(reinterpret_cast<const char *>(slices[i].data), n) != n) {
            m_error = m_file.errorString();
            return Result::WriteFailed;
        }
    }
    return Result::Done;
#endif
}

ArchiveSink::Result ArchiveSink::copyFrom(SourceFile &source, uint64_t from, uint64_t count, uint64_t at,
                                          uint64_t &copied, const std::function<void(uint64_t)> &afterBlock,
                                          const std::atomic<bool> *stop)
{
    // Counts only blocks that are completely in place, so after an early return it tells how far
    // the copy got; a block that failed partway is not included.
    copied = 0;
    while (copied < count) {
        if (stop && stop->load(std::memory_order_relaxed))
            return Result::Stopped;
        const uint64_t want = std::min(count - copied, kBlock);
        uint64_t done = 0;
#if defined(__linux__)
        if (m_kernelCopy && source.handle() >= 0) {
            // Passing both positions explicitly leaves the descriptors' own file offsets unmoved.
            loff_t inPos = loff_t(from + copied);
            loff_t outPos = loff_t(at + copied);
            const ssize_t n = ::copy_file_range(source.handle(), &inPos, m_fd, &outPos, size_t(want), 0);
            if (n < 0 && errno == EINTR)
                continue;
            // The fallback is chosen only before the first byte of a copy; the same error later is
            // reported as a failure. m_kernelCopy stays false, so later copies by this sink go
            // straight through memory.
            if (n < 0 && copied == 0 && kernelCopyUnavailable(errno)) {
                m_kernelCopy = false; // not between these files: through memory
                continue;
            }
            if (n < 0) {
                m_error = qt_error_string(errno);
                return Result::WriteFailed;
            }
            if (n == 0)
                return Result::SourceEnded;
            // This can be less than want; the next round asks for the rest from the new position.
            done = uint64_t(n);
        } else
#endif
        {
            const Result r = copyThroughMemory(source, from + copied, want, at + copied, done);
            if (r != Result::Done)
                return r;
        }
        copied += done;
        // The callback gets the end offset in the output, not the count: a 3 MiB copy to offset
        // 1000 done in full blocks reports 2098152, then 3146728.
        if (afterBlock)
            afterBlock(at + copied);
    }
    return Result::Done;
}

// One block of a copy through memory: what could be read of want bytes.
ArchiveSink::Result ArchiveSink::copyThroughMemory(SourceFile &source, uint64_t from, uint64_t want, uint64_t at,
                                                   uint64_t &done)
{
    // Allocated at the first need and kept for later blocks; without an exception, so that a lack
    // of memory becomes an ordinary result.
    if (!m_block)
        m_block.reset(new (std::nothrow) uint8_t[kBlock]);
    if (!m_block) {
        m_error = QStringLiteral("a buffer of %1 bytes could not be allocated").arg(kBlock);
        return Result::SourceFailed;
    }
    const SourceFile::Read r = source.readAt(m_block.get(), want, from, done);
    if (r == SourceFile::Read::Failed) {
        m_error = source.errorString();
        return Result::SourceFailed;
    }
    // Nothing read before the wanted count was reached means the source is shorter than expected.
    if (done == 0)
        return Result::SourceEnded;
    // Only the bytes really read are written, and done tells the caller how far to advance.
    const ByteRange slice{m_block.get(), done};
    return writeBlock(&slice, 1, at);
}

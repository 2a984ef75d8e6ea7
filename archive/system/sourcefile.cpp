/*
 * Reads a regular file by offset, through a bare descriptor on POSIX systems and a QFile
 * elsewhere. open() comes first and records the size; currentSize() asks the system again, and
 * readAt() fills a caller's buffer block by block. A failing call leaves its reason in m_error.
 */
#include "system/sourcefile.h"

#include <QFile>

#include <algorithm>

#if defined(__unix__) || defined(__APPLE__)
#define KORVO_POSIX_FILES 1
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// The most one read asks for, 16 MiB, so that readAt() looks at stop between blocks: 40 MiB takes
// at least three reads.
constexpr uint64_t kReadBlock = 16u << 20;

#if defined(KORVO_POSIX_FILES)
QString notARegularFileText(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("not a regular file but a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("not a regular file but a pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("not a regular file but a socket");
    return QStringLiteral("not a regular file but a device");
}
#endif
} // namespace

SourceFile::SourceFile() = default;

SourceFile::~SourceFile()
{
    close();
}

bool SourceFile::open(const QString &path)
{
    close();
#if defined(KORVO_POSIX_FILES)
    // Without waiting: a pipe that took the place of a file since the scan
    // would hold a blocking open until something wrote to it, and a device
    // may wait as long. Only a regular file is read; its reads then block
    // as reads of files do.
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_error = qt_error_string(errno);
        return false;
    }
    // Stored before the checks below, so that close() releases the descriptor when one of them
    // fails. Each sets m_error first, because close() may change errno.
    m_fd = fd;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        m_error = qt_error_string(errno);
        close();
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        m_error = notARegularFileText(st.st_mode);
        close();
        return false;
    }
    // Reads the flags back so that only O_NONBLOCK is cleared and the others stay as they are.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        m_error = qt_error_string(errno);
        close();
        return false;
    }
    m_size = st.st_size > 0 ? uint64_t(st.st_size) : 0;
    return true;
#else
    m_file = std::make_unique<QFile>(path);
    if (!m_file->open(QIODevice::ReadOnly)) {
        m_error = m_file->errorString();
        m_file.reset();
        return false;
    }
    return currentSize(m_size);
#endif
}

void SourceFile::close()
{
#if defined(KORVO_POSIX_FILES)
    if (m_fd >= 0)
        ::close(m_fd);
#endif
    // Resetting the descriptor makes a second close() harmless; the number may by then belong to
    // another open file.
    m_fd = -1;
    m_file.reset();
}

// Leaves size unchanged on failure.
bool SourceFile::currentSize(uint64_t &size)
{
#if defined(KORVO_POSIX_FILES)
    struct stat st;
    if (::fstat(m_fd, &st) != 0) {
        m_error = qt_error_string(errno);
        return false;
    }
    size = st.st_size > 0 ? uint64_t(st.st_size) : 0;
    return true;
#else
    const qint64 n = m_file ? m_file->size() : -1;
    if (n < 0) {
        m_error = m_file ? m_file->errorString() : QStringLiteral("the file is not open");
        return false;
    }
    size = uint64_t(n);
    return true;
#endif
}

// got holds the bytes read whatever the result, so a stopped or failed read still tells how much
// of the buffer is filled. A count of 0 gives Done without reading.
SourceFile::Read SourceFile::readAt(uint8_t *to, uint64_t count, uint64_t at, uint64_t &got,
                                    const std::atomic<bool> *stop)
{
    got = 0;
#if !defined(KORVO_POSIX_FILES)
    if (!m_file->seek(qint64(at))) {
        m_error = m_file->errorString();
        return Read::Failed;
    }
#endif
    while (got < count) {
        if (stop && stop->load(std::memory_order_relaxed))
            return Read::Stopped;
        const uint64_t want = std::min(count - got, kReadBlock);
#if defined(KORVO_POSIX_FILES)
        // Takes its offset with the call and leaves the descriptor's position alone. A short read
        // is no error: the loop asks for the rest from at + got.
        const ssize_t n = ::pread(m_fd, to + got, size_t(want), off_t(at + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_error = qt_error_string(errno);
            return Read::Failed;
        }
#else
        const qint64 n = m_file->read(reinterpret_cast<char *>(to + got), qint64(want));
        if (n < 0) {
            m_error = m_file->errorString();
            return Read::Failed;
        }
#endif
        // The file ended before count was reached: asking for 100 bytes at 50 of a 120-byte file
        // gives Ended with got at 70.
        if (n == 0)
            return Read::Ended;
        got += uint64_t(n);
    }
    return Read::Done;
}

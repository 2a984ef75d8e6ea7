// The archive being written, at positions: ranges of memory written back to
// back in one call where the system can gather them, and whole stretches of
// a loose file copied in (from file to file in the kernel where it can, else
// through a block of memory). Used by one thread at a time; writes go in
// blocks of at most 2 MiB with a stop request looked at between them.
#pragma once

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class QFile;
class SourceFile;

struct ByteRange {
    const uint8_t *data = nullptr;
    uint64_t size = 0;
};

class ArchiveSink {
public:
    explicit ArchiveSink(QFile &file);
    ~ArchiveSink();
    ArchiveSink(const ArchiveSink &) = delete;
    ArchiveSink &operator=(const ArchiveSink &) = delete;

    enum class Result {
        Done,
        Stopped,
        WriteFailed, // errorString(): the folder the archive is made in lacks space or permission
        SourceFailed, // errorString(): the loose file could not be read
        SourceEnded, // the loose file ended before count bytes
    };

    // Writes the ranges one after the other from offset at.
    Result write(const ByteRange *ranges, size_t count, uint64_t at, const std::atomic<bool> *stop = nullptr);

    // Copies count bytes of source from its offset from to offset at.
    // afterBlock, when given, is told where the copy has got to after each
    // block. copied is what was copied.
    Result copyFrom(SourceFile &source, uint64_t from, uint64_t count, uint64_t at, uint64_t &copied,
                    const std::function<void(uint64_t copiedTo)> &afterBlock = {},
                    const std::atomic<bool> *stop = nullptr);

    QString errorString() const { return m_error; }

private:
    Result writeBlock(const ByteRange *ranges, size_t count, uint64_t at);
    Result copyThroughMemory(SourceFile &source, uint64_t from, uint64_t want, uint64_t at, uint64_t &done);

    [[maybe_unused]] QFile &m_file; // written through where there are no POSIX calls
    int m_fd = -1;
    bool m_kernelCopy = true;
    std::unique_ptr<uint8_t[]> m_block; // for copies through memory
    QString m_error;
};

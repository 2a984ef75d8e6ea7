// A loose file read into an archive: opened once, read at offsets in
// blocks (so that a stop request is seen between them), and asked for its
// size again once read, since a file that grows or shrinks while a save
// reads it would otherwise be cut silently. Only a regular file is opened:
// a pipe or a device that took a file's place since the scan is refused at
// once, never waited for.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

class QFile;

class SourceFile {
public:
    SourceFile();
    ~SourceFile();
    SourceFile(const SourceFile &) = delete;
    SourceFile &operator=(const SourceFile &) = delete;

    // Opens for reading; false with errorString() on failure, also when
    // path is not a regular file ("not a regular file but a pipe").
    bool open(const QString &path);
    void close();
    // The size when it was opened.
    uint64_t size() const { return m_size; }
    // Asks the system for the size now; false with errorString() on failure.
    bool currentSize(uint64_t &size);

    enum class Read { Done, Ended, Failed, Stopped };
    // Reads count bytes at offset at into to, in blocks of at most 16 MiB
    // with stop looked at between them. got is what was read: all of it
    // (Done), less because the file ended (Ended), or up to a failure
    // (Failed, errorString()) or a stop (Stopped).
    Read readAt(uint8_t *to, uint64_t count, uint64_t at, uint64_t &got, const std::atomic<bool> *stop = nullptr);

    // The descriptor where the system has them (-1 elsewhere): for copies
    // from file to file in the kernel.
    int handle() const { return m_fd; }
    QString errorString() const { return m_error; }

private:
    int m_fd = -1;
    std::unique_ptr<QFile> m_file; // where there are no descriptors
    uint64_t m_size = 0;
    QString m_error;
};

/*
 * Works on descriptors 0, 1 and 2 directly, below stdio, which is why text still in stdio's own
 * buffers must be flushed by a caller that mixes both. The enum's values are the descriptor
 * numbers, so a stream is simply cast to int.
 */
#include "system/standardstreams.h"

#include <cerrno>
#include <cstring>

#if defined(Q_OS_WIN)
#include <fcntl.h>
#include <io.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

void useBinaryStandardStreams()
{
#if defined(Q_OS_WIN)
    for (const int fd : {0, 1, 2})
        _setmode(fd, _O_BINARY);
#endif
}

bool isTerminal(StandardStream stream)
{
#if defined(Q_OS_WIN)
    return _isatty(int(stream)) != 0;
#else
    return ::isatty(int(stream)) == 1;
#endif
}

int terminalColumns(StandardStream stream)
{
#if defined(TIOCGWINSZ)
    struct winsize size;
    std::memset(&size, 0, sizeof size);
    if (::ioctl(int(stream), TIOCGWINSZ, &size) == 0)
        return size.ws_col;
#else
    (void)stream;
#endif
    return 0;
}

bool writeStandardStream(StandardStream stream, const char *data, size_t size, QString *reason, bool (*stop)())
{
    while (size > 0) {
#if defined(Q_OS_WIN)
        // _write returns an int, so a piece is held to 1 GiB: 3 GiB takes at least three rounds.
        const unsigned piece = size > (1u << 30) ? (1u << 30) : unsigned(size);
        const int n = _write(int(stream), data, piece);
#else
        const ssize_t n = ::write(int(stream), data, size);
#endif
        if (n < 0) {
            // Copied first, since stop() may itself change errno before the text is made.
            const int error = errno;
            if (error == EINTR && !(stop && stop()))
                continue;
            if (reason)
                *reason = QString::fromLocal8Bit(std::strerror(error));
            return false;
        }
        // After a short write of 4 bytes out of 10, the next round starts 4 further on with 6
        // left.
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool readStandardInput(QByteArray &bytes, QString *reason, bool (*stop)())
{
    char buffer[65536];
    for (;;) {
#if defined(Q_OS_WIN)
        const int n = _read(0, buffer, sizeof buffer);
#else
        const ssize_t n = ::read(0, buffer, sizeof buffer);
#endif
        if (n == 0)
            return true;
        if (n < 0) {
            const int error = errno;
            if (error == EINTR && !(stop && stop()))
                continue;
            if (reason)
                *reason = QString::fromLocal8Bit(std::strerror(error));
            return false;
        }
        // Appends, so what bytes held before stays, and a later failure leaves the part already
        // read in it.
        bytes.append(buffer, int(n));
    }
}

/*
 * Wraps pread in a loop that collects a whole range, with stubs that report failure on systems
 * other than Unix.
 */
#include "system/positionedread.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

int positionedReadHandle(const QFile &file)
{
#ifdef Q_OS_UNIX
    return file.isOpen() ? file.handle() : -1;
#else
    Q_UNUSED(file);
    return -1;
#endif
}

bool readAtPosition(int handle, uint64_t offset, char *into, uint64_t n, QString &why)
{
#ifdef Q_OS_UNIX
    uint64_t got = 0;
    int error = 0;
    while (got < n) {
        // pread may return fewer bytes than asked, so each round continues at offset + got: after
        // 300 of 1000 bytes, it asks for 700 more.
        const ssize_t r = ::pread(handle, into + got, size_t(n - got), off_t(offset + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            error = errno;
        // A result of 0 leaves error at 0, which is how the end of the file is told from a failure
        // below.
        if (r <= 0)
            break;
        got += uint64_t(r);
    }
    if (got == n)
        return true;
    why = error ? qt_error_string(error) : QStringLiteral("end of file");
#else
    Q_UNUSED(handle);
    Q_UNUSED(offset);
    Q_UNUSED(into);
    Q_UNUSED(n);
    why = QStringLiteral("no reads at a position on this system");
#endif
    return false;
}

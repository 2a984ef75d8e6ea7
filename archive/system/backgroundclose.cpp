#include "system/backgroundclose.h"

#include <QFile>

#include <thread>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

void closeInBackground(QFile &file)
{
#if defined(Q_OS_UNIX)
    const int fd = file.isOpen() ? file.handle() : -1;
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_nlink > 0) {
        file.close();
        return;
    }
    // The copy of the descriptor keeps the file; the last close is its own.
    const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    file.close();
    if (kept < 0)
        return;
    try {
        std::thread([kept] { ::close(kept); }).detach();
    } catch (...) {
        ::close(kept); // no thread to be had: here, then
    }
#else
    file.close();
#endif
}

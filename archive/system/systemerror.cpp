/*
 * Turns the thread's last error code into text; call it before anything overwrites that code.
 */
#include "system/systemerror.h"

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#endif

QString lastSystemErrorText()
{
#if defined(Q_OS_WIN)
    return qt_error_string(int(GetLastError()));
#else
    return QString::fromLocal8Bit(std::strerror(errno));
#endif
}

/*
 * Multiplies page count by page size on Linux and asks GlobalMemoryStatusEx on Windows.
 */
#include "system/physicalmemory.h"

#if defined(__linux__)
#include <unistd.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

uint64_t physicalMemory()
{
#if defined(__linux__)
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf answers -1 on failure, which must not reach the unsigned product; widening first
    // keeps it from overflowing a 32-bit long.
    if (pages > 0 && pageSize > 0)
        return uint64_t(pages) * uint64_t(pageSize);
#elif defined(_WIN32)
    MEMORYSTATUSEX status;
    status.dwLength = sizeof(status);
    if (GlobalMemoryStatusEx(&status))
        return uint64_t(status.ullTotalPhys);
#endif
    return uint64_t(4) << 30;
}

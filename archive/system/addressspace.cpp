/*
 * Subtracts the address space in use from the soft RLIMIT_AS limit on Linux; a failed query counts
 * as no limit.
 */
#include "system/addressspace.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>
#endif

uint64_t addressSpaceLeft()
{
#ifdef Q_OS_LINUX
    struct rlimit limit;
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return UINT64_MAX;
    std::FILE *statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return UINT64_MAX;
    // The first field of statm is the total program size, in pages.
    unsigned long long pages = 0;
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    if (!read)
        return UINT64_MAX;
    const uint64_t used = uint64_t(pages) * uint64_t(::sysconf(_SC_PAGESIZE));
    // Usage at or above the limit gives 0 instead of wrapping round.
    return used < uint64_t(limit.rlim_cur) ? uint64_t(limit.rlim_cur) - used : 0;
#else
    return UINT64_MAX;
#endif
}

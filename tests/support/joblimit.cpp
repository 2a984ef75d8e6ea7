/*
 * Caps this process's commit charge with a Job Object and then tests the cap with one oversized
 * allocation. Each step that fails returns its reason at once, so an empty string means that the
 * probe was refused.
 */
#include "joblimit.h"

#ifdef Q_OS_WIN
#include <windows.h>
#include <psapi.h>
#endif

QString limitCommittedMemory(qint64 room)
{
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&counters),
                              sizeof counters))
        return QStringLiteral("the memory committed cannot be read: %1").arg(qt_error_string(int(GetLastError())));
    const HANDLE job = CreateJobObjectW(nullptr, nullptr); // held until the process ends
    if (!job)
        return QStringLiteral("no Job Object: %1").arg(qt_error_string(int(GetLastError())));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limit = {};
    limit.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    // The limit counts the process's whole commit charge, so what is already committed is added to
    // room; room alone could be less than the process holds now.
    limit.ProcessMemoryLimit = SIZE_T(counters.PrivateUsage) + SIZE_T(room);
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limit, sizeof limit) ||
        !AssignProcessToJobObject(job, GetCurrentProcess()))
        return QStringLiteral("the Job Object's memory limit cannot be set: %1")
            .arg(qt_error_string(int(GetLastError())));
    // More than the room at once: refused where the limit holds.
    const SIZE_T probe = SIZE_T(room) + (SIZE_T(64) << 20);
    // With a room of 256 MiB the probe asks for 320 MiB. MEM_COMMIT charges the whole size at
    // once, so no page has to be touched.
    if (void *p = VirtualAlloc(nullptr, probe, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {
        VirtualFree(p, 0, MEM_RELEASE);
        return QStringLiteral("the system does not enforce a Job Object's memory limit (%1 MiB committed at "
                              "once where %2 MiB more were allowed)")
            .arg(qulonglong(probe >> 20))
            .arg(qulonglong(room >> 20));
    }
    return QString();
#else
    Q_UNUSED(room);
    return QStringLiteral("Job Objects are Windows'");
#endif
}

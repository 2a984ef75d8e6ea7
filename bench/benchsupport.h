// What the benchmarks share: sizes and rates in MiB, the verdict printed
// beside a target, the process's peak resident memory (Linux:
// /proc/self/status, reset through /proc/self/clear_refs) and the sorted
// loose-file list of folders that the writer takes.
#pragma once

#include "format/crc32.h"
#include "write/loosefiles.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringList>

inline double mib(double bytes)
{
    return bytes / 1048576.0;
}

inline double mibPerSecond(double bytes, qint64 ns)
{
    return ns > 0 ? mib(bytes) / (double(ns) / 1e9) : 0.0;
}

inline const char *verdict(bool met)
{
    return met ? "met" : "NOT met";
}

// Starts a new peak of resident memory at what is resident now.
inline void resetPeakMemory()
{
#if defined(__linux__)
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
#endif
}

// A memory figure of /proc/self/status in bytes ("VmHWM:", the peak since
// the last reset; "VmRSS:", resident now); 0 where unknown.
inline qint64 memoryStatusBytes(const char *field)
{
#if defined(__linux__)
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong() * 1024;
#else
    Q_UNUSED(field);
#endif
    return 0;
}

inline qint64 peakMemory()
{
    return memoryStatusBytes("VmHWM:");
}

// The files below folders in archive order, each named from the folder
// that holds the first (the top folders of a tree give names such as
// "meshes/..."). scanned, when given, says whether every scan succeeded.
inline LooseFileList looseListOf(const QStringList &folders, bool *scanned = nullptr)
{
    const Crc32Table table;
    LooseFileList list;
    LooseFileRoot root;
    bool all = true;
    for (const QString &folder : folders)
        all = scanLooseFolder(list, folder, false, root, table, {}) == LooseCode::Added && all;
    list.sort();
    if (scanned)
        *scanned = all;
    return list;
}

// How many CPUs this process may actually use: the CPUs of its affinity
// mask (taskset, a container's cpuset), capped by the CPU time its control
// group grants (a container's --cpus, a systemd CPUQuota=). The machine's
// core count is the wrong figure on a shared or pinned machine: sixteen
// workers on two granted CPUs only take turns.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// The CPUs of the process's affinity mask (sched_getaffinity on Linux,
// GetProcessAffinityMask on Windows, QThread::idealThreadCount elsewhere),
// capped by cgroupCpuLimit(); at least 1.
int usableCpuCount();

// The CPUs the process's control groups grant it (the smallest quota of its
// own group and the groups above it, rounded up), or 0 when no quota
// applies or none can be read.
int cgroupCpuLimit();

// The CPUs a cgroup v2 cpu.max file grants ("$QUOTA $PERIOD", quota "max"
// for no limit): quota / period rounded up, at least 1; 0 for no limit and
// for contents that are not of that form.
int cpusFromCpuMax(const QByteArray &contents);

// The same for cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us (a quota
// of -1 is no limit).
int cpusFromCfsQuota(const QByteArray &quota, const QByteArray &period);

// A folder holding a control group's CPU quota files.
struct CgroupCpuFolder {
    QString path;
    bool v2 = false; // cpu.max; otherwise cpu.cfs_quota_us and cpu.cfs_period_us
};

// The folders of the process's CPU quota, its own group first and then each
// group above it up to the root of the mount, from the contents of
// /proc/self/cgroup and /proc/self/mountinfo. Both hierarchies may be there
// at once (a hybrid layout); a cgroup path outside the mounted root (another
// namespace) gives no folder.
std::vector<CgroupCpuFolder> cgroupCpuFolders(const QByteArray &procSelfCgroup, const QByteArray &mountInfo);

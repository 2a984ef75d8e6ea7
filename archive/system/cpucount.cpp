/*
 * Works out a CPU count from two sources: the affinity count asked of the system, and on Linux the
 * quotas found in the control group files. For the quota, /proc/self/cgroup names the groups,
 * mountinfo tells where their hierarchies are mounted, and the two together give the folders whose
 * quota files are read. The parsing functions take file contents as bytes, so they work without
 * touching the system. Throughout, 0 means no known limit, which is how unreadable or malformed
 * files drop out without an error path.
 */
#include "system/cpucount.h"

#include <QFile>
#include <QList>
#include <QThread>

#include <algorithm>
#include <climits>

#if defined(__linux__)
#include <cerrno>
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace {

// quota / period rounded up, at least 1; 0 unless both are positive.
int quotaCpus(qint64 quota, qint64 period)
{
    if (quota <= 0 || period <= 0)
        return 0;
    // The remainder is tested separately, so that no sum of quota and period can overflow. A quota
    // of 150000 in a period of 100000 gives 1 + 1 = 2 CPUs; 50000 gives 0 + 1 = 1.
    const qint64 cpus = quota / period + (quota % period != 0 ? 1 : 0);
    return int(std::clamp<qint64>(cpus, 1, INT_MAX));
}

QByteArray readSmallFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, which the parsers turn into 0, no limit.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.read(4096);
}

// The fields of mountinfo are escaped: a space is "\040", and so on.
QByteArray unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        // A first digit of 0 to 3 keeps the three octal digits within one byte (at most \377,
        // 255). For "\040" the value is 32, a space, and i skips the three digits; anything that
        // does not parse is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
            bool ok = false;
            const int c = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(c));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return out;
}

struct CgroupMount {
    QByteArray root; // the group the mount shows at its top
    QByteArray point; // where it is mounted
    bool found = false;
};

// The first mount of the v2 hierarchy (v2), or of the v1 hierarchy that has
// the cpu controller.
CgroupMount findMount(const QByteArray &mountInfo, bool v2)
{
    CgroupMount m;
    for (const QByteArray &line : mountInfo.split('\n')) {
        // The separator is searched for because a varying number of optional fields stands before
        // it. Counted from the line's start, field 3 is the root and field 4 the mount point;
        // after the separator come the file system type, the source and the super options, where
        // v1 names its controllers.
        const int dash = line.indexOf(" - ");
        if (dash < 0)
            continue;
        const QList<QByteArray> before = line.left(dash).split(' ');
        const QList<QByteArray> after = line.mid(dash + 3).split(' ');
        if (before.size() < 5 || after.size() < 3)
            continue;
        const bool match =
            v2 ? after[0] == "cgroup2" : after[0] == "cgroup" && after[2].split(',').contains(QByteArray("cpu"));
        if (!match)
            continue;
        // Unescaping comes after the split at spaces, since an escaped space would otherwise cut a
        // path in two.
        m.root = unescapeMountField(before[3]);
        m.point = unescapeMountField(before[4]);
        m.found = true;
        return m;
    }
    return m;
}

// The folder of group under mount, then the folders above it up to the top
// of the mount.
void addFolders(std::vector<CgroupCpuFolder> &out, const CgroupMount &mount, QByteArray group, bool v2)
{
    // A root of "/" becomes empty, so that the prefix test and the cut below work alike for it and
    // for a deeper root such as "/docker/abc".
    QByteArray root = mount.root;
    if (root.endsWith('/'))
        root.chop(1);
    // The character after the prefix must be a slash: with root "/docker/abc", the group
    // "/docker/abc/x" passes and "/docker/abcd" does not.
    if (!group.startsWith(root) || (group.size() > root.size() && group[root.size()] != '/'))
        return; // a group the mount does not show
    QByteArray below = group.mid(root.size());
    while (below.endsWith('/'))
        below.chop(1);
    const QString point = QString::fromLocal8Bit(mount.point);
    for (;;) {
        out.push_back({point + QString::fromLocal8Bit(below), v2});
        if (below.isEmpty())
            return;
        // Cuts the last component: "/a/b" yields the folders for "/a/b", "/a" and then "", the
        // mount point itself, which ends the loop.
        below.truncate(below.lastIndexOf('/'));
    }
}

} // namespace

int cpusFromCpuMax(const QByteArray &contents)
{
    // simplified() drops the trailing newline, which would otherwise stay in the period field.
    // Empty contents split into a single field and so give 0.
    const QList<QByteArray> fields = contents.simplified().split(' ');
    if (fields.size() != 2 || fields[0] == "max")
        return 0;
    bool quotaOk = false, periodOk = false;
    const qint64 quota = fields[0].toLongLong(&quotaOk);
    const qint64 period = fields[1].toLongLong(&periodOk);
    return quotaOk && periodOk ? quotaCpus(quota, period) : 0;
}

int cpusFromCfsQuota(const QByteArray &quota, const QByteArray &period)
{
    bool quotaOk = false, periodOk = false;
    const qint64 q = quota.trimmed().toLongLong(&quotaOk);
    const qint64 p = period.trimmed().toLongLong(&periodOk);
    return quotaOk && periodOk ? quotaCpus(q, p) : 0; // -1: no limit
}

std::vector<CgroupCpuFolder> cgroupCpuFolders(const QByteArray &procSelfCgroup, const QByteArray &mountInfo)
{
    std::vector<CgroupCpuFolder> out;
    for (const QByteArray &line : procSelfCgroup.split('\n')) {
        // hierarchy-id:controllers:path; the v2 hierarchy is "0::path".
        const int first = line.indexOf(':');
        // Only the first two colons separate fields; a colon further on belongs to the group's
        // path.
        const int second = first < 0 ? -1 : line.indexOf(':', first + 1);
        if (second < 0)
            continue;
        const QByteArray id = line.left(first);
        const QByteArray controllers = line.mid(first + 1, second - first - 1);
        const QByteArray group = line.mid(second + 1);
        if (!group.startsWith('/'))
            continue;
        // Both marks are needed for v2: the id 0 and an empty controller list. Of the v1 lines,
        // only the one whose list has cpu as a whole entry counts, so "cpuset" alone does not
        // match.
        const bool v2 = id == "0" && controllers.isEmpty();
        if (!v2 && !controllers.split(',').contains(QByteArray("cpu")))
            continue;
        const CgroupMount mount = findMount(mountInfo, v2);
        if (mount.found)
            addFolders(out, mount, group, v2);
    }
    return out;
}

int cgroupCpuLimit()
{
#if defined(__linux__)
    const std::vector<CgroupCpuFolder> folders =
        cgroupCpuFolders(readSmallFile(QStringLiteral("/proc/self/cgroup")), [] {
            QFile f(QStringLiteral("/proc/self/mountinfo"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }());
    // A quota on a group binds the groups below it as well, so the smallest one found wins: 4 on
    // the own group and 2 on its parent give 2. Folders without a quota give 0 and must not enter
    // the minimum.
    int limit = 0;
    for (const CgroupCpuFolder &folder : folders) {
        const int cpus = folder.v2
                             ? cpusFromCpuMax(readSmallFile(folder.path + QStringLiteral("/cpu.max")))
                             : cpusFromCfsQuota(readSmallFile(folder.path + QStringLiteral("/cpu.cfs_quota_us")),
                                                readSmallFile(folder.path + QStringLiteral("/cpu.cfs_period_us")));
        if (cpus > 0)
            limit = limit > 0 ? std::min(limit, cpus) : cpus;
    }
    return limit;
#else
    return 0;
#endif
}

namespace {

int affinityCpuCount()
{
#if defined(__linux__)
    // The set must be as large as the kernel's; grow it until it is.
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t *set = CPU_ALLOC(size_t(cpus));
        if (!set)
            break;
        const size_t size = CPU_ALLOC_SIZE(size_t(cpus));
        const int status = sched_getaffinity(0, size, set);
        // errno is saved at once, before CPU_FREE can change it. EINVAL is what a set too small
        // for the kernel's mask gives, so only that leads to a retry at double the size.
        const int error = errno;
        const int count = status == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (status == 0)
            return count;
        if (error != EINVAL)
            break;
    }
    return QThread::idealThreadCount();
#elif defined(_WIN32)
    DWORD_PTR process = 0, machine = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &machine) && process != 0) {
        int count = 0;
        // Each round clears the lowest set bit, so the rounds count the CPUs: a mask of 1011 in
        // binary takes three.
        for (; process != 0; process &= process - 1)
            ++count;
        return count;
    }
    return QThread::idealThreadCount();
#else
    return QThread::idealThreadCount();
#endif
}

} // namespace

int usableCpuCount()
{
    // The quota can only lower the count: 8 CPUs with a limit of 2 give 2, with a limit of 16 they
    // stay 8.
    int cpus = std::max(1, affinityCpuCount());
    const int limit = cgroupCpuLimit();
    if (limit > 0)
        cpus = std::min(cpus, limit);
    return cpus;
}

// The CPUs the process may use: a narrowed affinity mask narrows the count
// and the pool's default size; control-group quotas are read from the
// right folders and rounded up.
#include "childprocess.h"

#include "system/cpucount.h"
#include "system/workpool.h"

#include <QtTest>

#include <cstring>

#if defined(__linux__)
#include <sched.h>
#endif

// Checks CPU counting at two levels. The table-driven tests feed literal file contents to the
// quota and folder parsers, so their results don't depend on the machine's own control groups. The
// affinity test instead works on the real process: it reads the current mask, has a child narrow
// it, and compares the numbers sent back with an expectation that also takes in the real
// control-group limit. Each data function fills the rows for the test of the same name, and the
// column names must match those fetched there.
class TestCpuCount : public QObject {
    Q_OBJECT
private slots:
    void quotaFiles_data();
    void quotaFiles();
    void quotaFolders_data();
    void quotaFolders();
    void narrowedAffinityNarrowsTheCount();
};

void TestCpuCount::quotaFiles_data()
{
    QTest::addColumn<bool>("v2");
    QTest::addColumn<QByteArray>("first"); // cpu.max, or cpu.cfs_quota_us
    QTest::addColumn<QByteArray>("period"); // cpu.cfs_period_us
    QTest::addColumn<int>("cpus");
    // An expected 0 stands for "no limit to apply", and the unusable contents further down give
    // the same result, so a malformed file never yields a CPU count.
    QTest::addRow("v2 no limit") << true << QByteArray("max 100000\n") << QByteArray() << 0;
    QTest::addRow("v2 two CPUs") << true << QByteArray("200000 100000\n") << QByteArray() << 2;
    // Quota divided by period, rounded up: 150000 / 100000 = 1.5 gives 2, and 10000 / 100000 = 0.1
    // in the next row gives 1, so a real quota never comes out as 0.
    QTest::addRow("v2 one and a half rounds up") << true << QByteArray("150000 100000") << QByteArray() << 2;
    QTest::addRow("v2 a tenth is one") << true << QByteArray("10000 100000") << QByteArray() << 1;
    QTest::addRow("v2 empty") << true << QByteArray() << QByteArray() << 0;
    QTest::addRow("v2 one field") << true << QByteArray("200000") << QByteArray() << 0;
    QTest::addRow("v2 three fields") << true << QByteArray("200000 100000 7") << QByteArray() << 0;
    QTest::addRow("v2 words") << true << QByteArray("two hundred") << QByteArray() << 0;
    // A zero period has to be caught before the division.
    QTest::addRow("v2 zero period") << true << QByteArray("200000 0") << QByteArray() << 0;
    QTest::addRow("v2 negative quota") << true << QByteArray("-200000 100000") << QByteArray() << 0;
    // In v1 a quota of -1 means unlimited, where v2 writes the word "max".
    QTest::addRow("v1 no limit") << false << QByteArray("-1\n") << QByteArray("100000\n") << 0;
    QTest::addRow("v1 four CPUs") << false << QByteArray("400000\n") << QByteArray("100000\n") << 4;
    QTest::addRow("v1 rounds up") << false << QByteArray("250000") << QByteArray("100000") << 3;
    QTest::addRow("v1 malformed quota") << false << QByteArray("lots") << QByteArray("100000") << 0;
    QTest::addRow("v1 missing period") << false << QByteArray("200000") << QByteArray() << 0;
}

void TestCpuCount::quotaFiles()
{
    QFETCH(bool, v2);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, period);
    QFETCH(int, cpus);
    QCOMPARE(v2 ? cpusFromCpuMax(first) : cpusFromCfsQuota(first, period), cpus);
}

void TestCpuCount::quotaFolders_data()
{
    QTest::addColumn<QByteArray>("cgroup"); // /proc/self/cgroup
    QTest::addColumn<QByteArray>("mountInfo"); // /proc/self/mountinfo
    QTest::addColumn<QStringList>("folders"); // "v1 " or "v2 " and the folder, own group first

    // The proc line must be passed over. The optional "shared:" field before the lone "-" is
    // missing from other rows, so the file system type has to be found from the "-", not by a
    // fixed column.
    const QByteArray v2Only = "22 1 0:21 / /proc rw,relatime shared:12 - proc proc rw\n"
                              "30 25 0:26 / /sys/fs/cgroup rw,nosuid,nodev shared:9 - cgroup2 cgroup2 rw,nsdelegate\n";
    // Each parent up to the mount point is listed too, since a limit on an outer group also binds
    // the groups inside it.
    QTest::addRow("v2, nested group") << QByteArray("0::/user.slice/app.scope\n") << v2Only
                                      << QStringList{"v2 /sys/fs/cgroup/user.slice/app.scope",
                                                     "v2 /sys/fs/cgroup/user.slice", "v2 /sys/fs/cgroup"};
    QTest::addRow("v2, root group") << QByteArray("0::/\n") << v2Only << QStringList{"v2 /sys/fs/cgroup"};

    // Both hierarchies at once; the v1 cpu controller mounted with cpuacct,
    // showing a container's group at its top.
    const QByteArray hybrid =
        "33 32 0:30 /docker/abc /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
        "35 32 0:32 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n"
        "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
    // The mount shows /docker/abc at its top, so that prefix is taken off the group:
    // /docker/abc/worker becomes /worker below the mount point. The cpuset and systemd lines add
    // no folder, and the v1 folders come before the v2 ones.
    QTest::addRow("hybrid")
        << QByteArray("9:name=systemd:/\n4:cpuset:/docker/abc\n2:cpu,cpuacct:/docker/abc/worker\n0::/svc\n") << hybrid
        << QStringList{"v1 /sys/fs/cgroup/cpu,cpuacct/worker", "v1 /sys/fs/cgroup/cpu,cpuacct",
                       "v2 /sys/fs/cgroup/unified/svc", "v2 /sys/fs/cgroup/unified"};
    // /docker/abcdef begins with the text /docker/abc but is not inside that group, so the prefix
    // must be compared by whole path components.
    QTest::addRow("group outside the mounted root")
        << QByteArray("2:cpu,cpuacct:/docker/abcdef\n") << hybrid << QStringList{};
    // mountinfo writes a space as the octal escape \040, which must be decoded before the path can
    // be opened.
    QTest::addRow("escaped mount point") << QByteArray("0::/a\n")
                                         << QByteArray("30 25 0:26 / /mnt/cg\\040root rw - cgroup2 none rw\n")
                                         << QStringList{"v2 /mnt/cg root/a", "v2 /mnt/cg root"};
    // Keeps just the first line, the proc mount.
    QTest::addRow("no cgroup mounted") << QByteArray("0::/a\n") << QByteArray(v2Only).left(v2Only.indexOf('\n') + 1)
                                       << QStringList{};
    QTest::addRow("malformed lines") << QByteArray("garbage\n0:/a\n::\n") << v2Only << QStringList{};
}

void TestCpuCount::quotaFolders()
{
    QFETCH(QByteArray, cgroup);
    QFETCH(QByteArray, mountInfo);
    QFETCH(QStringList, folders);
    QStringList got;
    for (const CgroupCpuFolder &f : cgroupCpuFolders(cgroup, mountInfo))
        got << (f.v2 ? QStringLiteral("v2 ") : QStringLiteral("v1 ")) + f.path;
    QCOMPARE(got, folders);
}

// A forked child narrows its own affinity mask and reports what it counts
// and how many workers a default pool would get.
void TestCpuCount::narrowedAffinityNarrowsTheCount()
{
#if defined(__linux__)
    cpu_set_t mine;
    CPU_ZERO(&mine);
    // Process id 0 means the calling thread.
    QCOMPARE(sched_getaffinity(0, sizeof mine, &mine), 0);
    std::vector<int> allowed;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &mine))
            allowed.push_back(c);
    QVERIFY(!allowed.empty());
    // Two CPUs where there are three or more (a count that is neither one nor
    // the machine's), else one.
    const int keep = allowed.size() >= 3 ? 2 : 1;
    // The child stays in the same control group, so a quota there can lower the count further:
    // keep 2 with a limit of 1 expects 1, while a limit of 0 leaves 2.
    const int limit = cgroupCpuLimit();
    const int expected = limit > 0 ? std::min(keep, limit) : keep;

    // The mask is changed in the child so that this process keeps its own. The results come back
    // as raw bytes, and the checks are made here in the parent.
    const ChildRun run = runInChild([&](int &) {
        cpu_set_t narrow;
        CPU_ZERO(&narrow);
        for (int i = 0; i < keep; ++i)
            CPU_SET(allowed[size_t(allowed.size() - 1 - size_t(i))], &narrow); // the last ones: not just CPU 0
        // -1 survives if the mask can't be set, which the parent tells apart from a wrong count.
        int counts[3] = {-1, -1, -1};
        if (sched_setaffinity(0, sizeof narrow, &narrow) == 0) {
            counts[0] = usableCpuCount();
            counts[1] = OrderedPool::workersFor(0);
            counts[2] = OrderedPool::workersFor(5); // an explicit count is kept
        }
        return QByteArray(reinterpret_cast<const char *>(counts), int(sizeof counts));
    });
    int counts[3] = {0, 0, 0};
    QCOMPARE(run.status, 0);
    // Must pass before the copy below, which reads exactly this many bytes.
    QCOMPARE(run.output.size(), int(sizeof counts));
    std::memcpy(counts, run.output.constData(), sizeof counts);
    QVERIFY2(counts[0] != -1, "the child could not narrow its affinity");
    QCOMPARE(counts[0], expected);
    QCOMPARE(counts[1], expected > 1 ? expected : 0); // one CPU: everything on the caller
    QCOMPARE(counts[2], 5);
#else
    QSKIP("narrows the affinity mask with sched_setaffinity");
#endif
}

QTEST_GUILESS_MAIN(TestCpuCount)
#include "test_cpucount.moc"

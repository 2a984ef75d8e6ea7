// The ordered work pool: jobs come back in the order they were handed out,
// whatever order they finish in; a wait never outlasts its time-out; queued
// jobs can be dropped; without workers everything runs on the caller.
#include "peakmemory.h"

#include "system/workpool.h"

#include <QAtomicInt>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

class TestWorkPool : public QObject {
    Q_OBJECT
private slots:
    void resultsComeBackInSubmissionOrder_data();
    void resultsComeBackInSubmissionOrder();
    void waitHonoursItsTimeout();
    void droppedJobsNeverRun();
    void droppingQueuedJobsKeepsTheRunningOnes();
    void threadsThatCannotStartLeaveTheCallerWorking();
    void noWorkersRunsOnTheCaller();
    void budgetLetsOneLargeJobAtATime();
};

void TestWorkPool::resultsComeBackInSubmissionOrder_data()
{
    QTest::addColumn<int>("workers");
    QTest::addRow("caller only") << 0;
    QTest::addRow("two workers") << 2;
    QTest::addRow("eight workers") << 8;
}

void TestWorkPool::resultsComeBackInSubmissionOrder()
{
    QFETCH(int, workers);
    OrderedPool pool(workers);
    constexpr int kJobs = 40;
    std::vector<int> results(kJobs, -1);
    int next = 0; // the job waitOldest() hands back next
    auto takeBack = [&] {
        if (!pool.waitOldest(100))
            return;
        QCOMPARE(results[size_t(next)], next * next); // finished, and the oldest
        ++next;
    };
    for (int i = 0; i < kJobs; ++i) {
        // Early jobs take longest, so with workers they finish out of order.
        pool.submit([&results, i] {
            QThread::usleep(uint64_t(kJobs - i) * 200);
            results[size_t(i)] = i * i;
        });
        QVERIFY(pool.inFlight() <= 5);
        while (pool.inFlight() > 4)
            takeBack();
    }
    while (pool.inFlight() > 0)
        takeBack();
    QCOMPARE(next, kJobs);
}

void TestWorkPool::waitHonoursItsTimeout()
{
    OrderedPool pool(2);
    QAtomicInt release(0);
    pool.submit([&release] {
        while (!release.loadAcquire())
            QThread::msleep(1);
    });
    // The job runs until it is let go: a wait that returns has given up
    // at its time-out.
    QVERIFY(!pool.waitOldest(30));
    QCOMPARE(pool.inFlight(), size_t(1));
    release.storeRelease(1);
    QVERIFY(pool.waitOldest(5000));
    QCOMPARE(pool.inFlight(), size_t(0));
    QVERIFY(!pool.waitOldest(0)); // nothing in flight
}

void TestWorkPool::droppedJobsNeverRun()
{
    OrderedPool pool(2);
    QAtomicInt release(0);
    QAtomicInt started(0);
    QAtomicInt ran(0);
    for (int i = 0; i < 2; ++i) {
        pool.submit([&] {
            started.fetchAndAddOrdered(1);
            while (!release.loadAcquire())
                QThread::msleep(1);
            ran.fetchAndAddOrdered(1);
        });
    }
    for (int i = 0; i < 10; ++i)
        pool.submit([&ran] { ran.fetchAndAddOrdered(100); });
    // The two blockers are running, the rest queued.
    QElapsedTimer wait;
    wait.start();
    while (started.loadAcquire() < 2 && wait.elapsed() < 5000)
        QThread::msleep(1);
    QCOMPARE(started.loadAcquire(), 2);
    QCOMPARE(pool.queued(), size_t(10));
    // The blockers are let go only once the drop has forgotten the queued
    // jobs and waits for them (no worker takes a queued one meanwhile: both
    // are held by their blocker).
    std::unique_ptr<QThread> releaser(QThread::create([&pool, &release] {
        QElapsedTimer dropping;
        dropping.start();
        while (pool.queued() > 0 && dropping.elapsed() < 30000)
            QThread::msleep(1);
        release.storeRelease(1);
    }));
    releaser->start();
    pool.dropPending();
    releaser->wait();
    QCOMPARE(pool.inFlight(), size_t(0));
    QCOMPARE(ran.loadAcquire(), 2); // the two running jobs only
}

void TestWorkPool::droppingQueuedJobsKeepsTheRunningOnes()
{
    OrderedPool pool(2);
    QAtomicInt release(0);
    QAtomicInt started(0);
    QAtomicInt ran(0);
    for (int i = 0; i < 2; ++i) {
        pool.submit([&] {
            started.fetchAndAddOrdered(1);
            while (!release.loadAcquire())
                QThread::msleep(1);
            ran.fetchAndAddOrdered(1);
        });
    }
    for (int i = 0; i < 10; ++i)
        pool.submit([&ran] { ran.fetchAndAddOrdered(100); });
    QElapsedTimer wait;
    wait.start();
    while (started.loadAcquire() < 2 && wait.elapsed() < 5000)
        QThread::msleep(1);
    QCOMPARE(started.loadAcquire(), 2);
    // Returns at once, with the two running jobs still to be taken back.
    pool.dropQueued();
    QCOMPARE(pool.inFlight(), size_t(2));
    QVERIFY(!pool.waitOldest(10));
    release.storeRelease(1);
    QVERIFY(pool.waitOldest(5000));
    QVERIFY(pool.waitOldest(5000));
    QCOMPARE(pool.inFlight(), size_t(0));
    QCOMPARE(ran.loadAcquire(), 2);
}

void TestWorkPool::threadsThatCannotStartLeaveTheCallerWorking()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("an address-space limit cannot be combined with a sanitizer");
#elif defined(__linux__)
    const qint64 inUse = addressSpaceInUse();
    if (inUse == 0)
        QSKIP("no /proc/self/statm");
    // In a child: with the address space nearly full only the few thread
    // stacks the C library keeps from earlier threads can be had, not 64;
    // the pool must still run every job with the threads it has (or on the
    // caller).
    const pid_t pid = fork();
    QVERIFY(pid >= 0);
    if (pid == 0) {
        struct rlimit limited;
        getrlimit(RLIMIT_AS, &limited);
        limited.rlim_cur = rlim_t(inUse + (qint64(2) << 20));
        if (setrlimit(RLIMIT_AS, &limited) != 0)
            _exit(98);
        std::atomic<int> ran{0};
        {
            OrderedPool pool(64);
            if (pool.workers() >= 64)
                _exit(97);
            for (int i = 0; i < 3; ++i)
                pool.submit([&ran] { ++ran; });
            for (int tries = 0; pool.inFlight() > 0 && tries < 100; ++tries)
                pool.waitOldest(100);
        }
        _exit(ran == 3 ? 0 : 96);
    }
    int status = 0;
    QCOMPARE(waitpid(pid, &status, 0), pid);
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == 98)
        QSKIP("the address space cannot be limited here");
    QCOMPARE(WEXITSTATUS(status), 0);
#else
    QSKIP("needs fork and an address-space limit");
#endif
}

void TestWorkPool::noWorkersRunsOnTheCaller()
{
    OrderedPool pool(OrderedPool::workersFor(1));
    QCOMPARE(pool.workers(), 0);
    QThread *ranOn = nullptr;
    pool.submit([&ranOn] { ranOn = QThread::currentThread(); });
    QCOMPARE(ranOn, QThread::currentThread()); // already run inside submit()
    QVERIFY(pool.waitOldest(0));
    QVERIFY(OrderedPool::workersFor(0) >= 0);
    QCOMPARE(OrderedPool::workersFor(3), 3);
}

void TestWorkPool::budgetLetsOneLargeJobAtATime()
{
    MemoryBudget budget(100);
    OrderedPool pool(4);
    QAtomicInt holding(0);
    QAtomicInt most(0);
    for (int i = 0; i < 8; ++i) {
        pool.submit([&] {
            const uint64_t taken = budget.take(1000); // more than the whole budget: cut to it
            const int now = holding.fetchAndAddOrdered(1) + 1;
            int seen = most.loadAcquire();
            while (now > seen && !most.testAndSetOrdered(seen, now))
                seen = most.loadAcquire();
            QThread::msleep(2);
            holding.fetchAndAddOrdered(-1);
            budget.give(taken);
        });
    }
    while (pool.inFlight() > 0)
        pool.waitOldest(100);
    QCOMPARE(most.loadAcquire(), 1);
}

QTEST_GUILESS_MAIN(TestWorkPool)
#include "test_workpool.moc"

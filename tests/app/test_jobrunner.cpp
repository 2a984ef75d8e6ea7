// runJob: the work runs off the GUI thread, sees a Cancel pressed at a value
// by its next step and a Cancel pressed between values too, leaves the
// dialog (or the bar it was given) on its last range and value.
#include "jobrunner.h"

#include <QApplication>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <functional>
#include <thread>

class JobRunnerTest : public QObject {
    Q_OBJECT

private slots:
    // A Cancel pressed in the dialog while the work is held at 2 is seen by
    // the work's next look, not a step later; once the job has ended the
    // dialog shows its last range and value, though values in between may
    // have been skipped.
    void cancelAtAValueSeenAtOnce()
    {
        QProgressDialog dialog(QStringLiteral("Job"), QStringLiteral("Cancel"), 0, 0);
        QProgressBar *bar = dialog.findChild<QProgressBar *>();
        QVERIFY(bar);
        const std::thread::id gui = std::this_thread::get_id();
        std::atomic<bool> gateOnGuiThread{false};
        setJobValueGate([&](QProgressDialog *d, const QString &label, int v, const std::function<bool()> &canceled) {
            if (std::this_thread::get_id() == gui)
                gateOnGuiThread.store(true);
            if (d != &dialog || label != QStringLiteral("Job") || v != 2)
                return;
            QMetaObject::invokeMethod(&dialog, [&dialog] { dialog.cancel(); }, Qt::BlockingQueuedConnection);
            while (!canceled())
                std::this_thread::yield();
        });
        bool offGuiThread = false;
        int cancelSeenAfter = -1;
        const int result = runJob(&dialog, [&](const ProgressHooks &hooks) {
            offGuiThread = std::this_thread::get_id() != gui;
            hooks.range(0, 5);
            for (int v = 1; v <= 5; ++v) {
                hooks.value(v);
                if (hooks.wasCanceled()) {
                    cancelSeenAfter = v;
                    return -1;
                }
            }
            return 1;
        });
        setJobValueGate(nullptr);
        QVERIFY(offGuiThread);
        QVERIFY(!gateOnGuiThread.load());
        QCOMPARE(result, -1);
        QCOMPARE(cancelSeenAfter, 2);
        QCOMPARE(bar->maximum(), 5);
        QCOMPARE(bar->value(), 2);
    }

    // Without a gate the work runs through its values without waiting for
    // the GUI thread; the dialog ends on the last range and value.
    void lastRangeAndValueShown()
    {
        QProgressDialog dialog(QStringLiteral("Job"), QStringLiteral("Cancel"), 0, 0);
        dialog.setAutoReset(false);
        dialog.setAutoClose(false);
        const int result = runJob(&dialog, [](const ProgressHooks &hooks) {
            hooks.range(0, 100000);
            for (int v = 1; v <= 100000; ++v)
                hooks.value(v);
            hooks.range(-3, 40);
            hooks.value(17);
            return hooks.wasCanceled() ? 0 : 3;
        });
        QCOMPARE(result, 3);
        QCOMPARE(dialog.minimum(), -3);
        QCOMPARE(dialog.maximum(), 40);
        QCOMPARE(dialog.value(), 17);
    }

    // With a bar of its own (an archive's read in the status bar) the range
    // and value go to the bar and the dialog keeps its own; the dialog's
    // Cancel still reaches the work.
    void rangeAndValueOnABar()
    {
        QProgressDialog dialog(QStringLiteral("Job"), QStringLiteral("Cancel"), 0, 0);
        dialog.setAutoReset(false);
        dialog.setAutoClose(false);
        QProgressBar bar;
        const int dialogValue = dialog.value();
        QTimer poke;
        poke.setInterval(0);
        std::atomic<bool> atEnd{false};
        connect(&poke, &QTimer::timeout, &dialog, [&] {
            if (atEnd.load() && !dialog.wasCanceled())
                dialog.cancel();
        });
        poke.start();
        const int result = runJob(
            &dialog,
            [&](const ProgressHooks &hooks) {
                hooks.range(0, 50);
                hooks.value(30);
                atEnd.store(true);
                while (!hooks.wasCanceled())
                    std::this_thread::yield();
                return 4;
            },
            &bar);
        QCOMPARE(result, 4);
        QCOMPARE(bar.maximum(), 50);
        QCOMPARE(bar.value(), 30);
        QCOMPARE(dialog.maximum(), 0);
        QCOMPARE(dialog.value(), dialogValue);
    }

    // Work that reports bytes moves the dialog by them, in thousandths of
    // a total larger than an int holds, while the GUI thread watches; its
    // entry values and end marker no longer move the bar.
    void bytesMoveTheDialog()
    {
        QProgressDialog dialog(QStringLiteral("Job"), QStringLiteral("Cancel"), 0, 0);
        dialog.setAutoReset(false);
        dialog.setAutoClose(false);
        const uint64_t total = uint64_t(6) << 30;
        std::atomic<int> shownHalf{0};
        runJob(&dialog, [&](const ProgressHooks &hooks) {
            hooks.range(0, 3);
            hooks.value(1);
            hooks.bytes(total / 2, total);
            // Held until the GUI thread has set the dialog to it.
            QMetaObject::invokeMethod(
                &dialog,
                [&] {
                    QTRY_COMPARE(dialog.value(), 500);
                    shownHalf = dialog.maximum();
                },
                Qt::BlockingQueuedConnection);
            hooks.value(2);
            hooks.bytes(total, total);
            hooks.range(0, 100);
            hooks.value(100);
            return 1;
        });
        QCOMPARE(shownHalf.load(), kBytesProgressMaximum);
        QCOMPARE(dialog.minimum(), 0);
        QCOMPARE(dialog.maximum(), kBytesProgressMaximum);
        QCOMPARE(dialog.value(), kBytesProgressMaximum);
    }

    // Cancel pressed while the work sets no value (a long entry, or the
    // Exit keys, which cancel the dialog without a signal) reaches it too.
    void cancelBetweenValuesSeen()
    {
        QProgressDialog dialog(QStringLiteral("Job"), QStringLiteral("Cancel"), 0, 0);
        std::atomic<bool> started{false};
        QTimer poke;
        poke.setInterval(0);
        connect(&poke, &QTimer::timeout, &dialog, [&] {
            if (started.load() && !dialog.wasCanceled())
                dialog.cancel();
        });
        poke.start();
        const int result = runJob(&dialog, [&](const ProgressHooks &hooks) {
            started.store(true);
            while (!hooks.wasCanceled())
                std::this_thread::yield();
            return 7;
        });
        QCOMPARE(result, 7);
    }
};

QTEST_MAIN(JobRunnerTest)
#include "test_jobrunner.moc"

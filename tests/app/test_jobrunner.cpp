// runJob: the work runs off the GUI thread, sees a Cancel pressed at a value
// before its next step and a Cancel pressed between values too, and hands
// its boxes back in order instead of showing them.
#include "jobrunner.h"

#include <QApplication>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>
#include <QtTest>

#include <thread>

class JobRunnerTest : public QObject {
    Q_OBJECT

private slots:
    // The range and each value are on the dialog before the work goes on:
    // a Cancel pressed when the bar shows 2 is seen by the work's next
    // look, not a step later.
    void cancelAtAValueSeenAtOnce()
    {
        QProgressDialog dialog(QStringLiteral("Job"), QStringLiteral("Cancel"), 0, 0);
        QProgressBar *bar = dialog.findChild<QProgressBar *>();
        QVERIFY(bar);
        QList<int> shown;
        connect(bar, &QProgressBar::valueChanged, &dialog, [&](int v) {
            shown.append(v);
            if (v == 2)
                dialog.cancel();
        });
        const std::thread::id gui = std::this_thread::get_id();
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
        QVERIFY(offGuiThread);
        QCOMPARE(result, -1);
        QCOMPARE(cancelSeenAfter, 2);
        QCOMPARE(shown.mid(shown.indexOf(1)), (QList<int>{1, 2}));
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

    // The work's boxes come back in order; none is shown while it runs.
    void boxesHandedBack()
    {
        QProgressDialog dialog(QStringLiteral("Job"), QStringLiteral("Cancel"), 0, 0);
        std::vector<ResultBox> boxes;
        runJob(
            &dialog,
            [](const ProgressHooks &hooks) {
                hooks.box({BoxIcon::Warning, QStringLiteral("first"), QString()});
                hooks.box({BoxIcon::Information, QStringLiteral("second"), QStringLiteral("more")});
                return 1;
            },
            &boxes);
        QCOMPARE(boxes.size(), size_t(2));
        QCOMPARE(boxes[0].text, QStringLiteral("first"));
        QCOMPARE(boxes[0].icon, BoxIcon::Warning);
        QCOMPARE(boxes[1].text, QStringLiteral("second"));
        QCOMPARE(boxes[1].informativeText, QStringLiteral("more"));
    }
};

QTEST_MAIN(JobRunnerTest)
#include "test_jobrunner.moc"

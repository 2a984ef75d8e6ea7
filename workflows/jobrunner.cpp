#include "jobrunner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// How often the GUI thread looks at the dialog's Cancel while the job runs.
constexpr int kCancelWatchMs = 25;

} // namespace

int runJob(QProgressDialog *dialog, const std::function<int(const ProgressHooks &)> &work,
           std::vector<ResultBox> *boxes)
{
    const QPointer<QProgressDialog> guarded(dialog);
    // The job's calls to the dialog run on the GUI thread, in this object's
    // slots; it outlives the worker.
    QObject relay;
    // The dialog's Cancel, read on the GUI thread after each range and value
    // and while the job is between them; QProgressDialog::cancel(), which
    // the Exit keys and tests call, emits no signal.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    const auto seeCancel = [guarded, cancelled] {
        if (guarded && guarded->wasCanceled())
            cancelled->store(true);
    };
    seeCancel();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &relay, seeCancel);
    watch.start(kCancelWatchMs);

    ProgressHooks hooks;
    hooks.setRange = [&relay, guarded, seeCancel](int lo, int hi) {
        QMetaObject::invokeMethod(
            &relay,
            [guarded, lo, hi, seeCancel] {
                if (guarded)
                    guarded->setRange(lo, hi);
                seeCancel();
            },
            Qt::BlockingQueuedConnection);
    };
    hooks.setValue = [&relay, guarded, seeCancel](int v) {
        QMetaObject::invokeMethod(
            &relay,
            [guarded, v, seeCancel] {
                if (guarded)
                    guarded->setValue(v);
                seeCancel();
            },
            Qt::BlockingQueuedConnection);
    };
    hooks.canceled = [cancelled] { return cancelled->load(); };
    // Only the worker adds to boxes; the GUI thread reads them after the
    // join.
    if (boxes)
        hooks.showBox = [boxes](const ResultBox &box) { boxes->push_back(box); };

    std::atomic<bool> finished{false};
    int result = 0;
    std::thread worker([&] {
        result = work(hooks);
        finished.store(true);
        // Wakes the GUI thread's wait below.
        QMetaObject::invokeMethod(&relay, [] {}, Qt::QueuedConnection);
    });
    while (!finished.load()) {
        const bool modalUp = guarded && guarded->isVisible();
        QCoreApplication::processEvents((modalUp ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents) |
                                        QEventLoop::WaitForMoreEvents);
    }
    worker.join();
    return result;
}

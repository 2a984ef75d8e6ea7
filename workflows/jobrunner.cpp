#include "jobrunner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

namespace {

// How often the GUI thread sets the dialog to the job's latest range and
// value and looks at its Cancel while the job runs.
constexpr int kWatchMs = 16;

JobValueGate &valueGate()
{
    static JobValueGate gate;
    return gate;
}

// What the worker and the GUI thread share while a job runs. The worker
// only stores into the atomics; the GUI thread reads them. It lives on
// runJob's stack and outlives the worker.
struct JobState {
    // Minimum in the high half, maximum in the low half, so a range is
    // never read half old, half new.
    std::atomic<uint64_t> range{0};
    std::atomic<bool> rangeSet{false};
    std::atomic<int> value{0};
    std::atomic<bool> valueSet{false};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    // Work that counts bytes drives the dialog by them instead, in
    // thousandths of its total.
    std::atomic<int> bytesValue{0};
    std::atomic<bool> bytesSet{false};
};

uint64_t packRange(int lo, int hi)
{
    return (uint64_t(uint32_t(lo)) << 32) | uint32_t(hi);
}

// Sets the dialog (or the bar) to what the worker left last (GUI thread
// only).
template <typename View>
void applyState(const JobState &state, View *view)
{
    if (state.bytesSet.load()) {
        if (view->minimum() != 0 || view->maximum() != kBytesProgressMaximum)
            view->setRange(0, kBytesProgressMaximum);
        // The bytes may all be done (read ahead, or the file still to be
        // placed) while the work goes on: the full bar, which resets the
        // dialog and with it a Cancel, waits for the job's end.
        int v = state.bytesValue.load();
        if (!state.finished.load())
            v = std::min(v, kBytesProgressMaximum - 1);
        if (view->value() != v)
            view->setValue(v);
        return;
    }
    if (state.rangeSet.load()) {
        const uint64_t r = state.range.load();
        const int lo = int(uint32_t(r >> 32));
        const int hi = int(uint32_t(r));
        if (view->minimum() != lo || view->maximum() != hi)
            view->setRange(lo, hi);
    }
    if (state.valueSet.load()) {
        const int v = state.value.load();
        if (view->value() != v)
            view->setValue(v);
    }
}

// The hooks the work reports through: stores into state, with the test
// gate at each value.
ProgressHooks hooksInto(JobState &state, QProgressDialog *dialog)
{
    const JobValueGate gate = valueGate();
    const QString label = dialog ? dialog->labelText() : QString();
    ProgressHooks hooks;
    hooks.setRange = [&state](int lo, int hi) {
        state.range.store(packRange(lo, hi));
        state.rangeSet.store(true);
    };
    hooks.canceled = [&state] { return state.cancelled.load(); };
    hooks.setValue = [&state, gate, dialog, label, canceled = hooks.canceled](int v) {
        if (gate)
            gate(dialog, label, v, canceled);
        state.value.store(v);
        state.valueSet.store(true);
    };
    hooks.setBytes = [&state](uint64_t done, uint64_t total) {
        state.bytesValue.store(bytesProgressValue(done, total));
        state.bytesSet.store(true);
    };
    return hooks;
}

} // namespace

void setJobValueGate(JobValueGate gate)
{
    valueGate() = std::move(gate);
}

int runJob(QProgressDialog *dialog, const std::function<int(const ProgressHooks &)> &work, QProgressBar *bar)
{
    const QPointer<QProgressDialog> guarded(dialog);
    const QPointer<QProgressBar> shownOn(bar);
    JobState state;
    // Receives the wake-up the worker posts as it ends; destroyed after
    // the join and before state.
    QObject relay;
    // QProgressDialog::cancel(), which the Exit keys and tests call, emits
    // no signal: the GUI thread reads wasCanceled() instead.
    const auto seeCancel = [guarded, &state] {
        if (guarded && guarded->wasCanceled())
            state.cancelled.store(true);
    };
    const bool toBar = bar != nullptr;
    const auto applyLatest = [guarded, shownOn, toBar, &state, seeCancel] {
        seeCancel(); // before a value that may reset the dialog
        if (toBar && shownOn)
            applyState(state, shownOn.data());
        else if (!toBar && guarded)
            applyState(state, guarded.data());
        seeCancel();
    };
    seeCancel();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &relay, applyLatest);
    watch.start(kWatchMs);

    const ProgressHooks hooks = hooksInto(state, dialog);
    int result = 0;
    std::thread worker([&] {
        result = work(hooks);
        state.finished.store(true);
        // Wakes the GUI thread's wait below.
        QMetaObject::invokeMethod(&relay, [] {}, Qt::QueuedConnection);
    });
    while (!state.finished.load()) {
        const bool modalUp = guarded && guarded->isVisible();
        QCoreApplication::processEvents((modalUp ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents) |
                                        QEventLoop::WaitForMoreEvents);
    }
    worker.join();
    // The last range and value, which the timer may not have seen.
    applyLatest();
    return result;
}

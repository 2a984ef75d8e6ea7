// How the engine's long operations talk to whoever runs them.
//
// The engine never touches a widget: it reports progress as plain numbers,
// asks whether Cancel was pressed, and returns its result as a value; the
// words and boxes of results are the caller's (archive/report/). The GUI
// binds these hooks to a QProgressDialog / QProgressBar (archive/widgets/),
// korvo-cli to stderr, and the tests to recorders, so all three drive the
// same code. Every hook is optional; an empty one does nothing (and
// `canceled` answers false).
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

struct ProgressHooks {
    std::function<void(int minimum, int maximum)> setRange;
    // Setting a value lets the application process pending events, as a
    // window-modal QProgressDialog does.
    std::function<void(int value)> setValue;
    std::function<bool()> canceled;
    // Let the application process pending events once.
    std::function<void()> processEvents;
    // The work is over: close the progress dialog (before the caller shows
    // its result box).
    std::function<void()> close;
    // Long work calls this as often as it likes, between items and inside
    // large ones; the window's adapters process pending events whenever
    // enough time has passed since they last did, so the window never
    // stands still for long. Calling it costs next to nothing otherwise.
    std::function<void()> keepResponsive;
    // Bytes done of bytes total, besides the values: decoded bytes for an
    // extraction, source bytes read and compressed for a save. Called on
    // the calling thread whenever it looks at the work (the stages count
    // in atomics); done never goes back and, when the work completes, ends
    // at total. The values stay where Cancel is looked at.
    std::function<void(uint64_t done, uint64_t total)> setBytes;

    void range(int minimum, int maximum) const
    {
        if (setRange)
            setRange(minimum, maximum);
    }
    void value(int v) const
    {
        if (setValue)
            setValue(v);
    }
    bool wasCanceled() const { return canceled && canceled(); }
    void events() const
    {
        if (processEvents)
            processEvents();
    }
    void done() const
    {
        if (close)
            close();
    }
    void stayResponsive() const
    {
        if (keepResponsive)
            keepResponsive();
    }
    void bytes(uint64_t done, uint64_t total) const
    {
        if (setBytes)
            setBytes(done, total);
    }
};

// done of total as a share of onto (onto when done reaches total or total
// is 0), for any sizes: where done * onto would not fit in 64 bits, both
// are taken in coarser units first.
inline uint64_t scaledBytes(uint64_t done, uint64_t total, uint64_t onto)
{
    if (total == 0 || done >= total)
        return onto;
    if (onto == 0)
        return 0;
    while (total > UINT64_MAX / onto) {
        done >>= 1;
        total >>= 1;
    }
    // Short of total stays short of onto, also where the coarser units
    // made the two equal.
    const uint64_t v = done * onto / total;
    return v < onto ? v : onto - 1;
}

// A progress bar's range for bytes, whatever their total: 0 to this, the
// value in thousandths.
constexpr int kBytesProgressMaximum = 1000;
inline int bytesProgressValue(uint64_t done, uint64_t total)
{
    return int(scaledBytes(done, total, kBytesProgressMaximum));
}

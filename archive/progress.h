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
};

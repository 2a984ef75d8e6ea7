// How the engine's long operations talk to whoever runs them.
//
// The engine never touches a widget: it reports progress as plain numbers,
// asks whether Cancel was pressed, and hands its result box over as data.
// The GUI binds these hooks to a QProgressDialog / QProgressBar and a
// QMessageBox (archive/widgets/), korvo-cli to stderr and stdout, and the
// tests to recorders, so all three drive the same code and no test can hang
// on a modal box. Every hook is optional; an empty one does nothing (and
// `canceled` answers false).
#pragma once

#include <QString>
#include <functional>

enum class BoxIcon { Information, Warning };

// A message box as the engine wants it shown, modally; the window's adapter
// (archive/widgets) centres it on the program's window.
struct ResultBox {
    BoxIcon icon = BoxIcon::Information;
    QString text;
    QString informativeText;
};

struct ProgressHooks {
    std::function<void(int minimum, int maximum)> setRange;
    // Setting a value lets the application process pending events, as a
    // window-modal QProgressDialog does.
    std::function<void(int value)> setValue;
    std::function<bool()> canceled;
    // Let the application process pending events once.
    std::function<void()> processEvents;
    // The work is over: close the progress dialog (before the result box).
    std::function<void()> close;
    std::function<void(const ResultBox &)> showBox;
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
    void box(const ResultBox &b) const
    {
        if (showBox)
            showBox(b);
    }
    void stayResponsive() const
    {
        if (keepResponsive)
            keepResponsive();
    }
};

// Measures how long the GUI thread goes without processing events: a 0 ms
// timer notes the time of every pass of event processing, and the longest
// gap between two passes is the longest the window stood still. Used by the
// workflow benchmark and by tests that check that work processes events.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

class EventPauseProbe {
public:
    EventPauseProbe();

    void start();
    void stop();

    // Longest gap between passes (and from the last pass to stop()), in ms.
    qint64 longestPauseMs() const { return m_longest; }
    qint64 passes() const { return m_passes; }
    // Milliseconds since start().
    qint64 elapsedMs() const { return m_clock.elapsed(); }

    // Called on every pass with the time since start().
    std::function<void(qint64 elapsedMs)> onPass;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_passes = 0;
};

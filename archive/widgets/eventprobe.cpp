/*
 * Records the longest gap between timer passes; start() resets the clock and counters that the
 * timer's handler then updates.
 */
#include "eventprobe.h"

#include <QtGlobal>

EventPauseProbe::EventPauseProbe()
{
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        const qint64 now = m_clock.elapsed();
        m_longest = qMax(m_longest, now - m_last);
        m_last = now;
        ++m_passes;
        if (onPass)
            onPass(now);
    });
}

void EventPauseProbe::start()
{
    m_clock.start();
    m_last = 0;
    m_longest = 0;
    m_passes = 0;
    m_timer.start();
}

void EventPauseProbe::stop()
{
    m_timer.stop();
    // No later pass will close the gap still open here.
    m_longest = qMax(m_longest, m_clock.elapsed() - m_last);
}

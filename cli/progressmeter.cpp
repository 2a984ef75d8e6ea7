/*
 * Draws a progress line on standard error from counts of steps and bytes. One clock, started at
 * construction, serves both the redraw limit and the rate, so time spent before the work begins
 * lowers the rate shown. setTotals has to come before update for the line to show the right
 * totals.
 */
#include "progressmeter.h"

#include "numbertext.h"
#include "output.h"

#include "system/standardstreams.h"

namespace {
constexpr qint64 kRedrawMs = 100;
// Rates and the time left wait for this much of the run, so that they
// mean something.
constexpr double kSettleSeconds = 0.5;
} // namespace

QString progressLineText(const QString &noun, uint64_t steps, uint64_t totalSteps, uint64_t bytes, uint64_t totalBytes,
                         double seconds)
{
    QString s = QStringLiteral("%1/%2 %3").arg(groupedText(steps), groupedText(totalSteps), noun);
    s += QStringLiteral("  %1/%2").arg(sizeText(bytes), sizeText(totalBytes));
    // Both tests keep the divisions below away from zero. With 10 of 30 MiB done after 5 seconds,
    // the line adds "2.0 MiB/s" and "10 s left".
    if (seconds >= kSettleSeconds && bytes > 0) {
        const double rate = double(bytes) / seconds;
        s += QStringLiteral("  %1/s").arg(sizeText(uint64_t(rate)));
        // The counts are unsigned, so the difference would wrap round if bytes passed the total.
        if (totalBytes > bytes)
            s += QStringLiteral("  %1 left").arg(durationText(double(totalBytes - bytes) / rate));
    }
    return s;
}

ProgressMeter::ProgressMeter(bool shown, const QString &noun) : m_shown(shown), m_noun(noun)
{
    m_started.start();
}

void ProgressMeter::setTotals(uint64_t steps, uint64_t bytes)
{
    m_totalSteps = steps;
    m_totalBytes = bytes;
}

double ProgressMeter::elapsedSeconds() const
{
    return double(m_started.nsecsElapsed()) / 1e9;
}

void ProgressMeter::update(uint64_t steps, uint64_t bytes, bool force)
{
    if (!m_shown)
        return;
    const qint64 now = m_started.elapsed();
    // A negative m_drawnAt skips the wait, and force draws however recent the last line is.
    if (!force && m_drawnAt >= 0 && now - m_drawnAt < kRedrawMs)
        return;
    m_drawnAt = now;
    QString s = progressLineText(m_noun, steps, m_totalSteps, bytes, m_totalBytes, elapsedSeconds());
    // A line that wraps could not be redrawn in place.
    const int columns = terminalColumns(StandardStream::Error);
    // Keeps one column free: at 80 columns, a line of 80 characters is cut to 79. A width of 1 or
    // less cuts nothing.
    if (columns > 1 && s.size() >= columns)
        s.truncate(columns - 1);
    cliStatusLine(s);
}

void ProgressMeter::clear()
{
    if (m_shown)
        cliStatusLine(QString());
}

void ProgressMeter::finish(const QString &summary)
{
    // A hidden meter leaves out the summary as well.
    if (!m_shown)
        return;
    cliStatusLine(QString());
    cliErrText(summary + QLatin1Char('\n'));
}

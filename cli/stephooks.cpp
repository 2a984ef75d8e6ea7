/*
 * Binds the engine's callbacks to one forward-only step count that advanceTo turns into bytes for
 * the meter; the hooks capture this, so the object must outlive them.
 */
#include "stephooks.h"

#include "system/interruption.h"

#include <numeric>

StepHooks::StepHooks(ProgressMeter &meter, std::vector<uint64_t> stepBytes) :
        m_meter(meter), m_stepBytes(std::move(stepBytes))
{
    m_totalBytes = std::accumulate(m_stepBytes.begin(), m_stepBytes.end(), uint64_t(0));
    m_meter.setTotals(m_stepBytes.size(), m_totalBytes);
}

void StepHooks::advanceTo(size_t step)
{
    // Keeps m_stepBytes[m_done] in range if more steps are reported than were given. A repeated or
    // smaller value skips the loop and only updates the meter.
    if (step > m_stepBytes.size())
        step = m_stepBytes.size();
    while (m_done < step) {
        m_doneBytes += m_stepBytes[m_done];
        if (stepDone)
            stepDone(m_done);
        ++m_done;
    }
    m_meter.update(m_done, m_doneBytes);
}

ProgressHooks StepHooks::hooks()
{
    ProgressHooks h;
    h.setRange = [this](int, int) {
        if (m_counted)
            advanceTo(m_stepBytes.size());
        m_counted = true;
    };
    h.setValue = [this](int v) {
        if (v > 0 && m_counted)
            advanceTo(size_t(v));
    };
    h.keepResponsive = [this] { m_meter.update(m_done, m_doneBytes); };
    h.canceled = [] { return interrupted(); };
    return h;
}

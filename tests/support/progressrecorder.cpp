/*
 * Builds hooks that write into the recorder itself, so it must outlive them and stay at its
 * address.
 */
#include "progressrecorder.h"

void ProgressRecorder::cancelAtValue(int value)
{
    // Equality, not a threshold: with 3, a jump from 2 to 4 never cancels. Replaces any cancelWhen
    // set earlier.
    cancelWhen = [value](int lastValue) { return lastValue == value; };
}

ProgressHooks ProgressRecorder::hooks()
{
    ProgressHooks h;
    h.setRange = [this](int lo, int hi) {
        ranges.append(qMakePair(lo, hi));
        events << QStringLiteral("range %1 %2").arg(lo).arg(hi);
    };
    h.setValue = [this](int v) {
        m_lastValue = v;
        values.append(v);
        events << QStringLiteral("value %1").arg(v);
    };
    h.canceled = [this] { return cancelWhen && cancelWhen(m_lastValue); };
    h.processEvents = [this] { events << QStringLiteral("events"); };
    // Read once here, so recordBytes must be set before hooks() is called.
    if (recordBytes)
        h.setBytes = [this](uint64_t done, uint64_t total) { bytes.append({done, total, m_lastValue}); };
    h.close = [this] {
        ++closes;
        events << QStringLiteral("close");
    };
    return h;
}

// The process's peak resident memory, for tests that bound what an
// operation holds (Linux: /proc/self/status VmHWM, reset through
// /proc/self/clear_refs).
#pragma once

#include <QtGlobal>

// Starts a new peak at the memory resident now; false where that cannot be
// done.
bool resetPeakResident();
// Bytes resident now, and at the peak since the last reset; -1 where unknown.
qint64 residentBytes();
qint64 peakResidentBytes();

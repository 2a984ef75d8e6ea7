// The process's memory, for tests that bound what an operation holds: its
// peak resident memory (Linux: /proc/self/status VmHWM, reset through
// /proc/self/clear_refs) and the address space it has mapped, from which a
// test sets an address-space limit.
#pragma once

#include <QtGlobal>

// Starts a new peak at the memory resident now; false where that cannot be
// done.
bool resetPeakResident();
// Bytes resident now, and at the peak since the last reset; -1 where unknown.
qint64 residentBytes();
qint64 peakResidentBytes();

// The address space mapped now (Linux: /proc/self/statm); 0 where unknown.
qint64 addressSpaceInUse();

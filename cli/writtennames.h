// extract -v: each entry named on standard output as its file is written.
#pragma once

#include "stephooks.h"

#include <cstdint>
#include <vector>

class Ba2Archive;

// Binds steps.stepDone so that a step whose entry added to the archive's
// files written (its extraction report) is named. chosen: the entries of
// the steps, in order; it and archive outlive the run.
void nameEntriesAsWritten(StepHooks &steps, const Ba2Archive &archive, const std::vector<uint32_t> &chosen);

// The "Pack for Game" result box of packing a mod folder.
#pragma once

#include "report/resultbox.h"
#include "write/packwrite.h"

// "Complete." with a line for each archive written, "Aborted." with
// "Nothing was written.", or the writer's failure with the archive it
// concerns; each followed by the archives an earlier, stopped pack left
// and this one put in place first.
ResultBox packResultBox(const PackOutcome &outcome);

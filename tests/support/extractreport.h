// An extraction's report as text, for comparing whole lists of failures.
#pragma once

#include "read/extractoptions.h"

#include <QStringList>

// One line a failure: "index code text | detail".
QStringList failureLines(const ExtractReport &report);

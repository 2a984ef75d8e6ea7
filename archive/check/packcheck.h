// The check a pack runs before it writes: every file of every archive of
// the plan against the loose-file rules (loosecheck.h), named as the plan
// names them (relative to the mod folder), and each archive's size against
// what the game's tools write. The plan's own problems and warnings (a
// file that cannot go into an archive, no plugin of the archives' name)
// stay the plan's.
#pragma once

#include "check/checkoptions.h"
#include "check/findings.h"
#include "write/packplan.h"

// Errors first. options.game is taken from the plan.
CheckReport checkPackPlan(const PackPlan &plan, CheckOptions options);

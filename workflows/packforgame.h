// File > "Pack for game…": a mod folder into the archives its game loads,
// asked in a dialog of its own and written as a job.
#pragma once

#include "windowparts.h"

void packForGameCommand(WindowParts &w);

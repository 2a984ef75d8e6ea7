// Archive > "Check for Game…": the game's rules run as a job on the open
// archive or the loaded loose files, the findings listed in their dialog.
#pragma once

#include "check/findings.h"
#include "format/gameloading.h"
#include "windowparts.h"

// Something is loaded to check: an archive read or loose files.
bool canCheckForGame(const WindowParts &w);
// The findings for game on what is loaded, under the command's dialog.
CheckReport checkWhatIsLoaded(WindowParts &w, Game game);
// The command: the dialog of findings, first for the game the open
// archive's version suggests (Fallout 4 for loose files).
void checkForGameCommand(WindowParts &w);

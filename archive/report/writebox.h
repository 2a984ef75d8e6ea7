// The "Save Archive" result box of writing an archive.
#pragma once

#include "format/writeresult.h"
#include "report/resultbox.h"
#include "write/writeoptions.h"

// A failure's informative text is "Save Archive Error.\n %s" with the
// code's text, followed by a line for each part of the detail. (The window
// shows no box for EmptyList.)
ResultBox writeResultBox(WriteCode code, const WriteDetail &detail = WriteDetail());

// The box for a save that summary describes: a complete save names what it
// left out of a file, a line each under "Complete.".
ResultBox writeResultBox(const WriteResult &result, const WriteSummary &summary);

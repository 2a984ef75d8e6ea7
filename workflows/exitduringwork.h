// Exit while a command runs under its progress dialog: the Exit keys,
// pressed in the dialog, cancel the command and end the program once it
// has stopped (exitPending).
#pragma once

#include "windowparts.h"

class QProgressDialog;

void watchQuitKey(WindowParts &w, QProgressDialog *dialog);

// Binds the engine's ProgressHooks to Qt widgets: a window-modal
// QProgressDialog, a status-bar QProgressBar, and result boxes shown as
// parentless modal QMessageBoxes.
//
// Every box goes through runResultBox(), whose runner tests replace (see
// setResultBoxRunner) so that no headless test waits on a modal box.
#pragma once

#include "progress.h"

#include <functional>

class QProgressDialog;
class QProgressBar;

// Shows the box modally: by default a QMessageBox without a parent.
void runResultBox(const ResultBox &box);

// Replaces the runner (an empty function restores the QMessageBox); returns
// the previous one.
std::function<void(const ResultBox &)> setResultBoxRunner(std::function<void(const ResultBox &)> runner);

// Hooks for a command run under a progress dialog: range and value go to the
// dialog, Cancel is its wasCanceled(), close() closes it and processes
// pending events, and the result box goes through runResultBox().
ProgressHooks hooksForDialog(QProgressDialog *dialog);

// Hooks for the archive reader's status-bar bar: range and value go to the
// bar (the reader calls events() after each value itself); boxes through
// runResultBox(). There is no Cancel.
ProgressHooks hooksForBar(QProgressBar *bar);

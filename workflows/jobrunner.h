// Long work of the window as a job on a worker thread. The GUI thread only
// draws the window and the progress dialog and answers them while the job
// runs; the job reports its range and value to the dialog by queued calls
// and sees Cancel (and the Exit keys, which cancel the dialog) through a
// flag. The window says the result itself once the job has ended.
#pragma once

#include "progress.h"

#include <functional>
#include <vector>

class QProgressDialog;

// Runs work(hooks) on a worker thread and returns its result once it has
// ended, processing the GUI thread's events meanwhile: user input is held
// back until the window-modal dialog is up (it blocks the window then).
// Each range and value is set on the dialog before the work goes on, so
// a Cancel pressed at a value is seen before the next step. The hooks
// process no events and show no box: the boxes the work hands over are kept,
// in order, in boxes when given, for the window to show once the job has
// ended. The work must not touch widgets, nor anything the GUI thread
// changes while it runs.
int runJob(QProgressDialog *dialog, const std::function<int(const ProgressHooks &)> &work,
           std::vector<ResultBox> *boxes = nullptr);

// Long work of the window as a job on a worker thread. The GUI thread only
// draws the window and the progress dialog and answers them while the job
// runs; the job leaves its latest range and value where the GUI thread
// picks them up, and sees Cancel (and the Exit keys, which cancel the
// dialog) through a flag. The window says the result itself once the job
// has ended.
#pragma once

#include "progress.h"

#include <QString>

#include <functional>
#include <vector>

class QProgressBar;
class QProgressDialog;

// Runs work(hooks) on a worker thread and returns its result once it has
// ended, processing the GUI thread's events meanwhile: user input is held
// back until the window-modal dialog is up (it blocks the window then).
// A range or value costs the work two atomic stores: a timer on the GUI
// thread sets the dialog to the latest range and value some sixty times a
// second, so the bar skips values; once the job has ended the dialog shows
// its last range and value. The same timer looks at the dialog's Cancel,
// so the work sees a Cancel on a later look, not at once. Work that reports
// bytes (setBytes) moves the dialog by them from then on: its range 0 to
// kBytesProgressMaximum, the value the share of the total done; its values
// still go to the value gate below. The hooks process
// no events; the window shows the result once the job has ended. The work
// must not touch widgets, nor anything the GUI thread changes while it
// runs. With a bar (an archive's read, which shows its progress in the
// status bar), the range and value go to the bar instead of the dialog;
// the dialog's Cancel is watched all the same.
int runJob(QProgressDialog *dialog, const std::function<int(const ProgressHooks &)> &work, QProgressBar *bar = nullptr);

// For tests: when set, called on the worker thread with each value the
// work sets, before the dialog is told, together with the dialog (to be
// used on the GUI thread only), its label as the job began and the job's
// Cancel flag. A test holds the work at a value this way until the GUI
// thread has acted on it. Set it while no job runs.
using JobValueGate =
    std::function<void(QProgressDialog *dialog, const QString &label, int value, const std::function<bool()> &canceled)>;
void setJobValueGate(JobValueGate gate);

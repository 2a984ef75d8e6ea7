// Ctrl-C and requests to terminate, turned from signals into a question
// that long work asks between its steps, so that a run can stop cleanly.
#pragma once

// Catches SIGINT and SIGTERM from now on; call it from the main thread,
// whose blocked calls are the ones a signal interrupts. The first signal is
// only recorded: it interrupts a blocked write or read of the main thread,
// which then sees interrupted(), and on Linux that thread's blocking calls
// are woken every tenth of a second from then on, so that a call entered
// just after the signal returns too. A second signal of either kind ends
// the process at once, as if nothing had caught it. A signal that is
// ignored when this is called (nohup, a job a script started in the
// background) stays ignored.
void catchInterruptions();

// The number of the signal that asked the process to stop, or 0.
int interruptionSignal();

// True once a caught signal has asked the process to stop.
bool interrupted();

// Ctrl-C and requests to terminate, turned from signals into a question
// that long work asks between its steps, so that a run can stop cleanly.
#pragma once

// Catches SIGINT, SIGTERM and SIGHUP from now on; call it from the main
// thread, whose blocked calls are the ones a signal interrupts. The first
// signal is only recorded: it interrupts a blocked write or read of the
// main thread, which then sees interrupted(), and on Linux that thread's
// blocking calls are woken every tenth of a second from then on, so that a
// call entered just after the signal returns too. A second signal of any
// of them ends the process at once, as if nothing had caught it. A signal that is
// ignored when this is called (nohup, a job a script started in the
// background) stays ignored.
void catchInterruptions();

// The number of the signal that asked the process to stop, or 0.
int interruptionSignal();

// True once a caught signal has asked the process to stop.
bool interrupted();

// Ends the process, once the work it stopped is cleaned up, by the signal
// that asked it to stop: the signal's default action is restored and the
// signal raised again, so that the parent sees a death by that signal, not
// an exit status. A shell stops a loop when Ctrl-C killed the program it
// waited for, but goes on when the program exited, whatever its status.
// Call it only once interrupted() is true.
[[noreturn]] void endByInterruption();

// The exit statuses of korvo-cli, as its --help explains them.
#pragma once

namespace exitstatus {
constexpr int kSuccess = 0; // the command fully succeeded
constexpr int kFailed = 1; // the archive cannot be read, the run did not complete, ...
constexpr int kUsage = 2; // the command line is wrong
constexpr int kNothingChosen = 3; // extract: a pattern matches no entry
constexpr int kWarnings = 4; // check: warnings, no errors
// A run that a signal stopped has no exit status of its own: once it has
// cleaned up, it ends by that signal (endByInterruption), which the shell
// reports as 128 and the signal's number: 130 for Ctrl-C (SIGINT).
} // namespace exitstatus

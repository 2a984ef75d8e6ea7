// The exit statuses of korvo-cli, as its --help explains them.
#pragma once

namespace exitstatus {
constexpr int kSuccess = 0; // the command fully succeeded
constexpr int kFailed = 1; // the archive cannot be read, the run did not complete, ...
constexpr int kUsage = 2; // the command line is wrong
constexpr int kNothingChosen = 3; // extract: a pattern matches no entry
// A run stopped by a signal ends with 128 and the signal's number, as the
// shell reports a program the signal killed: 130 for Ctrl-C (SIGINT), 143
// for SIGTERM.
constexpr int kSignalBase = 128;
} // namespace exitstatus

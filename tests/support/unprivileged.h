// Work run as an ordinary user, for tests of permission failures: the
// superuser reads and writes whatever the permissions say, so as root the
// work runs in a child process that has become the user "nobody".
#pragma once

#include "childprocess.h"

#include <QByteArray>

#include <functional>

constexpr int kCannotDropRoot = 3;

// Runs body in a forked child process (runInChild), which first becomes the
// user nobody (uid and gid 65534, no supplementary groups) when this test
// runs as root; status kCannotDropRoot when it cannot.
ChildRun runUnprivileged(const std::function<QByteArray()> &body);

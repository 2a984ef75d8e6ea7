// A limit on the memory this process may commit, through a Job Object: the
// Windows counterpart of the address-space limit (RLIMIT_AS) that
// runUnderAddressLimit sets in a forked child elsewhere. Meant for a child
// of the test (tests/support/selfchild.h): a process cannot leave its job.
#pragma once

#include <QString>
#include <QtGlobal>

// Puts this process in a new job that lets it commit room bytes beyond
// what it has committed now, then checks that the limit holds by trying to
// commit more than room at once. "" when it holds; otherwise why not (the
// job cannot be made, or the system does not enforce the limit, as Wine
// does not), which a test skips with. Not on Windows: always why not.
QString limitCommittedMemory(qint64 room);

// A small file system of its own for tests of a full disk: a child process
// mounts a tmpfs of a given size on a folder, in a mount namespace that
// nothing else sees (as an ordinary user, inside a user namespace of its
// own), runs the work there and hands its result back. Where no such file
// system can be mounted the child says why, and the test skips with that
// reason.
#pragma once

#include "childprocess.h"

#include <QByteArray>
#include <QString>

#include <functional>

constexpr int kNoSmallDisk = 5; // ChildRun::status when no file system could be mounted; output says why

// Mounts a tmpfs of bytes bytes (whole pages) on folder (an existing, empty
// folder) in a forked child, and runs body there. The mount goes with the
// child: afterwards folder is empty again for the test. options: more
// mount options of tmpfs ("casefold").
ChildRun runOnSmallDisk(const QString &folder, qint64 bytes, const std::function<QByteArray()> &body,
                        const QByteArray &options = QByteArray());

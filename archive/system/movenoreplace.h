// Moving a file or a folder to a new name in the same file system without
// ever replacing what is there: a file that appears at the destination in
// the meantime stays, and the move fails.
#pragma once

#include <QString>

// Moves from to to in one step. False, with the system's reason in error
// ("File exists" when something is at to), when it did not; nothing is
// then changed.
bool moveWithoutReplacing(const QString &from, const QString &to, QString *error);

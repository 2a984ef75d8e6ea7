// The reason the platform gives for the last call that failed on this
// thread: errno's text on POSIX, GetLastError's on Windows (whose file
// calls do not set errno).
#pragma once

#include <QString>

QString lastSystemErrorText();

// Which names a Windows file system can hold. The games run on Windows and
// extract nothing else, so an archive name must be one: no part of it may
// hold a character Windows keeps for itself (: * ? < > | " and the control
// characters), end in a space or a dot (Windows drops them, so the name
// would not come back as written), or be a device name (con, prn, aux,
// nul, com1 to com9, lpt1 to lpt9 and com or lpt with a superscript 1, 2 or
// 3), in any case and with any extension ("con.txt" is the device too).
#pragma once

#include <QString>

// name is '/'-separated; each part is checked. The backslash is left to the
// caller, which refuses it for a reason of its own.
bool windowsCanHoldName(const QString &name);

// True when a part of name is a device name or holds a character Windows
// keeps for itself: Windows opens no file of that name (a dot or a space at
// the end of a part it drops instead).
bool windowsRefusesName(const QString &name);

// The first control character of name (U+0001 to U+001F: ESC, which
// steers a terminal, the tab, line breaks), which no Windows name may
// hold, or 0 when it holds none.
char16_t controlCharacterIn(const QString &name);

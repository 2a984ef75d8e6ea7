// Closing a file whose last name was removed while it was open frees its
// blocks there and then: for an archive of gigabytes (one the user packed
// again, or deleted, while it stood open in the window) that holds the
// caller for a good part of a second. Such a file is closed on a thread of
// its own instead.
#pragma once

class QFile;

// Closes file at once as far as the caller sees (isOpen() is false on
// return); when the file has no name left, the system's last close, which
// frees its blocks, happens on another thread. A file that still has a name
// is simply closed.
void closeInBackground(QFile &file);

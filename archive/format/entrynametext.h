// The text of an entry name. Names are byte strings: UTF-8 in archives
// made by Korvo and most tools, but Windows tools also write names in the
// system's code page. A name whose bytes are valid UTF-8 is read as UTF-8;
// any other name is read byte by byte as Windows-1252, so that two such
// names never become the same text (as they would if every invalid byte
// became U+FFFD) and each reads as its maker meant it. Every place where a
// name becomes text or a path goes through here: the list, korvo-cli,
// extraction, verification and patterns.
#pragma once

#include <QString>

// size bytes at bytes (no terminator needed).
QString entryNameText(const char *bytes, int size);
// A zero-terminated name; null reads as "".
QString entryNameText(const char *name);

// True when the size bytes at bytes are valid UTF-8.
bool isValidUtf8(const char *bytes, int size);

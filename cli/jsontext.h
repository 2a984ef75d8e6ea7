// JSON values written straight into a byte buffer, in the bytes Qt's
// QJsonDocument gives them: a document written piece by piece (list --json
// of a million entries) is then the same document it would have built
// whole, without the memory of the whole.
//
// Strings are UTF-8 with '"', '\' and the characters below U+0020 escaped
// (\b, \f, \n, \r, \t, and \u00XX for the others, in lower-case hex); a
// UTF-16 surrogate without its pair becomes \uXXXX. Everything else, DEL
// and the C1 controls included, is written as it is.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// "text", quoted and escaped.
void appendJsonString(QByteArray &out, const QString &text);
// The same for size bytes of valid UTF-8 (as isValidUtf8 says).
void appendJsonUtf8(QByteArray &out, const char *utf8, int size);
// A whole number, in decimal.
void appendJsonNumber(QByteArray &out, uint64_t n);

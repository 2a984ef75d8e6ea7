// Control characters made visible, as tar and ls show them: text from an
// archive or a file system (entry names above all) may hold an escape
// sequence that recolours or rewrites the user's terminal, or a line break
// that makes one name look like two.
//
// The C0 controls, DEL and the C1 controls (U+0080 to U+009F, which some
// terminals obey too) become "\a", "\b", "\t", "\n", "\v", "\f", "\r", or a
// backslash and the character's number in three octal digits: ESC is
// "\033", DEL "\177". Every other character is left as it is.
#pragma once

#include <QByteArray>
#include <QString>

enum class LineBreaks { Escaped, Kept };

// text with its control characters escaped; with LineBreaks::Kept, "\n"
// stays a line break (text of several lines).
QString escapeControls(const QString &text, LineBreaks lineBreaks = LineBreaks::Escaped);

// Appends size bytes of valid UTF-8 (as isValidUtf8 says), escaped as
// escapeControls does, without making a QString of them.
void appendControlsEscaped(QByteArray &out, const char *utf8, int size);

/*
 * Replaces control characters by visible backslash escapes, once for QString and once for raw
 * UTF-8 bytes. Both ways share escapeOf, so they spell an escape alike.
 */
#include "controlescapes.h"

namespace {

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// The escape of the control character c, into out (at least 4 chars).
int escapeOf(char16_t c, char *out)
{
    // Indexed by c - 7: 9 picks 't', 13 picks 'r'.
    static const char letters[] = "abtnvfr"; // for 7 to 13
    out[0] = '\\';
    if (c >= 7 && c <= 13) {
        out[1] = letters[c - 7];
        return 2;
    }
    // Three bits per digit: ESC is 27, so 0, 3, 3. The highest control, 0x9F, is 237, so three
    // digits are enough.
    out[1] = char('0' + ((c >> 6) & 7));
    out[2] = char('0' + ((c >> 3) & 7));
    out[3] = char('0' + (c & 7));
    return 4;
}

} // namespace

QString escapeControls(const QString &text, LineBreaks lineBreaks)
{
    const auto escaped = [lineBreaks](char16_t c) {
        return isControl(c) && !(c == u'\n' && lineBreaks == LineBreaks::Kept);
    };
    int first = 0;
    while (first < text.size() && !escaped(text[first].unicode()))
        ++first;
    // Text without controls is returned as it is, with no new string built.
    if (first == text.size())
        return text;
    QString out = text.left(first);
    for (int i = first; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!escaped(c)) {
            out += text[i];
            continue;
        }
        char escape[4];
        out += QLatin1String(escape, escapeOf(c, escape));
    }
    return out;
}

void appendControlsEscaped(QByteArray &out, const char *utf8, int size)
{
    const auto *b = reinterpret_cast<const unsigned char *>(utf8);
    int plain = 0; // the start of the run of bytes that are shown as they are
    for (int i = 0; i < size; ++i) {
        char16_t c;
        int length = 1;
        if (b[i] < 0x20 || b[i] == 0x7F) {
            c = b[i];
        } else if (b[i] == 0xC2 && i + 1 < size && b[i + 1] >= 0x80 && b[i + 1] < 0xA0) {
            c = b[i + 1]; // U+0080 to U+009F
            length = 2;
        } else {
            continue;
        }
        // Copies the plain run before the control in one go.
        out.append(utf8 + plain, i - plain);
        char escape[4];
        out.append(escape, escapeOf(c, escape));
        // The loop's ++i skips the remaining byte.
        i += length - 1;
        plain = i + 1;
    }
    out.append(utf8 + plain, size - plain);
}

/*
 * Appends JSON strings and numbers to a caller's buffer without clearing it. Text in UTF-16 is
 * encoded to UTF-8 one character at a time, while text already in UTF-8 is copied in runs between
 * escapes; both use appendAscii, so their escapes agree.
 */
#include "jsontext.h"

namespace {

char hexDigit(unsigned v)
{
    // Keeps the low four bits, so callers can pass a shifted value unmasked.
    v &= 0xF;
    return char(v < 10 ? '0' + v : 'a' + v - 10);
}

void appendUnicodeEscape(QByteArray &out, unsigned u)
{
    const char escape[6] = {'\\', 'u', hexDigit(u >> 12), hexDigit(u >> 8), hexDigit(u >> 4), hexDigit(u)};
    out.append(escape, 6);
}

// One character below U+0080.
void appendAscii(QByteArray &out, unsigned char c)
{
    if (c >= 0x20 && c != '"' && c != '\\') {
        out.append(char(c));
        return;
    }
    switch (c) {
    case '"':
        out.append("\\\"", 2);
        break;
    case '\\':
        out.append("\\\\", 2);
        break;
    case '\b':
        out.append("\\b", 2);
        break;
    case '\f':
        out.append("\\f", 2);
        break;
    case '\n':
        out.append("\\n", 2);
        break;
    case '\r':
        out.append("\\r", 2);
        break;
    case '\t':
        out.append("\\t", 2);
        break;
    default:
        appendUnicodeEscape(out, c);
        break;
    }
}

} // namespace

void appendJsonString(QByteArray &out, const QString &text)
{
    out.append('"');
    const QChar *c = text.constData();
    const QChar *const end = c + text.size();
    for (; c != end; ++c) {
        const unsigned u = c->unicode();
        if (u < 0x80) {
            appendAscii(out, static_cast<unsigned char>(u));
        } else if (u < 0x800) {
            // Two bytes: U+00E9 becomes C3 A9.
            out.append(char(0xC0 | (u >> 6)));
            out.append(char(0x80 | (u & 0x3F)));
        } else if (!QChar::isSurrogate(u)) {
            out.append(char(0xE0 | (u >> 12)));
            out.append(char(0x80 | ((u >> 6) & 0x3F)));
            out.append(char(0x80 | (u & 0x3F)));
        } else if (QChar::isHighSurrogate(u) && c + 1 != end && c[1].isLowSurrogate()) {
            // A pair makes one character of four bytes: D83D DE00 is U+1F600, written F0 9F 98 80.
            // The extra step of c passes over the low half.
            const unsigned cp = QChar::surrogateToUcs4(char16_t(u), c[1].unicode());
            ++c;
            out.append(char(0xF0 | (cp >> 18)));
            out.append(char(0x80 | ((cp >> 12) & 0x3F)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else {
            appendUnicodeEscape(out, u);
        }
    }
    out.append('"');
}

void appendJsonUtf8(QByteArray &out, const char *utf8, int size)
{
    out.append('"');
    int plain = 0; // the start of the run of bytes that need no escape
    for (int i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        // Writes the bytes skipped since the last escape; bytes from 0x80 up never need one, so a
        // multi-byte character is not split.
        out.append(utf8 + plain, i - plain);
        appendAscii(out, c);
        plain = i + 1;
    }
    out.append(utf8 + plain, size - plain);
    out.append('"');
}

void appendJsonNumber(QByteArray &out, uint64_t n)
{
    // Enough for the largest uint64_t, 18446744073709551615, which has 20 digits.
    char digits[20];
    int count = 0;
    // Runs at least once, so that 0 gives "0"; the digits come out lowest first and are appended
    // in reverse.
    do {
        digits[count++] = char('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count > 0)
        out.append(digits[--count]);
}

#include "format/entrynametext.h"

#include <cstdint>
#include <cstring>

namespace {

// Windows-1252's characters for the bytes 0x80..0x9F; the five bytes it
// leaves undefined keep the C1 control of the same number, as web browsers
// decode them.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString fromWindows1252(const uint8_t *b, int size)
{
    QString text(size, Qt::Uninitialized);
    QChar *out = text.data();
    for (int i = 0; i < size; ++i)
        out[i] = b[i] >= 0x80 && b[i] < 0xA0 ? QChar(kHighControls[b[i] - 0x80]) : QChar(b[i]);
    return text;
}

} // namespace

bool isValidUtf8(const char *bytes, int size)
{
    const auto *b = reinterpret_cast<const uint8_t *>(bytes);
    int i = 0;
    while (i < size) {
        const uint8_t c = b[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false; // a continuation byte, an overlong lead (C0, C1) or beyond U+10FFFF
        }
        if (size - i <= extra)
            return false;
        for (int k = 1; k <= extra; ++k) {
            if ((b[i + k] & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (b[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

QString entryNameText(const char *bytes, int size)
{
    if (!bytes || size <= 0)
        return QString();
    if (isValidUtf8(bytes, size)) {
        // fromUtf8 drops a byte-order mark at the start; in a name it is a
        // character like any other (without it two names could be one).
        if (size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0)
            return QChar(0xFEFF) + QString::fromUtf8(bytes + 3, size - 3);
        return QString::fromUtf8(bytes, size);
    }
    return fromWindows1252(reinterpret_cast<const uint8_t *>(bytes), size);
}

QString entryNameText(const char *name)
{
    return name ? entryNameText(name, int(std::strlen(name))) : QString();
}

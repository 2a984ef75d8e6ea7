/*
 * Walks the chunks at the start of a .wav file until it finds the format chunk, and reads the
 * sound format from it. An empty answer means PCM; otherwise the text says why not.
 */
#include "check/wavheader.h"

#include <QtEndian>

namespace {

constexpr uint16_t kPcm = 1;
constexpr uint16_t kExtensible = 0xFFFE;

uint32_t u32(const QByteArray &b, qint64 pos)
{
    // Works at unaligned positions; the caller must have checked that the bytes are there.
    return qFromLittleEndian<uint32_t>(reinterpret_cast<const uchar *>(b.constData()) + pos);
}

uint16_t u16(const QByteArray &b, qint64 pos)
{
    return qFromLittleEndian<uint16_t>(reinterpret_cast<const uchar *>(b.constData()) + pos);
}

} // namespace

QString wavNotPcm(const QByteArray &start)
{
    if (start.size() < 12 || !start.startsWith("RIFF") || start.mid(8, 4) != "WAVE")
        return QStringLiteral("not a RIFF WAVE file");
    // The chunks after "WAVE": a 4-byte id, a u32 size, the data padded
    // to an even length.
    qint64 pos = 12;
    while (pos + 8 <= start.size()) {
        const uint32_t size = u32(start, pos + 4);
        if (start.mid(int(pos), 4) == "fmt ") {
            if (size < 2 || pos + 8 + 2 > start.size())
                return QStringLiteral("its format chunk is cut short");
            // The sub-format begins at byte 24 of the chunk data, so 26 bytes are needed. With
            // fewer, the format stays 0xFFFE and is reported as not PCM.
            uint16_t format = u16(start, pos + 8);
            // WAVE_FORMAT_EXTENSIBLE: the sub-format GUID's first two bytes.
            if (format == kExtensible && size >= 26 && pos + 8 + 26 <= start.size())
                format = u16(start, pos + 8 + 24);
            if (format == kPcm)
                return QString();
            return QStringLiteral("its data is not PCM (format 0x%1)").arg(format, 4, 16, QLatin1Char('0'));
        }
        // A size of 5 moves on 8 + 5 + 1 = 14 bytes. The 64-bit sum keeps a huge size from
        // wrapping round; it simply ends the loop.
        pos += 8 + qint64(size) + (size & 1);
    }
    return QStringLiteral("no format chunk in its first %1 bytes").arg(start.size());
}

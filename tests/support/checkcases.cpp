/*
 * Builds the shared table of loose-file cases, with each file's bytes made in memory rather than
 * read from disk. Textures come from DdsBuilder, with BC1 data sized by a local helper, and sounds
 * come from waveBytes, which assembles a RIFF file field by field. Each row starts out expecting
 * the same findings from check and from pack; the few where the two differ are changed as local
 * variables before they are appended, because the list stores copies.
 */
#include "checkcases.h"

#include "ddsbuilder.h"

#include <QtEndian>

namespace {

// RIFF fields are little-endian, so the value is converted explicitly and the bytes come out the
// same on any host.
void putU16(QByteArray &b, uint16_t v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}

void putU32(QByteArray &b, uint32_t v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

LooseRuleCase same(const char *row, const QString &name, const QByteArray &bytes, const QStringList &rules, int status)
{
    // The values follow the field order of LooseRuleCase, with rules given twice, for checkRules
    // and packRules; a field moved there must be moved here too.
    return {row, name, bytes, rules, status, rules, false};
}

QByteArray bc1(uint32_t w, uint32_t h, uint32_t mips = 1)
{
    int blocks = 0;
    // Rounds each level up to whole 4 x 4 blocks and halves the edges down to 1 at the least: 4 x
    // 4 with 3 mips is one block per level, 24 bytes.
    for (uint32_t m = 0; m<mips; ++m, w = w> 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
        blocks += int(((w + 3) / 4) * ((h + 3) / 4));
    return QByteArray(blocks * 8, '\x55');
}

} // namespace

QByteArray waveBytes(uint16_t format, int size, uint16_t subFormat)
{
    QByteArray fmt;
    putU16(fmt, format);
    putU16(fmt, 1); // channels
    putU32(fmt, 44100);
    putU32(fmt, 88200);
    putU16(fmt, 2);
    putU16(fmt, 16);
    if (format == 0xFFFE) {
        // The extension's length without this field itself: 2 + 4 + 16 bytes.
        putU16(fmt, 22);
        putU16(fmt, 16);
        putU32(fmt, 0x4);
        putU16(fmt, subFormat);
        // Completes the 16-byte GUID that subFormat begins, bringing the format chunk to 40 bytes.
        fmt.append(QByteArray::fromHex("000000001000800000aa00389b71"));
    }
    // 28 is everything outside the format and sample bytes. PCM at size 64 gets 64 - 28 - 16 = 20
    // data bytes; the extensible form would get -4, so it has none and the file is 68 bytes long.
    const int dataSize = qMax(0, size - 28 - fmt.size());
    QByteArray b("RIFF");
    // Counts what follows this field, so it is the file's length less 8: 56 for a 64-byte file.
    putU32(b, uint32_t(20 + fmt.size() + dataSize));
    b.append("WAVEfmt ");
    putU32(b, uint32_t(fmt.size()));
    b.append(fmt);
    b.append("data");
    putU32(b, uint32_t(dataSize));
    b.append(QByteArray(dataSize, '\0'));
    return b;
}

QList<LooseRuleCase> looseRuleCases()
{
    const QString dds = QStringLiteral("textures/a.dds");
    const QStringList none;
    QList<LooseRuleCase> c;
    c << same("bc1 4 x 4 passes", dds, DdsBuilder().data(bc1(4, 4)).build(), none, 0);
    c << same("bc1 2 x 2: not a multiple of 4", dds, DdsBuilder().size(2, 2).data(bc1(2, 2)).build(),
              {"texture-block-size"}, 1);
    // 30 breaks both rules, and the error decides the status over the warning.
    c << same("bc1 30 x 30", dds, DdsBuilder().size(30, 30).data(bc1(30, 30)).build(),
              {"texture-block-size", "texture-power-of-two"}, 1);
    c << same("100 x 60: not a power of two", dds, DdsBuilder().size(100, 60).data(bc1(100, 60)).build(),
              {"texture-power-of-two"}, 4);
    c << same("edge 32768", dds, DdsBuilder().size(32768, 4).data(bc1(32768, 4)).build(), {"texture-edge"}, 1);
    c << same("edge 16384 passes", dds, DdsBuilder().size(16384, 4).data(bc1(16384, 4)).build(), none, 0);
    // 4 x 4 halves to 2 x 2 and 1 x 1, so three levels are the most it can have. The data does
    // cover the fourth, which leaves the count as the only fault.
    c << same("4 mips on 4 x 4", dds, DdsBuilder().mips(4).data(bc1(4, 4, 4)).build(), {"texture-mips"}, 1);
    c << same("3 mips on 4 x 4 passes", dds, DdsBuilder().mips(3).data(bc1(4, 4, 3)).build(), none, 0);
    // The data holds six faces, but 0x600 flags only one of them; 0xFE00 below sets all six face
    // bits.
    c << same("cube map of one face", dds, DdsBuilder().caps2(0x600).data(bc1(4, 4).repeated(6)).build(),
              {"cube-faces"}, 1);
    // 12 is a multiple of 4 but no power of two, and still no finding is expected here.
    c << same("cube map 12 x 12 of six faces passes", dds,
              DdsBuilder().size(12, 12).caps2(0xFE00).data(bc1(12, 12).repeated(6)).build(), none, 0);
    c << same("normal map uncompressed", QStringLiteral("textures/a_n.dds"),
              DdsBuilder().dx10(28).data(QByteArray(64, '\0')).build(), {"texture-map-format"}, 4);
    c << same("normal map bc5 passes", QStringLiteral("textures/a_n.dds"),
              DdsBuilder().dx10(83).data(QByteArray(16, '\0')).build(), none, 0);
    c << same("specular map bc4", QStringLiteral("textures/a_s.dds"),
              DdsBuilder().dx10(80).data(QByteArray(8, '\0')).build(), {"texture-map-format"}, 4);
    LooseRuleCase header = same("no dds header", dds, QByteArray("not a texture"), {"dds-header"}, 1);
    LooseRuleCase png =
        same("png under textures", QStringLiteral("textures/a.png"), QByteArray("\x89PNG"), {"texture-not-dds"}, 1);
    // Check still reports these two, but pack refuses them while planning, so its own check has
    // nothing to find.
    for (LooseRuleCase *refused : {&header, &png}) {
        refused->packRules = none;
        refused->planRefuses = true;
    }
    c << header << png;
    c << same("mp3", QStringLiteral("sound/fx/shot.mp3"), QByteArray("ID3"), {"sound-format"}, 1);
    c << same("ogg", QStringLiteral("sound/fx/shot.ogg"), QByteArray("OggS"), {"sound-format"}, 1);
    c << same("wav of mp3 data", QStringLiteral("sound/fx/shot.wav"), waveBytes(0x55), {"sound-format"}, 1);
    c << same("wav that is no riff", QStringLiteral("sound/fx/shot.wav"), QByteArray("ID3 and more"), {"sound-format"},
              1);
    c << same("wav pcm passes", QStringLiteral("sound/fx/shot.wav"), waveBytes(1), none, 0);
    c << same("wav extensible pcm passes", QStringLiteral("sound/fx/shot.wav"), waveBytes(0xFFFE), none, 0);
    // Same format tag as the row above; only the subformat in the GUID differs, so a check of the
    // tag alone cannot tell them apart.
    c << same("wav extensible float", QStringLiteral("sound/fx/shot.wav"), waveBytes(0xFFFE, 64, 3), {"sound-format"},
              1);
    LooseRuleCase thumbs = same("thumbs.db", QStringLiteral("meshes/Thumbs.db"), QByteArray("x"), {"junk"}, 4);
    thumbs.packRules = none; // pack leaves the desktop's own files out
    c << thumbs;
    c << same("backup", QStringLiteral("meshes/a.nif.bak"), QByteArray("x"), {"junk"}, 4);
    c << same("fomod folder", QStringLiteral("fomod/info.xml"), QByteArray("<fomod/>"), {"junk"}, 4);
    c << same("empty file", QStringLiteral("meshes/empty.nif"), QByteArray(), {"junk"}, 4);
    // The content is a valid texture, so only the name can cause the finding.
    c << same("doubled extension", QStringLiteral("textures/a.dds.dds"), DdsBuilder().data(bc1(4, 4)).build(), {"junk"},
              4);
    c << same("a copy", QStringLiteral("meshes/a - Copy.nif"), QByteArray("x"), {"junk"}, 4);
    c << same("mesh passes", QStringLiteral("meshes/a.nif"), QByteArray("x"), none, 0);
    return c;
}

// Writes the small generated seeds of the fuzz targets:
//   fuzz_make_seeds [--large] <folder>
// creates <folder>/{archive,dds,lz4,lz4_state,gametext}/. The committed seeds are the
// small set; --large adds the few inputs of 100 KiB and more that run.sh
// builds into its work folder at run time.
// Archives come from the tests' BA2 builder (every version, both kinds,
// stored, zlib and LZ4 items, and a few damaged or hostile ones), DDS files
// cover every row of the import's format table, and the LZ4 inputs start
// with the control byte that fuzzLz4 reads (see targets.cpp).
#include "ba2builder.h"
#include "ddsbuilder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

QString g_root;
bool g_large = false;

// Folders are made on demand and an existing seed is replaced. A file that cannot be written is
// reported, and the remaining seeds still follow.
void put(const char *target, const char *name, const QByteArray &bytes)
{
    const QString dir = g_root + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(dir);
    QFile f(dir + QLatin1Char('/') + QLatin1String(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s/%s\n", target, name);
}

// Repeatable bytes: the same n and seed give the same result on every run. Bytes 0, 7, 14 and so
// on are the high byte of a 32-bit generator that wraps; the rest run through the letters a to m
// by position, so a compressor finds both repeats and noise.
QByteArray pattern(int n, int seed)
{
    QByteArray b(n, '\0');
    uint32_t x = uint32_t(seed) * 2654435761u + 1;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = char((i % 7 == 0) ? (x >> 24) : ('a' + (i % 13)));
    }
    return b;
}

void archives()
{
    {
        Ba2Builder b;
        b.addFile("meshes/a.nif", "hello world");
        b.addFile("Meshes\\Armor\\b.nif", QByteArray(40, 'x'));
        b.addFile("empty.txt", QByteArray());
        put("archive", "gnrl_v1_stored.ba2", b.build());
    }
    {
        Ba2Builder b;
        b.addFile("scripts/a.pex", pattern(300, 1), Codec::Zlib);
        b.addFile("scripts/b.pex", "stored bytes");
        put("archive", "gnrl_v1_zlib.ba2", b.build());
        // One builder serves three archives: between the builds only the version is changed.
        b.version = 2;
        put("archive", "gnrl_v2_zlib.ba2", b.build());
        b.version = 8;
        put("archive", "gnrl_v8_zlib.ba2", b.build());
    }
    {
        Ba2Builder b;
        b.version = 3;
        b.addFile("sound/a.wav", pattern(64, 2));
        put("archive", "gnrl_v3_stored.ba2", b.build());
        b.addFile("sound/b.wav", pattern(200, 3), Codec::Lz4);
        put("archive", "gnrl_v3_compressed.ba2", b.build());
        b.compressionMethod = 0;
        put("archive", "gnrl_v3_method0.ba2", b.build());
    }
    {
        // Names that must not leave the extraction folder.
        Ba2Builder b;
        b.addFile("../up.txt", "x");
        put("archive", "name_dotdot.ba2", b.build());
        Ba2Builder c;
        c.addFile("/abs.txt", "x");
        put("archive", "name_absolute.ba2", c.build());
        Ba2Builder d;
        d.addFile("ok.txt", "x");
        d.addFile("c:\\drive.txt", "y");
        put("archive", "name_drive.ba2", d.build());
    }
    {
        Ba2Builder b;
        b.texture = true;
        // 8 x 8 BC1 with 4 levels: 32 + 8 + 8 + 8 bytes, in two chunks.
        b.addTexture("textures/a_d.dds", {TestChunk(pattern(32, 4), Codec::Zlib), TestChunk(pattern(24, 5)).mips(1, 3)})
            .format(71)
            .dimensions(8, 8)
            .mips(4);
        b.addTexture("textures/b_n.dds", {TestChunk(pattern(16, 6), Codec::Zlib)}).format(98);
        put("archive", "dx10_v1.ba2", b.build());
        b.version = 2;
        put("archive", "dx10_v2.ba2", b.build());
    }
    {
        Ba2Builder b;
        b.texture = true;
        b.version = 3;
        // 4 x 2 pixels of 4 bytes make 32 for level 0, and 2 x 1 make 8 for level 1, each level in
        // its own chunk.
        b.addTexture("textures/c.dds",
                     {TestChunk(pattern(32, 7), Codec::Lz4), TestChunk(pattern(8, 8), Codec::Lz4).mips(1, 1)})
            .format(28)
            .dimensions(4, 2)
            .mips(2);
        TestEntry &cube = b.addTexture("textures/sky_e.dds", {TestChunk(pattern(96, 9), Codec::Lz4)}).format(77);
        cube.textureFlags = 0x0801;
        b.addTexture("textures/none.dds").format(83);
        put("archive", "dx10_v3_lz4.ba2", b.build());
    }
    {
        Ba2Builder b;
        b.texture = true;
        // Taken by reference: set on a copy, the record size would not reach build().
        TestEntry &e = b.addTexture("textures/long.dds", {TestChunk(pattern(16, 10))}).format(61);
        e.chunkRecordSize = 32;
        put("archive", "dx10_record32.ba2", b.build());
    }
}

// A DDS file of the given size and mip count; these seeds set
// DDSD_MIPMAPCOUNT whenever a mip count is given.
DdsBuilder dds(uint32_t width, uint32_t height, uint32_t mips)
{
    return DdsBuilder().size(width, height).mips(mips).flags(0x1007 | (mips ? 0x20000 : 0));
}

// dataBytes bytes of pixel data.
QByteArray pixels(int dataBytes)
{
    // The size doubles as the seed, so files with equally many bytes share their pixels: bgra8.dds
    // and bgrx8.dds differ only in the header.
    return pattern(dataBytes, dataBytes);
}

// For formats that a DDS header marks by a plain number in the fourCC field instead of four
// letters, here 36 and 113.
DdsPixelFormat numberedFourCC(uint32_t fourCC)
{
    DdsPixelFormat f;
    f.fourCC = fourCC;
    return f;
}

// An uncompressed pixel format: bits per pixel and the channel masks.
DdsPixelFormat masked(uint32_t flags, uint32_t bits)
{
    DdsPixelFormat f;
    f.flags = flags;
    f.rgbBitCount = bits;
    return f;
}

void ddsFiles()
{
    DdsPixelFormat luminance8 = masked(0x20000, 8);
    luminance8.rMask = 0xFF;
    DdsPixelFormat rgba8 = masked(0x41, 32);
    rgba8.rMask = 0xFF, rgba8.gMask = 0xFF00, rgba8.bMask = 0xFF0000, rgba8.aMask = 0xFF000000u;
    DdsPixelFormat bgra8 = masked(0x41, 32);
    bgra8.rMask = 0xFF0000, bgra8.gMask = 0xFF00, bgra8.bMask = 0xFF, bgra8.aMask = 0xFF000000u;
    DdsPixelFormat bgrx8 = masked(0x40, 32);
    bgrx8.rMask = 0xFF0000, bgrx8.gMask = 0xFF00, bgrx8.bMask = 0xFF;
    DdsPixelFormat rgb24 = masked(0x40, 24);
    rgb24.rMask = 0xFF0000, rgb24.gMask = 0xFF00, rgb24.bMask = 0xFF;
    // 8 x 8, 4 levels: blocks 4 + 1 + 1 + 1; pixels 64 + 16 + 4 + 1.
    put("dds", "dxt1.dds", dds(8, 8, 4).fourCC("DXT1").data(pixels(7 * 8)).build());
    put("dds", "dxt3.dds", dds(8, 8, 4).fourCC("DXT3").data(pixels(7 * 16)).build());
    // 6 is no multiple of the block's side of 4, so each side rounds up to 2 blocks: 4 blocks of
    // 16 bytes.
    put("dds", "dxt5_nomips.dds", dds(6, 6, 0).fourCC("DXT5").data(pixels(4 * 16)).build());
    put("dds", "bc4u.dds", dds(8, 4, 1).fourCC("BC4U").data(pixels(2 * 8)).build());
    put("dds", "bc5u.dds", dds(4, 4, 3).fourCC("BC5U").data(pixels(3 * 16)).build());
    put("dds", "bc5s.dds", dds(4, 4, 1).fourCC("BC5S").data(pixels(16)).build());
    put("dds", "rgba16.dds", dds(2, 2, 2).pixelFormat(numberedFourCC(36)).data(pixels(5 * 8)).build());
    put("dds", "rgba16f.dds", dds(2, 2, 1).pixelFormat(numberedFourCC(113)).data(pixels(4 * 8)).build());
    put("dds", "r8.dds", dds(4, 4, 3).pixelFormat(luminance8).data(pixels(16 + 4 + 1)).build());
    put("dds", "rgba8.dds", dds(4, 2, 3).pixelFormat(rgba8).data(pixels(4 * (8 + 2 + 1))).build());
    put("dds", "bgra8.dds", dds(4, 4, 1).pixelFormat(bgra8).data(pixels(64)).build());
    put("dds", "bgrx8.dds", dds(4, 4, 1).pixelFormat(bgrx8).data(pixels(64)).build());
    put("dds", "rgb24_refused.dds", dds(4, 4, 1).pixelFormat(rgb24).data(pixels(48)).build());
    put("dds", "dxt2_refused.dds", dds(4, 4, 1).fourCC("DXT2").data(pixels(16)).build());
    put("dds", "dxt1_cube.dds", dds(4, 4, 1).fourCC("DXT1").caps2(0xFE00).data(pixels(6 * 8)).build());
    // One byte less than the 56 of dxt1.dds, so the last level is incomplete.
    put("dds", "dxt1_short.dds", dds(8, 8, 4).fourCC("DXT1").data(pixels(7 * 8 - 1)).build());
    // Each row is a format number and its bytes per 4 x 4 block; a 4 marks a format without blocks
    // and is its bytes per pixel.
    const int dx10[][2] = {{29, 4}, {31, 4}, {72, 8}, {80, 8}, {78, 16}, {84, 16}, {95, 16}, {98, 16}, {99, 16}};
    for (const auto &row : dx10) {
        const bool block = row[1] != 4;
        // Three levels in both cases. Format 72 is 8 x 8 pixels, 8 * (4 + 1 + 1) = 48 bytes;
        // format 29 is 4 x 4 pixels, 4 * (16 + 4 + 1) = 84 bytes.
        const int bytes = block ? row[1] * (4 + 1 + 1) : 4 * (16 + 4 + 1);
        const QByteArray name = "dx10_" + QByteArray::number(row[0]) + ".dds";
        put("dds", name.constData(), dds(block ? 8 : 4, block ? 8 : 4, 3).dx10(row[0]).data(pixels(bytes)).build());
    }
    put("dds", "dx10_2.dds", dds(4, 4, 1).dx10(2).data(pixels(256)).build());
    put("dds", "dx10_r1_refused.dds", dds(8, 8, 1).dx10(66).data(pixels(8)).build());
    // A 512 x 512 BC1 texture with two levels: the first level gets a piece
    // of its own (its area is 262144 pixels).
    if (g_large)
        put("dds", "dxt1_512_two_chunks.dds",
            dds(512, 512, 2).fourCC("DXT1").data(pixels(128 * 128 * 8 + 64 * 64 * 8)).build());
    if (g_large)
        put("dds", "r8_512_two_chunks.dds",
            dds(512, 512, 2).pixelFormat(luminance8).data(pixels(512 * 512 + 256 * 256)).build());
}

QByteArray ctrl(uint8_t c, const QByteArray &payload)
{
    return QByteArray(1, char(c)) + payload;
}

void lz4Inputs()
{
    const QByteArray text = "BTDX GNRL DX10 DDS textures/armor/helmet_d.dds meshes/armor/helmet.nif "
                            "textures/armor/helmet_n.dds textures/armor/helmet_s.dds";
    // The two low bits pick the room fuzzLz4 gives its second run: for a block of c bytes, mode 0
    // gives c - 1, mode 1 gives c, mode 2 gives c / 2 and mode 3 one less than the full bound.
    for (uint8_t mode = 0; mode < 4; ++mode) {
        const QByteArray name = "text_cap" + QByteArray::number(mode);
        put("lz4", name.constData(), ctrl(mode, text));
    }
    // fuzzLz4 returns at once on a file of no bytes, so even an empty source needs its control
    // byte.
    put("lz4", "empty", ctrl(0, QByteArray()));
    // An LZ4 match may not start later than 12 bytes before the end, so this is the longest input
    // that has to be stored as literals alone.
    put("lz4", "twelve", ctrl(1, "abcdefghijkl"));
    put("lz4", "zeros_100", ctrl(2, QByteArray(100, '\0')));
    put("lz4", "mixed_4k", ctrl(3, pattern(4096, 11)));
    // Bit 7 makes lz4Source tile the payload to 65540 bytes plus 3 for each unit of the low six
    // bits: 65540 here, below the 65547 line, and 65540 + 63 * 3 = 65729 for large_u32, above it.
    put("lz4", "large_u16", ctrl(0x80, pattern(97, 12)));
    put("lz4", "large_u32", ctrl(0x80 | 0x3F, pattern(97, 13)));
    put("lz4", "large_shifted", ctrl(0xC0 | 0x10, text));
    if (g_large)
        put("lz4", "mixed_300k", ctrl(1, pattern(300000, 15)));

    // fuzzLz4State reads the control byte in its own way: the low four bits index its acceleration
    // table and bit 4 asks for limited output. So 0x09 means acceleration 17, where the block is
    // only checked by decoding it, while 0x10 means acceleration 1 with one byte too little room,
    // where the compressor has to return 0.
    put("lz4_state", "text", ctrl(0, text));
    put("lz4_state", "text_accel", ctrl(0x09, text));
    put("lz4_state", "text_limited", ctrl(0x10, text));
    put("lz4_state", "large_u32", ctrl(0x80 | 0x20, pattern(211, 14)));
}

// The game's text files: plugins.txt, INI lines, a plugin's header, the
// start of a .wav and unpack manifests, good and hostile.
void gameTextInputs()
{
    // MyMod.esp comes twice in different case, since fuzzGameText requires each name to be listed
    // once whatever its case. A byte order mark stands before the last name, not at the start of
    // the file.
    put("gametext", "plugins.txt",
        "# This file is used by the game to keep track of your downloaded content.\r\n"
        "*MyMod.esp\r\nOther.esm\r\n*  Spaced.esl  # note\r\n*mymod.ESP\r\n\xEF\xBB\xBF*Bom.esp\r\n");
    put("gametext", "custom.ini",
        "[Archive]\nsResourceArchiveList2 = A - Main.ba2, B - Textures.ba2 ,,\n;sResourceIndexFileList=x.ba2\n"
        "sResourceArchive2List=C - Main.ba2\nbInvalidateOlderFiles=1\n");
    QByteArray tes4("TES4", 4);
    // The lengths are given because the bytes hold zeros, at which a plain C string would end. 4 +
    // 8 + 12 make 24 bytes before HEDR.
    tes4 += QByteArray("\x10\x00\x00\x00\x01\x02\x00\x00", 8) + QByteArray(12, '\0') + "HEDR";
    put("gametext", "plugin_header", tes4);
    // The literal is split before "data" because \x00 would otherwise take the letters d and a as
    // further hex digits. The 44 counts the whole header, zeros included.
    put("gametext", "wav_pcm", QByteArray("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00"
                                          "\x44\xac\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00" "data\x00\x00\x00\x00",
                                          44));
    put("gametext", "manifest.json",
        "{\"archive\": \"MyMod - Main.ba2\", \"size\": 1234, \"state\": \"staged\", "
        "\"files\": [\"meshes/a.nif\", \"textures/b.dds\"], \"folders\": [\"meshes\", \"textures\"]}");
    // Taken from a folder /data, this path cleans to /etc/passwd, so the check in fuzzGameText
    // fails if the manifest is accepted.
    put("gametext", "manifest_climbs.json",
        "{\"archive\": \"x.ba2\", \"size\": 1, \"state\": \"unpacked\", "
        "\"files\": [\"meshes/../../etc/passwd\"], \"folders\": []}");
}

} // namespace

int main(int argc, char **argv)
{
    int arg = 1;
    // The option counts only as the first argument, and exactly one folder must follow: with
    // --large alone, argc is 2 but arg + 1 is 3, so the usage is shown.
    if (argc > 1 && QByteArray(argv[1]) == "--large") {
        g_large = true;
        ++arg;
    }
    if (argc != arg + 1) {
        std::fprintf(stderr, "usage: %s [--large] <seed folder>\n", argv[0]);
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[arg]);
    archives();
    ddsFiles();
    lz4Inputs();
    gameTextInputs();
    return 0;
}

/*
 * Keeps the rules as one constant table and looks rows up by their word. The table is built on the
 * first call of checkRules and lives until the program ends, so references to it or to its rows
 * can be kept. Level, wording and source of a rule are read from its row, which makes a change
 * there enough for code that goes through checkRule.
 */
#include "check/checkrules.h"

#include <cstring>

namespace {

// Shared texts for the source column. The rows hold plain pointers, so these must be arrays that
// outlive the table, as constants at namespace scope do.
constexpr char kScanners[] = "modders' texture scanners";
constexpr char kModders[] = "modders' documentation";
constexpr char kReader[] = "Korvo's reader";

} // namespace

const std::vector<CheckRule> &checkRules()
{
    using L = FindingLevel;
    // Rows are filled by position: id, level, says, source. A field added to CheckRule anywhere
    // but at the end shifts them. As a local static the table is built once, even when several
    // threads make the first call together.
    static const std::vector<CheckRule> table{
        {rule::kTextureNotDds, L::Error, "a file under textures/ is a DDS file (the game loads no other image)",
         kScanners},
        {rule::kDdsHeader, L::Error, "a DDS file has a header a texture archive can hold", kReader},
        {rule::kTextureBlockSize, L::Error,
         "block-compressed (BC1-BC7) width and height are multiples of 4 (else the game crashes)", kScanners},
        {rule::kTextureEdge, L::Error, "no texture edge is over 16384 pixels", kScanners},
        {rule::kTextureMips, L::Error, "the mip count is no more than the full chain down to 1 x 1", kScanners},
        {rule::kCubeFaces, L::Error, "a cube map has all six faces", kScanners},
        {rule::kTexturePowerOfTwo, L::Warning, "width and height are powers of two (cube maps aside)", kScanners},
        {rule::kTextureMapFormat, L::Warning,
         "normal maps (_n.dds) and specular maps (_s.dds) are BC1, BC3, BC5 or BC7", kScanners},
        {rule::kSoundFormat, L::Error,
         "sounds are .wav (PCM), .xwm or .fuz; the game plays no .mp3, .m4a, .ogg or .flac", kModders},
        {rule::kStoredKind, L::Warning, "sounds, .lip files and string tables are stored in an archive, not compressed",
         kModders},
        {rule::kJunk, L::Warning,
         "no Thumbs.db, desktop.ini, .DS_Store, *.bak, *.tmp, fomod/, empty file, *.dds.dds or \" - Copy\" ships",
         kModders},
        {rule::kVersionRefused, L::Error, "the archive's version is one the game reads (Fallout 4: 1, 7 and 8)",
         kModders},
        {rule::kVersionMismatch, L::Warning,
         "the archive's version suits every release: 7 and 8 load only in Fallout 4's current release; "
         "Starfield's own archives are 2 and 3",
         kModders},
        {rule::kNotLoaded, L::Error,
         "an archive is loaded: a plugin P.esp/.esm/.esl beside \"P - Main.ba2\", \"P - Textures.ba2\" or "
         "\"P - Voices_xx.ba2\", or an INI list naming it",
         kModders},
        {rule::kIniLine, L::Warning,
         "Fallout 76 loads a mod's archives only from Fallout76Custom.ini: the line to add is printed", kModders},
        {rule::kArchiveSize, L::Warning, "an archive is at most 4 GiB (the game's tools stop at about 4,000 MiB)",
         kModders},
        {rule::kArchiveCount, L::Warning,
         "Fallout 4 loads about 256 general and 255 texture archives in all, its own included (--max-general, "
         "--max-textures)",
         kModders},
        {rule::kUnreadable, L::Error, "the archive can be read", kReader},
        {rule::kDamaged, L::Error, "every item decodes to its declared size (what verify does)", kReader},
    };
    return table;
}

// Compares the text, not the pointer: the words are constexpr arrays in a header, so each source
// file has its own copy at its own address. id must be a zero-terminated string, not null.
const CheckRule &checkRule(const char *id)
{
    for (const CheckRule &r : checkRules())
        if (std::strcmp(r.id, id) == 0)
            return r;
    // A word without a row gets the first row, texture-not-dds, so a new word in the header needs
    // its row in the table too.
    return checkRules().front();
}

QString findingLevelName(FindingLevel level)
{
    // Whatever is not Error reads as "warning"; a third level would need its own case here.
    return level == FindingLevel::Error ? QStringLiteral("error") : QStringLiteral("warning");
}

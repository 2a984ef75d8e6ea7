// The rules korvo-cli check and the pack's own check apply, as one table:
// each rule's word (shown in brackets after a finding), its level, what it
// says in one line and where the rule comes from. The help, the manual page
// and the README describe the same rows.
//
// Error: the game will crash on it, refuse it or not load it. Warning: the
// game loads it, but it is not what the game expects or what a mod should
// ship.
#pragma once

#include <QString>

#include <vector>

enum class FindingLevel { Error, Warning };

struct CheckRule {
    const char *id; // "texture-block-size"
    FindingLevel level;
    const char *says; // "block-compressed width and height are multiples of 4 (else the game crashes)"
    const char *source; // "texture scanners' rules"
};

// Every rule, in the order the help lists them.
const std::vector<CheckRule> &checkRules();
// The rule of that word; every word the checks use is in the table.
const CheckRule &checkRule(const char *id);
// "error" or "warning".
QString findingLevelName(FindingLevel level);

// The words, for the checks to name their rules by.
namespace rule {
constexpr char kTextureNotDds[] = "texture-not-dds";
constexpr char kDdsHeader[] = "dds-header";
constexpr char kTextureBlockSize[] = "texture-block-size";
constexpr char kTextureEdge[] = "texture-edge";
constexpr char kTextureMips[] = "texture-mips";
constexpr char kCubeFaces[] = "cube-faces";
constexpr char kTexturePowerOfTwo[] = "texture-power-of-two";
constexpr char kTextureMapFormat[] = "texture-map-format";
constexpr char kSoundFormat[] = "sound-format";
constexpr char kStoredKind[] = "stored-kind";
constexpr char kJunk[] = "junk";
constexpr char kVersionRefused[] = "version-refused";
constexpr char kVersionMismatch[] = "version-mismatch";
constexpr char kNotLoaded[] = "not-loaded";
constexpr char kIniLine[] = "ini-line";
constexpr char kArchiveSize[] = "archive-size";
constexpr char kArchiveCount[] = "archive-count";
constexpr char kUnreadable[] = "unreadable";
constexpr char kDamaged[] = "damaged";
} // namespace rule

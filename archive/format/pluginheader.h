// The header record of a plugin file (.esp, .esm, .esl): what decides
// where the game puts it in the load order and whether it takes a slot.
//
// A plugin starts with a TES4 record, whose 24-byte header is: the type
// "TES4", the data size u32, the flags u32 (0x1 master, 0x200 light), the
// form id, version control and form version (unused here), all
// little-endian. A plugin is outside input: its bytes are checked before
// they are read.
#pragma once

#include <QByteArray>

#include <cstdint>

constexpr int kPluginHeaderSize = 24;
constexpr uint32_t kPluginMasterFlag = 0x1;
constexpr uint32_t kPluginLightFlag = 0x200;

struct PluginHeader {
    bool valid = false; // the bytes start with a whole TES4 record header
    uint32_t flags = 0;
    bool master() const { return (flags & kPluginMasterFlag) != 0; }
    bool light() const { return (flags & kPluginLightFlag) != 0; }
};

// The header of the plugin whose first bytes are given (any number of
// them: fewer than 24, or another type than TES4, is not valid).
PluginHeader parsePluginHeader(const QByteArray &firstBytes);

/*
 * Reads a plugin's header flags once the size and type of its first bytes are checked.
 */
#include "format/pluginheader.h"

PluginHeader parsePluginHeader(const QByteArray &firstBytes)
{
    PluginHeader h;
    if (firstBytes.size() < kPluginHeaderSize || !firstBytes.startsWith("TES4"))
        return h;
    const auto *b = reinterpret_cast<const unsigned char *>(firstBytes.constData());
    // Bytes 01 02 00 00 give 0x201, master and light.
    h.flags = uint32_t(b[8]) | uint32_t(b[9]) << 8 | uint32_t(b[10]) << 16 | uint32_t(b[11]) << 24;
    h.valid = true;
    return h;
}

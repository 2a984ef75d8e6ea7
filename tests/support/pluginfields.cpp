/*
 * Walks a record's 24-byte header and then its subrecords, each a 4-byte type, a 16-bit size and
 * the data. Reading stops at the first subrecord that overruns the file, keeping those before it.
 */
#include "pluginfields.h"

#include <QtEndian>

namespace {

template <typename T> T at(const QByteArray &b, int pos)
{
    return qFromLittleEndian<T>(reinterpret_cast<const uchar *>(b.constData()) + pos);
}

} // namespace

PluginFields readPluginFields(const QByteArray &file)
{
    PluginFields f;
    if (file.size() < 24)
        return f;
    f.type = file.left(4);
    f.dataSize = at<uint32_t>(file, 4);
    f.flags = at<uint32_t>(file, 8);
    f.formId = at<uint32_t>(file, 12);
    f.versionControl = at<uint32_t>(file, 16);
    f.formVersion = at<uint16_t>(file, 20);
    f.unknown = at<uint16_t>(file, 22);
    int pos = 24;
    while (pos + 6 <= file.size()) {
        const int size = at<uint16_t>(file, pos + 4);
        if (pos + 6 + size > file.size())
            return f;
        f.subrecords.append({file.mid(pos, 4), file.mid(pos + 6, size)});
        pos += 6 + size;
    }
    // One subrecord with 4 data bytes ends at 24 + 6 + 4 = 34, and dataSize must then be 10.
    f.complete = pos == file.size() && f.dataSize == uint32_t(file.size() - 24);
    return f;
}

/*
 * Turns a path into a record of byte offsets, lengths and hashes, and orders such records for the
 * archive. Building locates the file name, extension and folder by scanning the raw bytes, and
 * ends with a sort key cut from the archive name. The comparison reads just that key and the
 * folder depth, so both must be set before a list is sorted.
 */
#include "write/pathrecord.h"

#include <algorithm>

std::unique_ptr<PathRecord> buildPathRecord(const char *pathBytes, uint16_t length, uint16_t rootPrefixLen,
                                            const Crc32Table &table)
{
    if (!pathBytes || length < 2)
        return nullptr;
    const auto *p = reinterpret_cast<const uint8_t *>(pathBytes);
    if (p[length - 1] == '/')
        return nullptr;

    int slash = -1;
    // Index 0 is not searched, so "/a" is refused like a path without a slash.
    for (int i = length - 1; i >= 1; --i) {
        if (p[i] == '/') {
            slash = i;
            break;
        }
    }
    if (slash < 0)
        return nullptr;
    const int nameStart = slash + 1;
    // Checked before the lengths are narrowed to one byte below. A prefix longer than the path
    // gives a negative number and passes here, but is refused further down.
    if ((rootPrefixLen == 0 ? length - nameStart : length - int(rootPrefixLen)) > kMaxArchiveNameBytes)
        return nullptr;

    auto rec = std::make_unique<PathRecord>();
    rec->path = QByteArray(pathBytes, length);
    rec->length = length;
    rec->flags = 0;
    rec->nameStart = uint16_t(nameStart);
    rec->nameLength = uint8_t(length - rec->nameStart);

    int dot = -1;
    for (int i = length - 1; i >= rec->nameStart; --i) {
        if (p[i] == '.') {
            dot = i;
            break;
        }
    }
    if (dot >= 0) {
        rec->extStart = uint16_t(dot + 1);
        rec->extLength = uint8_t(length - rec->extStart);
        uint32_t ext = 0;
        // "dds" becomes 0x00736464.
        for (int k = 0; k < 4 && k < rec->extLength; ++k)
            ext |= uint32_t(p[rec->extStart + k]) << (8 * k);
        rec->extension = ext;
        // The hash leaves out the dot and extension: for "a.dds", 5 - 3 - 1 = 1 byte.
        rec->nameHash = table.hash(p + rec->nameStart, uint32_t(rec->nameLength - rec->extLength - 1), false);
    } else {
        rec->extStart = length;
        rec->extLength = 0;
        rec->extension = 0;
        rec->nameHash = table.hash(p + rec->nameStart, rec->nameLength, false);
    }

    if (rootPrefixLen == 0) {
        rec->relStart = rec->dirStart = rec->nameStart;
        rec->dirLength = 0;
        rec->dirDepth = 0;
        rec->dirHash = 0;
    } else {
        if (rootPrefixLen > rec->nameStart)
            return nullptr;
        rec->relStart = rec->dirStart = rootPrefixLen;
        // A file directly in the root has no folder; the subtraction below would give -1 and wrap
        // to 255.
        if (rec->nameStart == rec->relStart) {
            rec->dirLength = 0;
            rec->dirDepth = 0;
            rec->dirHash = 0;
        } else {
            rec->dirLength = uint8_t(rec->nameStart - rec->relStart - 1);
            uint8_t depth = 0;
            rec->dirHash = table.hash(p + rec->relStart, rec->dirLength, true, &depth);
            rec->dirDepth = depth;
        }
    }

    rec->sortKey = rec->path.mid(rec->relStart);
    // '_' sorts below the lower-case letters and '|' above them, so underscores come after
    // letters.
    std::replace(rec->sortKey.begin(), rec->sortKey.end(), '_', '|');
    return rec;
}

bool pathRecordLess(const PathRecord &a, const PathRecord &b)
{
    const char *ka = a.sortKey.constData();
    const char *kb = b.sortKey.constData();
    const int la = a.sortKey.size();
    const int lb = b.sortKey.size();
    int slashesA = 0;
    int slashesB = 0;
    for (int i = 0;; ++i) {
        const bool endA = i >= la;
        const bool endB = i >= lb;
        if (endA || endB)
            return endA && !endB;
        const char ca = ka[i];
        const char cb = kb[i];
        if (ca == '/')
            ++slashesA;
        if (cb == '/')
            ++slashesB;
        if (ca == cb)
            continue;
        // A key is in its file name once as many slashes have passed as its folder depth, so
        // dirDepth must match the slashes in sortKey.
        const bool inNameA = slashesA == a.dirDepth;
        const bool inNameB = slashesB == b.dirDepth;
        // The folder that ends first sorts first ("a/x" before "ab/x"), unless b is already in its
        // file name.
        if (ca == '/')
            return !inNameB;
        if (cb == '/')
            return inNameA;
        // Files come before subfolders at the same level: "b.nif" sorts before "a/c.nif".
        if (inNameA != inNameB)
            return inNameA;
        // Signed comparison puts bytes from 0x80 up before ASCII, whatever the platform's plain
        // char is.
        return static_cast<signed char>(ca) < static_cast<signed char>(cb);
    }
}

void sortPathRecords(std::vector<PathRecord> &list)
{
    std::sort(list.begin(), list.end(), pathRecordLess);
}

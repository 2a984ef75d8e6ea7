// Changing the version number of an archive without repacking it.
//
// Versions 1, 7 and 8 share one layout (header, general and texture
// records): they differ only in the header's version field, which tells a
// game's release whether it may load the archive. Such an archive becomes
// another of the three by that field alone; every other byte stays. Other
// versions have layouts of their own and are refused.
//
// The new archive is a complete new file, written privately in the
// destination's folder and moved over the destination in one step
// (savefile.h): the destination, which may be the archive itself, is the
// old file or the whole new one at every moment.
#pragma once

#include <QString>

#include <cstdint>

// True for 1, 7 and 8.
bool versionSharesFirstLayout(uint32_t version);

struct VersionChange {
    bool ok = false;
    uint32_t from = 0; // the version read (when the header could be read)
    QString error; // why nothing was written
};

// Writes archivePath with version into outPath (archivePath itself when
// empty). version must be 1, 7 or 8, and so must the archive's.
VersionChange changeArchiveVersion(const QString &archivePath, const QString &outPath, uint32_t version);

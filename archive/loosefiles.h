// Loose files to archive: naming, the duplicate test and the folder scan,
// without any user interface, so that the window and korvo-cli share them.
//
// A file's archive name is its path, lower-cased and in the local 8-bit
// encoding, without the first rootPrefixLen bytes: the path of the folder
// that holds the scanned folder, up to and including its last '/'. So every
// name begins with the scanned folder's own name (scanning c:/mods/mymod
// names mymod/readme.txt and mymod/textures/rock.dds). With rootPrefixLen 0
// a file is named by its bare file name.
//
// The order of events follows the window's loader: beforeEntry is called
// when a scan starts and before every entry of a folder; the GUI processes
// events in it and answers whether Cancel was pressed. The root is set by a
// scan that is not nested, and only while root.rootName is empty, so a
// caller that wants every folder named from itself resets the root first.
#pragma once

#include "crc32.h"
#include "pathrecord.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

struct LooseFileRoot {
    uint8_t rootPrefixLen = 0; // leading path bytes that are not part of the archive name
    QString rootName; // lower-cased name of the scanned root folder; "" = not set
};

// A file or folder that could not be added, and why.
struct RefusedPath {
    QString path; // as given or found on disk; "" when a path was not given at all
    QString reason;
    bool folder = false;
};
using RefusedPaths = std::vector<RefusedPath>;

namespace loosecode {
constexpr int kAdded = 1; // added, or skipped as a duplicate
constexpr int kCancelled = 0;
constexpr int kNotAdded = -2; // no record could be built for the path
} // namespace loosecode

// The archive name of a lower-cased path in the local 8-bit encoding.
QByteArray looseArchiveName(const QByteArray &lowerPath, uint8_t rootPrefixLen);

// Whether a record of list has exactly this archive name.
bool containsArchiveName(const std::vector<PathRecord> &list, const QByteArray &archiveName);

// The archive names of a list's records, kept beside a long list so that the
// duplicate test does not compare every new file with every record. The
// caller keeps it equal to the list's names (empty both, or rebuild it).
using ArchiveNameIndex = QSet<QByteArray>;
ArchiveNameIndex archiveNameIndex(const std::vector<PathRecord> &list);

// Adds the file at path (as found on disk, '/' separators) to list, unless a
// record of the same archive name is there already. Returns kAdded, or
// kNotAdded when no record can be built (no '/', a full path over 255
// bytes, or a file name that begins inside the root prefix); then path is
// appended to refused, with its reason, when given. With index, the duplicate test looks the
// name up there, and an added record's name is put into it.
int addLooseFile(std::vector<PathRecord> &list, const QString &path, const LooseFileRoot &root, const Crc32Table &table,
                 RefusedPaths *refused = nullptr, ArchiveNameIndex *index = nullptr);

// Adds path: a single file, or a folder with all its sub-folders (entries in
// QDir's default order: by name ignoring case, no hidden entries). Returns
// kCancelled as soon as beforeEntry answers false; the failure code of a
// sub-folder scan that failed; the result of the last entry, which is
// kNotAdded when that was a file that could not be added; otherwise kAdded.
// A link to a folder that is being scanned already (one that contains the
// link) is not followed: that would never end. Every file or folder that
// could not be added is appended to refused when given; index as for
// addLooseFile. filesSeen, when given, counts every file the
// scan met: added, skipped as a duplicate or refused.
int scanLooseFolder(std::vector<PathRecord> &list, const QString &path, bool nested, LooseFileRoot &root,
                    const Crc32Table &table, const std::function<bool()> &beforeEntry, RefusedPaths *refused = nullptr,
                    ArchiveNameIndex *index = nullptr, int *filesSeen = nullptr);

// Loose files to archive: the list they go into, their naming, the duplicate
// test and the folder scan, without any user interface, so that the window
// and korvo-cli share them.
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

#include "format/crc32.h"
#include "write/pathrecord.h"

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QString>

#include <functional>
#include <vector>

// The records of the loose files to archive, each archive name at most once
// and never both as a file and as a folder (the two could not be extracted
// side by side), with an index of the names and one of the folders that only
// the list itself changes, so that they always agree with the records.
class LooseFileList {
public:
    size_t size() const { return m_records.size(); }
    bool empty() const { return m_records.empty(); }
    const PathRecord &operator[](size_t i) const { return m_records[i]; }
    std::vector<PathRecord>::const_iterator begin() const { return m_records.begin(); }
    std::vector<PathRecord>::const_iterator end() const { return m_records.end(); }
    const std::vector<PathRecord> &records() const { return m_records; }
    // The records for the writer, which sets their scratch fields (chunk
    // table position, chunk count, cube-map flag). Nothing may add, remove,
    // reorder or rename records through it.
    std::vector<PathRecord> &recordsForWriter() { return m_records; }

    // The record of this archive name, or null.
    const PathRecord *find(const QByteArray &archiveName) const;
    bool contains(const QByteArray &archiveName) const { return find(archiveName) != nullptr; }
    // A record that archiveName cannot stand beside: one whose folders
    // include archiveName (asFolder true: archiveName is the name of a
    // folder of that record), or one named like a folder of archiveName
    // (asFolder false). Null when there is none.
    const PathRecord *folderClash(const QByteArray &archiveName, bool *asFolder = nullptr) const;
    // Appends rec unless a record of the same archive name is there or a
    // folder clash stands in its way; returns whether it was appended.
    bool append(PathRecord rec);
    // Sorts the records into archive order (pathRecordLess).
    void sort();
    // Empties the list; its capacity stays for the next load.
    void clear();

private:
    void indexFolders(const QByteArray &archiveName);

    std::vector<PathRecord> m_records;
    QHash<QByteArray, size_t> m_index; // archive name -> position in m_records
    // Every folder of the archive names -> the name of one record below it;
    // a folder's own folders are always there with it.
    QHash<QByteArray, QByteArray> m_folders;
};

struct LooseFileRoot {
    uint16_t rootPrefixLen = 0; // leading path bytes that are not part of the archive name
    QString rootName; // lower-cased name of the scanned root folder; "" = not set
};

// A file or folder that could not be added, and why.
struct RefusedPath {
    QString path; // as given or found on disk; "" when no path was given
    QString reason;
    bool folder = false;
};
using RefusedPaths = std::vector<RefusedPath>;

// How adding a loose file or scanning a folder ended.
enum class LooseCode {
    Added, // added, or skipped as a duplicate
    Cancelled,
    NotAdded, // the file was refused
};

// The archive name of a lower-cased path in the local 8-bit encoding.
QByteArray looseArchiveName(const QByteArray &lowerPath, uint16_t rootPrefixLen);

// Adds the file (as found on disk, '/' separators) to list. A file whose
// archive name is taken already is skipped: silently when it is the file
// that holds the name (the same device and inode, whether reached through a
// symbolic link or a hard link), as one refused with the other file's path
// when it is another file. Returns Added, or NotAdded when the file cannot be
// archived: it is not a file (a pipe, socket or device), its archive name
// holds a backslash (which readers take for a folder separator) or is one
// Windows cannot hold ("a name Windows cannot hold", windowsnames.h), its
// archive name is a folder of a file in the list or has such a file's name
// as one of its folders (refused with that file's path), or no record can
// be built for it (no '/', an archive name over 255 bytes, a file name that
// begins inside the root prefix); the folders above the archive name may
// be as deep as the system allows. Every refusal is appended to refused,
// with its reason, when given.
LooseCode addLooseFile(LooseFileList &list, const QFileInfo &file, const LooseFileRoot &root, const Crc32Table &table,
                 RefusedPaths *refused = nullptr);

// How a folder scan lists its folders.
struct LooseScanOptions {
    // Hidden files and folders (a leading '.', or the hidden attribute) are
    // archived like any other; false leaves them out, as the window does.
    bool includeHidden = false;
};

// Adds path: a single file, or a folder with all its sub-folders (entries in
// QDir's default order: by name ignoring case, no hidden entries unless
// options.includeHidden). A folder is named the same however it is spelt
// ("mod", "mod/", "x/../mod"). Returns Cancelled as soon as beforeEntry
// answers false, and for a single file the result of addLooseFile; a folder
// scan visits every entry and returns Added, whatever it had to refuse.
// Refused, with their reasons, are: files as in addLooseFile, a folder that
// cannot be read, an entry whose name the file system's encoding cannot
// decode, an entry that is neither file nor folder, a folder whose name
// holds a backslash or is one Windows cannot hold (reported once, for all
// it holds), and a link to a folder that is being scanned already
// (one that contains the link), which is not followed as that would never
// end.
// The program's own work files are passed by, never archived: pack staging
// folders (".korvo-pack-*") and the temporaries of saves and extractions
// (".korvo-*.tmp").
// filesSeen, when given, counts every file the scan met: added, skipped or
// refused.
LooseCode scanLooseFolder(LooseFileList &list, const QString &path, bool nested, LooseFileRoot &root, const Crc32Table &table,
                    const std::function<bool()> &beforeEntry, RefusedPaths *refused = nullptr, int *filesSeen = nullptr,
                    const LooseScanOptions &options = {});

// Adds path, a file or a folder with all its sub-folders, naming every file
// by its path relative to rootFolder, lower-cased: rootFolder/Meshes/A.nif
// becomes meshes/a.nif, whether path is "Meshes", "Meshes/A.nif" or "." (all
// of rootFolder) or the same spelt from the current folder or in full. A
// relative path is taken from rootFolder (a relative rootFolder from the
// current folder). Refused, and not scanned, are a path outside rootFolder
// once "." and ".." are resolved (links are not followed for this test, so
// a link inside rootFolder is archived under its own name), a path that
// does not exist, a rootFolder that is not a folder, and one whose path is
// over 65535 bytes. Returns
// NotAdded for those, otherwise as scanLooseFolder.
LooseCode addLooseBelowRoot(LooseFileList &list, const QString &rootFolder, const QString &path, const Crc32Table &table,
                      const std::function<bool()> &beforeEntry = {}, RefusedPaths *refused = nullptr,
                      int *filesSeen = nullptr, const LooseScanOptions &options = {});

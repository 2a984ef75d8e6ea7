// Entry names as extraction writes them: which names it refuses and why,
// in one check that extraction and verification share, and the test that a
// path stays inside the output folder.
#pragma once

#include "format/extractresult.h"
#include "system/pathstate.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>

class Ba2Archive;

// The verdict on one name: Complete, or the extraction code of the refusal
// (ExtractCode::UnsafeName for a name that leads outside the output folder,
// ExtractCode::InvalidName for one that cannot be a file there) with the reason.
struct NameVerdict {
    ExtractCode code = ExtractCode::Complete;
    QString reason; // "the name is empty", ...
    bool ok() const { return code == ExtractCode::Complete; }
};

class EntryNameCheck {
public:
    // Takes in every name of the archive (read, not closed), so that a name
    // that is also another entry's folder is seen from both sides.
    explicit EntryNameCheck(const Ba2Archive &archive);

    // The verdict on entry index: refused are empty names, names that lead
    // outside the folder (absolute, a drive, a ".." part), names that end in
    // "/" or in a "." part, names that begin with white space (the folder
    // step trims them, so their folders would be made under another name),
    // names that hold a control character (U+0001 to U+001F, which Windows
    // refuses in a name: ESC, tabs and line breaks among them), names with
    // a part longer than 255 bytes, names longer than the system's limit
    // for a path (4095 bytes here), and a name that another entry's name
    // uses as a folder ("x" beside "x/y"), both of the pair.
    NameVerdict check(uint32_t index) const;

private:
    const Ba2Archive &m_archive;
    // Each name, and each folder that a name puts its file in, with the
    // first entry that has it.
    std::unordered_map<std::string_view, uint32_t> m_files;
    std::unordered_map<std::string_view, uint32_t> m_folders;
};

// True when name (as the archive stores it, "/" separated) stays inside the
// folder it is extracted to: not absolute, no drive prefix, no ".." part.
bool isSafeEntryName(const QString &name);

// True when path is folder itself or lies below it; both are canonical
// paths with "/" separators. A root folder ("/", "C:/") ends in "/" already.
bool isInsideFolder(const QString &folder, const QString &path);

// True when the deepest existing part of path (the file itself, or the
// nearest folder above it, down to its first prefixLength characters, the
// output folder) resolves inside root, the output folder's canonical path.
// An existing symbolic link that leads elsewhere, or that leads nowhere,
// fails. Only reads the file system.
bool staysInside(const QString &root, int prefixLength, const QString &path);

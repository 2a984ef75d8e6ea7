// Entries that would be written to one output path. Names that differ as
// bytes can still name one file: "gen/./a.txt" and "gen//a.txt" are
// "gen/a.txt", a name cut at a NUL byte is the name before it, on Windows
// "gen/a.txt." and "gen/a.txt " are "gen/a.txt" too, and where
// the output folder ignores letter case "A.txt" is "a.txt". Extraction
// compares every chosen entry's path before it writes anything, and
// verification every entry's, so that no entry silently overwrites
// another.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class Ba2Archive;

struct OutputClash {
    uint32_t index = 0; // an entry whose output path another entry has too
    uint32_t other = 0; // that other entry: the next one for the first of a group, else the first
};

// The output path that entry name (as entryNameText gives it) is written
// to, as a key to compare: without empty and "." parts, on Windows without
// the dots and spaces that end a part, and case-folded when ignoreCase is
// set.
QString outputPathKey(const QString &name, bool ignoreCase);

// The clashes among the entries given (in archive order), one per entry
// that clashes, in entry order.
std::vector<OutputClash> findOutputClashes(const Ba2Archive &archive, const std::vector<uint32_t> &entries,
                                           bool ignoreCase);

// "the same output path as entry N", N counting from 1.
QString outputClashReason(uint32_t other);

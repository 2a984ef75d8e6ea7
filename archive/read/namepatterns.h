// Choosing entries by name: the wildcard patterns that korvo-cli takes for
// a partial extraction, usable by any front end.
//
// A pattern is matched against the whole entry name as the archive holds it
// after reading ("/" separators), ignoring letter case:
//   *       any run of characters, "/" included ("*.dds" is every texture,
//           "textures/armor/*" the whole tree below that folder)
//   ?       any one character
//   [...]   one character of the class: single characters and ranges
//           ("[a-c]"); "[!...]" or "[^...]" negates it; a "]" right after
//           the opening bracket (or its "!"/"^") and a "-" at either end
//           stand for themselves; a "[" that is never closed is a plain "["
//   \       a "/" (names never hold a backslash: the reader turns each one
//           into "/"), so that names typed the Windows way match too
// Every other character stands for itself. As in tar, a pattern that
// matches a folder matches everything below it too: "meshes" and "meshes/"
// choose every entry under meshes/, as "meshes/*" does, and "m?shes"
// chooses meshes/a.nif; "meshes" still does not choose meshes.txt.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class Ba2Archive;

// Compiled patterns, in the order they were given.
using NamePatternList = std::vector<QRegularExpression>;

// Compiles every pattern of globs into out (replacing its content). False
// when one of them is not a valid pattern (a range whose ends are out of
// order, "[z-a]"); *error then says which and why, and out is empty.
bool compileNamePatterns(const QStringList &globs, NamePatternList &out, QString *error = nullptr);

// True when name matches at least one of patterns (never for an empty list).
bool matchesNamePattern(const QString &name, const NamePatternList &patterns);

// The indexes of the entries of a read archive that match some pattern of
// include (every entry when include is empty) and no pattern of exclude, in
// archive order.
std::vector<uint32_t> selectEntries(const Ba2Archive &archive, const NamePatternList &include,
                                    const NamePatternList &exclude);

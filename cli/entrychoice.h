// Which entries korvo-cli extract writes: those a pattern matches or a name
// list names (every entry when neither is given), less those an --exclude
// pattern matches; and which patterns and names matched no entry at all,
// so that a mistyped one is never passed over in silence.
#pragma once

#include "read/namepatterns.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class Ba2Archive;

struct EntryChoice {
    std::vector<uint32_t> chosen; // in archive order
    QStringList unmatchedPatterns; // in the order given
    QStringList unmatchedNames;
};

class EntryChooser {
public:
    // patterns and excludes in the pattern language of namepatterns.h;
    // names are whole entry names as list prints them (letter case and
    // "\" for "/" aside), from a list that was given when namesGiven, even
    // an empty one. False for an invalid pattern, with *error saying which.
    bool prepare(const QStringList &patterns, const QStringList &excludes, const QStringList &names, bool namesGiven,
                 QString *error);

    // Whether the user chose entries at all, rather than the whole archive.
    bool chooses() const { return m_chooses; }

    EntryChoice choose(const Ba2Archive &archive) const;

private:
    QStringList m_patternTexts;
    NamePatternList m_patterns;
    NamePatternList m_excludes;
    QStringList m_names;
    QHash<QString, int> m_nameIndex; // a name as compared -> its position in m_names
    bool m_chooses = false;
};

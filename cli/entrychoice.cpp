/*
 * Compiles the patterns and indexes the listed names once, then tests an archive's entries against
 * both in a single pass. prepare must have succeeded before choose is called. choose keeps its
 * record of used patterns and names in local flags, so one prepared chooser can serve several
 * archives without results mixing.
 */
#include "entrychoice.h"

#include "format/entrynametext.h"
#include "read/ba2archive.h"

namespace {

// A name as it is compared: "/" for "\", letter case folded.
QString comparable(const QString &name)
{
    QString s = name;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return s.toCaseFolded();
}

} // namespace

bool EntryChooser::prepare(const QStringList &patterns, const QStringList &excludes, const QStringList &names,
                           bool namesGiven, QString *error)
{
    if (!compileNamePatterns(patterns, m_patterns, error) || !compileNamePatterns(excludes, m_excludes, error))
        return false;
    m_patternTexts = patterns;
    m_names.clear();
    m_nameIndex.clear();
    // Names that differ only in letter case or slash direction share one key, and the first
    // spelling is kept: "A\b.nif" and "a/B.nif" give one position in m_names and at most one
    // unmatched report.
    for (const QString &name : names) {
        const QString key = comparable(name);
        if (!m_nameIndex.contains(key)) {
            m_nameIndex.insert(key, m_names.size());
            m_names << name;
        }
    }
    m_chooses = !patterns.isEmpty() || namesGiven;
    return true;
}

EntryChoice EntryChooser::choose(const Ba2Archive &archive) const
{
    EntryChoice choice;
    std::vector<bool> patternUsed(m_patterns.size(), false);
    std::vector<bool> nameUsed(size_t(m_names.size()), false);
    for (uint32_t i = 0; archive.entries && i < archive.fileCount; ++i) {
        const QString name = entryNameText(archive.entries[i].name);
        bool chosen = !m_chooses;
        for (size_t p = 0; p < m_patterns.size(); ++p) {
            // An unused pattern is tried even on an entry already chosen, so that its use is
            // recorded; a used one is tried only while the entry still needs choosing.
            if ((!chosen || !patternUsed[p]) && m_patterns[p].match(name).hasMatch()) {
                chosen = true;
                patternUsed[p] = true;
            }
        }
        if (!m_nameIndex.isEmpty()) {
            const auto it = m_nameIndex.constFind(comparable(name));
            if (it != m_nameIndex.constEnd()) {
                chosen = true;
                nameUsed[size_t(it.value())] = true;
            }
        }
        // Excludes are applied after the flags are set, so a pattern whose matches are all
        // excluded does not count as unmatched.
        if (chosen && !matchesNamePattern(name, m_excludes))
            choice.chosen.push_back(i);
    }
    for (size_t p = 0; p < m_patterns.size(); ++p) {
        if (!patternUsed[p])
            choice.unmatchedPatterns << m_patternTexts[int(p)];
    }
    for (int n = 0; n < m_names.size(); ++n) {
        if (!nameUsed[size_t(n)])
            choice.unmatchedNames << m_names[n];
    }
    return choice;
}

/*
 * Holds a table of name patterns, each row giving a label, a pattern, a name and whether the
 * pattern matches that name. The rows fix a matching rule from both sides where they can, with a
 * name that just fits and one that just fails. A pattern has to cover the whole name, letter case
 * does not count, and characters special to regular expressions stand for themselves.
 */
#include "namepatterncases.h"

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference and the labels.
const QVector<NamePatternCase> &namePatternCases()
{
    static const QVector<NamePatternCase> cases{
        {"star crosses folders", QStringLiteral("*.dds"), QStringLiteral("textures/armor/a.dds"), true},
        {"star at the top level", QStringLiteral("*.dds"), QStringLiteral("a.dds"), true},
        {"dot is a dot", QStringLiteral("*.dds"), QStringLiteral("textures/adds"), false},
        {"whole name, not a part", QStringLiteral("*.dds"), QStringLiteral("a.dds.bak"), false},
        {"folder tree", QStringLiteral("textures/armor/*"), QStringLiteral("textures/armor/iron/helmet.dds"), true},
        {"folder tree, not its neighbour", QStringLiteral("textures/armor/*"), QStringLiteral("textures/armory/a.dds"),
         false},
        {"no star: exact name", QStringLiteral("meshes/a.nif"), QStringLiteral("meshes/a.nif"), true},
        {"no star: longer name", QStringLiteral("meshes/a.nif"), QStringLiteral("meshes/a.nif2"), false},
        {"letter case", QStringLiteral("TEXTURES/*.DDS"), QStringLiteral("textures/Armor/a.dds"), true},
        {"letter case beyond ASCII", QStringLiteral("ÄRGER/*"), QStringLiteral("ärger/x.txt"), true},
        {"question mark: one character", QStringLiteral("a?.txt"), QStringLiteral("ab.txt"), true},
        {"question mark: not two", QStringLiteral("a?.txt"), QStringLiteral("abc.txt"), false},
        {"question mark: not none", QStringLiteral("a?.txt"), QStringLiteral("a.txt"), false},
        {"question mark: one letter of several bytes", QStringLiteral("?.txt"), QStringLiteral("é.txt"), true},
        {"question mark: a separator", QStringLiteral("a?b"), QStringLiteral("a/b"), true},
        {"class", QStringLiteral("f[0-2].txt"), QStringLiteral("f1.txt"), true},
        {"class: outside the range", QStringLiteral("f[0-2].txt"), QStringLiteral("f3.txt"), false},
        {"class: letters in either case", QStringLiteral("[a-c]*"), QStringLiteral("Bat"), true},
        {"class: list", QStringLiteral("[xz].txt"), QStringLiteral("z.txt"), true},
        {"class: negated with !", QStringLiteral("[!x].txt"), QStringLiteral("x.txt"), false},
        {"class: negated with ^", QStringLiteral("[^x].txt"), QStringLiteral("y.txt"), true},
        {"class: bracket first", QStringLiteral("[]a]"), QStringLiteral("]"), true},
        {"class: dash last", QStringLiteral("[a-]"), QStringLiteral("-"), true},
        {"class: dash first", QStringLiteral("[-a]"), QStringLiteral("-"), true},
        {"class: open bracket inside", QStringLiteral("[[]x"), QStringLiteral("[x"), true},
        {"unclosed bracket is plain", QStringLiteral("[abc"), QStringLiteral("[abc"), true},
        {"regex characters are plain", QStringLiteral("a+b(1)$^|{2}.txt"), QStringLiteral("a+b(1)$^|{2}.txt"), true},
        {"regex characters do not act", QStringLiteral("a+b.txt"), QStringLiteral("aab.txt"), false},
        {"backslash is a separator", QStringLiteral("textures\\*"), QStringLiteral("textures/a.dds"), true},
        {"star matches nothing too", QStringLiteral("a*"), QStringLiteral("a"), true},
        {"star alone matches every name", QStringLiteral("*"), QStringLiteral("x/y/z"), true},
        {"line break inside a name", QStringLiteral("a*b"), QStringLiteral("a\nb"), true},
    };
    return cases;
}

// The table of name patterns and the names they match or do not, shared
// by the tests of the patterns themselves and of Select Entries in the
// window, so that both front ends are held to the same cases.
#pragma once

#include <QString>
#include <QVector>

struct NamePatternCase {
    const char *tag;
    QString pattern;
    QString name;
    bool matches;
};

const QVector<NamePatternCase> &namePatternCases();

// What a check found: one finding per rule broken, naming the file (and
// the entry, inside an archive), the rule and why, with the rule's level.
#pragma once

#include "check/checkrules.h"

#include <QString>
#include <QStringList>

#include <vector>

struct Finding {
    FindingLevel level = FindingLevel::Error;
    const char *rule = ""; // a word of checkrules.h
    QString file; // the file or archive, as the check was given it
    QString entry; // the entry inside the archive; "" for a file
    QString message; // one line: "30 x 30 BC1_UNORM: ..."
};

struct CheckReport {
    std::vector<Finding> findings;
    bool cancelled = false;

    // Adds a finding of the rule, at the rule's level.
    void add(const char *rule, const QString &file, const QString &entry, const QString &message);
    int errors() const;
    int warnings() const;
    // Errors first, each level in the order found.
    void sortErrorsFirst();
};

// "error: FILE: ENTRY: MESSAGE [rule]" (no ENTRY for a file).
QString findingLine(const Finding &f);
// "2 errors, 1 warning", "no findings".
QString findingCount(const CheckReport &report);

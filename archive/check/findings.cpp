/*
 * Keeps a check's findings, counts and orders them, and turns them into text. The level is fixed
 * when a finding is added, so counting, sorting and printing go by that stored level.
 */
#include "check/findings.h"

#include <algorithm>

void CheckReport::add(const char *rule, const QString &file, const QString &entry, const QString &message)
{
    // The rule pointer is kept without copying its text, so that text must outlive the report, as
    // a string literal does.
    findings.push_back({checkRule(rule).level, rule, file, entry, message});
}

int CheckReport::errors() const
{
    return int(std::count_if(findings.begin(), findings.end(),
                             [](const Finding &f) { return f.level == FindingLevel::Error; }));
}

int CheckReport::warnings() const
{
    // Whatever is not an error counts as a warning here.
    return int(findings.size()) - errors();
}

void CheckReport::sortErrorsFirst()
{
    // The stable sort is what keeps each level in the order found.
    std::stable_sort(findings.begin(), findings.end(), [](const Finding &a, const Finding &b) {
        return a.level == FindingLevel::Error && b.level != FindingLevel::Error;
    });
}

QString findingLine(const Finding &f)
{
    QString line = findingLevelName(f.level) + QStringLiteral(": ") + f.file;
    if (!f.entry.isEmpty())
        line += QStringLiteral(": ") + f.entry;
    return line + QStringLiteral(": ") + f.message + QStringLiteral(" [") + QLatin1String(f.rule) + QLatin1Char(']');
}

QString findingCount(const CheckReport &report)
{
    const int e = report.errors();
    const int w = report.warnings();
    if (e == 0 && w == 0)
        return QStringLiteral("no findings");
    // Zero takes the plural: "0 errors, 1 warning".
    return QStringLiteral("%1 %2, %3 %4")
        .arg(e)
        .arg(e == 1 ? QStringLiteral("error") : QStringLiteral("errors"))
        .arg(w)
        .arg(w == 1 ? QStringLiteral("warning") : QStringLiteral("warnings"));
}

/*
 * Turns each failure of a report into one line, in the report's order.
 */
#include "extractreport.h"

QStringList failureLines(const ExtractReport &report)
{
    QStringList out;
    for (const ExtractFailure &f : report.failures)
        out << QStringLiteral("%1 %2 %3 | %4").arg(f.index).arg(extractCodeNumber(f.code)).arg(f.text, f.detail);
    return out;
}

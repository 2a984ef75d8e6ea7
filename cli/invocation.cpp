/*
 * Turns parsed arguments into checked values and reports wrong ones on standard error. The value
 * readers return true and leave out untouched when the option is absent, so out must hold the
 * default beforehand. They return false only after the error has been printed.
 */
#include "command.h"
#include "exitstatus.h"
#include "output.h"

int CliInvocation::usageError(const QString &why) const
{
    const QString synopsis = QString::fromUtf8(command.synopsis).section(QLatin1Char('\n'), 0, 0);
    cliError(QStringLiteral("%1; usage: korvo-cli %2 %3").arg(why, QLatin1String(command.name), synopsis));
    return exitstatus::kUsage;
}

int CliInvocation::oneOperand(const QString &what) const
{
    // 0 means there is exactly one operand; any other result is the exit status for an error
    // already reported.
    if (args.operands.size() == 1)
        return 0;
    return usageError(args.operands.isEmpty() ? QStringLiteral("no %1 given").arg(what)
                                              : QStringLiteral("one %1 at a time").arg(what));
}

void CliInvocation::invalidValue(const ParsedArgs::Given &given) const
{
    cliError(QStringLiteral("invalid value '%1' for %2").arg(given.value, given.spelling));
}

bool CliInvocation::intValue(const char *longName, int lo, int hi, int &out) const
{
    const ParsedArgs::Given *g = args.last(longName);
    if (!g)
        return true;
    bool ok = false;
    const int v = g->value.toInt(&ok);
    // The bounds are inclusive, and ok is false for text that is no number or does not fit an int.
    if (!ok || v < lo || v > hi) {
        invalidValue(*g);
        return false;
    }
    out = v;
    return true;
}

bool CliInvocation::choiceValue(const char *longName, const QStringList &choices, int &out) const
{
    const ParsedArgs::Given *g = args.last(longName);
    if (!g)
        return true;
    // The match is exact, letter case included, and the result is a position, so reordering
    // choices changes what out means.
    const int at = choices.indexOf(g->value);
    if (at < 0) {
        invalidValue(*g);
        return false;
    }
    out = at;
    return true;
}

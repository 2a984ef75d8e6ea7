/*
 * Turns an argument list into the options given and the operands, in one pass that stops at the
 * first error or request for help. Each option is looked up in the command's table, and the result
 * keeps pointers into that table, so the table must outlive the ParsedArgs. The lookups that
 * commands make later go by long name, whichever spelling was typed.
 */
#include "options.h"

#include <cstring>

namespace {

const CliOption kHelp{"help", 'h', nullptr, "show this help and exit"};

// Help is tried first, so a command's table cannot replace it. The parser recognises it by the
// address returned here.
const CliOption *findLong(const std::vector<CliOption> &options, const QString &name)
{
    if (name == QLatin1String(kHelp.longName))
        return &kHelp;
    for (const CliOption &o : options) {
        if (name == QLatin1String(o.longName) || (o.formerName && name == QLatin1String(o.formerName)))
            return &o;
    }
    return nullptr;
}

const CliOption *findShort(const std::vector<CliOption> &options, QChar c)
{
    if (c == QLatin1Char(kHelp.shortName))
        return &kHelp;
    for (const CliOption &o : options) {
        // An option without a short form has 0 here, which must not match a NUL character in the
        // argument.
        if (o.shortName != 0 && c == QLatin1Char(o.shortName))
            return &o;
    }
    return nullptr;
}

ParseResult failure(const QString &message)
{
    return {ParseOutcome::Error, message};
}

ParseResult unknown(const QString &spelling)
{
    return failure(QStringLiteral("unknown option %1 (try --help)").arg(spelling));
}

ParseResult needsValue(const CliOption &o, const QString &spelling)
{
    return failure(QStringLiteral("option %1 needs %2").arg(spelling, QString::fromLatin1(o.missingValue)));
}

} // namespace

const CliOption &helpOption()
{
    return kHelp;
}

// Searches from the end, so that a repeated option yields its latest value.
const ParsedArgs::Given *ParsedArgs::last(const char *longName) const
{
    for (auto it = given.rbegin(); it != given.rend(); ++it) {
        if (std::strcmp(it->option->longName, longName) == 0)
            return &*it;
    }
    return nullptr;
}

QStringList ParsedArgs::values(const char *longName) const
{
    QStringList out;
    for (const Given &g : given) {
        if (std::strcmp(g.option->longName, longName) == 0)
            out << g.value;
    }
    return out;
}

ParseResult parseCommandLine(const QStringList &args, const std::vector<CliOption> &options, ParsedArgs &out)
{
    // Clears what an earlier parse left. After an error or help, out holds only what came before
    // that argument.
    out = ParsedArgs();
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // An empty argument does not begin with "-" either, so it is an operand.
        if (optionsEnded || a == QLatin1String("-") || !a.startsWith(QLatin1Char('-'))) {
            out.operands << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (a.startsWith(QLatin1String("--"))) {
            // Only the first "=" divides: --name=a=b gives the value "a=b", and --name= gives an
            // empty value, which is not a missing one.
            const int equals = a.indexOf(QLatin1Char('='));
            const QString spelling = equals < 0 ? a : a.left(equals);
            const CliOption *o = findLong(options, spelling.mid(2));
            if (!o)
                return unknown(spelling);
            if (o == &kHelp)
                return {ParseOutcome::Help, QString()};
            ParsedArgs::Given g{o, spelling, QString()};
            if (!o->valueName) {
                if (equals >= 0)
                    return failure(QStringLiteral("option %1 takes no value").arg(spelling));
            } else if (equals >= 0) {
                g.value = a.mid(equals + 1);
            } else if (i + 1 < args.size()) {
                // The next argument is taken whatever it looks like, even if it begins with "-";
                // advancing i keeps it from being read again.
                g.value = args[++i];
            } else {
                return needsValue(*o, spelling);
            }
            out.given.push_back(g);
            continue;
        }
        // One or more short options: switches, the last of which may take
        // the rest of the argument, or the next one, as its value.
        for (int k = 1; k < a.size(); ++k) {
            const QString spelling = QStringLiteral("-") + a[k];
            const CliOption *o = findShort(options, a[k]);
            if (!o)
                return unknown(spelling);
            if (o == &kHelp)
                return {ParseOutcome::Help, QString()};
            ParsedArgs::Given g{o, spelling, QString()};
            if (o->valueName) {
                // If j takes a value and v is a switch, -j4 gives j the value "4", and -vj 4
                // records v and then takes "4" from the next argument. An "=" is not special here:
                // -j=4 gives "=4".
                if (k + 1 < a.size())
                    g.value = a.mid(k + 1);
                else if (i + 1 < args.size())
                    g.value = args[++i];
                else
                    return needsValue(*o, spelling);
                out.given.push_back(g);
                // The value has used up the rest of the argument, so no more switches are read
                // from it.
                break;
            }
            out.given.push_back(g);
        }
    }
    return {};
}

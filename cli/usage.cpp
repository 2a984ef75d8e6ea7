/*
 * Builds the help and version texts as strings and prints nothing itself. General and per-command
 * help both turn rows of the command table into two columns: addColumns places the left part and
 * has wrapped break the explanation into lines that fit beside it. The usage lines, descriptions,
 * notes and exit statuses skip that step, so their line breaks are those of the source text.
 */
#include "usage.h"

#include "command.h"

#include <QStringList>

namespace {

// Explanations start in this column, as in GNU tools' help.
constexpr int kHelpColumn = 27;
// No line of help is wider than this, so that it fits an 80-column terminal.
constexpr int kLastColumn = 79;

// Goes out without passing through wrapped, so a changed line has to be broken by hand to stay
// within kLastColumn. It is read as Latin-1; plain ASCII keeps it right.
const char kExitStatus[] = "Exit status:\n"
                           "  0  the command fully succeeded (verify: every entry is undamaged)\n"
                           "  1  it failed: the archive cannot be read, the extraction or the new archive\n"
                           "     did not complete, verify found damaged entries, check found errors,\n"
                           "     files were refused, or standard output could not be written; diff: the\n"
                           "     archives differ\n"
                           "  2  the command line is wrong (unknown command or option, missing or extra\n"
                           "     arguments, an invalid value or pattern)\n"
                           "  3  extract: a pattern matches no entry of the archive (the entries the\n"
                           "     other patterns match are extracted); find: no entry matches\n"
                           "  4  check: warnings only (errors are status 1)\n"
                           "Ctrl-C (SIGINT), SIGTERM or SIGHUP stops a run cleanly; the program then ends\n"
                           "by that signal, as the shell shows (130 for Ctrl-C), and a loop stops.\n"
                           "A failure is explained on stderr; an archive that cannot be read ends with the\n"
                           "reason's short code in brackets, e.g. [bad-magic] or [entry-table-truncated].\n";

// The words of text in lines of at most width characters; every '\n' in
// text starts a line of its own.
QStringList wrapped(const QString &text, int width)
{
    QStringList lines;
    // An empty text still splits into one empty paragraph, so the result has at least one line.
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString &word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // The 1 is the space before the word. A word longer than width is not cut: it gets a
            // line of its own that runs past the limit.
            if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
                lines << line;
                line.clear();
            }
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        lines << line;
    }
    return lines;
}

// "  left" padded to the help column, then the explanation in lines that
// end before the last column, each further one indented to the help column.
void addColumns(QString &out, const QString &left, const QString &help)
{
    out += QStringLiteral("  ") + left;
    // At least two spaces must part the columns: a left part of 23 characters ends at 25 and gets
    // 2 spaces, while one of 24 or more sends the explanation to the next line.
    if (left.size() + 2 >= kHelpColumn - 1) {
        out += QLatin1Char('\n');
        out += QString(kHelpColumn, QLatin1Char(' '));
    } else {
        out += QString(kHelpColumn - 2 - left.size(), QLatin1Char(' '));
    }
    // The line break is part of the separator, so join indents the second and later lines; the
    // first already stands in the help column. The room for each is 79 - 27 = 52 characters.
    const QString indent = QLatin1Char('\n') + QString(kHelpColumn, QLatin1Char(' '));
    out += wrapped(help, kLastColumn - kHelpColumn).join(indent);
    out += QLatin1Char('\n');
}

QString optionLeft(const CliOption &o)
{
    // Without a short name, four spaces take its place, so that the long names line up under each
    // other.
    QString left = o.shortName ? QStringLiteral("-%1, ").arg(QLatin1Char(o.shortName)) : QStringLiteral("    ");
    left += QStringLiteral("--") + QLatin1String(o.longName);
    if (o.valueName)
        left += QLatin1Char(' ') + QLatin1String(o.valueName);
    return left;
}

// A synopsis holds one form per line. The split gives at least one form even for an empty
// synopsis, which is why commandHelp may call first() unchecked.
QStringList synopsisLines(const CliCommand &c)
{
    QStringList lines;
    for (const QString &form : QString::fromUtf8(c.synopsis).split(QLatin1Char('\n')))
        lines << QStringLiteral("korvo-cli %1 %2").arg(QLatin1String(c.name), form);
    return lines;
}

} // namespace

QString versionText()
{
    return QStringLiteral("korvo-cli (Korvo Archive Manager) %1\n").arg(QLatin1String(KORVO_VERSION));
}

QString generalHelp()
{
    QString out = QStringLiteral("Usage: korvo-cli COMMAND [OPTION...] ARGUMENT...\n"
                                 "Lists, extracts, checks and creates BA2 archives (Fallout 4, Fallout 76,\n"
                                 "Starfield).\n"
                                 "\n"
                                 "Commands:\n");
    for (const CliCommand *c : cliCommands())
        addColumns(out, QLatin1String(c->name), QString::fromUtf8(c->summary));
    out += QStringLiteral("\n");
    addColumns(out, QStringLiteral("COMMAND --help, -h"), QStringLiteral("show a command's usage and options"));
    addColumns(out, QStringLiteral("help COMMAND"), QStringLiteral("the same"));
    addColumns(out, QStringLiteral("--help, -h"), QStringLiteral("show this text"));
    addColumns(out, QStringLiteral("--version, -V"), QStringLiteral("show the program's name and version"));
    out += QStringLiteral("\n");
    out += QLatin1String(kExitStatus);
    out += QStringLiteral("\n");
    out += versionText();
    return out;
}

QString commandHelp(const CliCommand &c)
{
    const QStringList forms = synopsisLines(c);
    QString out = QStringLiteral("Usage: ") + forms.first() + QLatin1Char('\n');
    for (int i = 1; i < forms.size(); ++i)
        out += QStringLiteral("  or:  ") + forms[i] + QLatin1Char('\n');
    out += QString::fromUtf8(c.description);
    out += QStringLiteral("\nOptions:\n");
    for (const CliOption &o : c.options)
        addColumns(out, optionLeft(o), QString::fromUtf8(o.help));
    addColumns(out, optionLeft(helpOption()), QString::fromUtf8(helpOption().help));
    // notes has to point to a string, since its first character is read here; an empty one means
    // no notes.
    if (*c.notes) {
        out += QLatin1Char('\n');
        out += QString::fromUtf8(c.notes);
    }
    return out;
}

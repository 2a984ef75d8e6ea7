// The manual page and the bash completion of korvo-cli, held against what
// korvo-cli's own --help says: the page renders, and every option of every
// command is in it and is offered by the completion.
#include "check/checkrules.h"
#include "cli.h"
#include "files.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The path comes from the build as a string literal, so the tests read the page and the completion
// script in the source tree and not an installed copy.
const QString kManual = QStringLiteral(KORVO_CLI_SOURCE_DIR "/korvo-cli.1");
const QString kCompletion = QStringLiteral(KORVO_CLI_SOURCE_DIR "/korvo-cli.bash");

// The commands the general help lists.
QStringList commands()
{
    QStringList names;
    // Keeps what follows the "Commands:" heading up to the first blank line. Without that heading
    // the result is empty, which initTestCase() catches.
    const QString section = runKorvoCli({"--help"}).out.section("\nCommands:\n", 1).section("\n\n", 0, 0);
    for (const QString &line : section.split('\n')) {
        // A command's name starts in the third column, after two spaces. A line with a space there
        // continues the description above it and is skipped; the size check keeps line[2] within
        // the line.
        if (line.size() > 2 && line[2] != ' ')
            names << line.simplified().section(' ', 0, 0);
    }
    return names;
}

// Every spelling of every option in a command's --help: "-j", "--jobs", ...
QSet<QString> helpOptions(const QString &command)
{
    // An option's own line, not a wrapped line of help text that begins
    // with an option it mentions.
    static const QRegularExpression line(QStringLiteral("^  (?:(-\\w), |    )(--[a-z0-9-]+)"),
                                         QRegularExpression::MultilineOption);
    QSet<QString> options;
    const QString help = runKorvoCli({command, "--help"}).out.section("\nOptions:\n", 1).section("\n\n", 0, 0);
    // "  -j, --jobs" gives both spellings. An option with only a long form is indented by six
    // spaces, so its first group is empty and only the second is added.
    auto it = line.globalMatch(help);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (!m.captured(1).isEmpty())
            options << m.captured(1);
        options << m.captured(2);
    }
    return options;
}

// The exit code stays -1 with both texts empty if man did not start or finish, so a caller's
// checks fail on it.
struct Rendered {
    int exitCode = -1;
    QString text;
    QString warnings;
};

Rendered renderManual()
{
    QProcess man;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The C locale and a fixed width make the page come out the same on any machine and terminal.
    // manualRenders() relies on the 80 columns, and its headings on the language.
    env.insert("LC_ALL", "C");
    env.insert("MANWIDTH", "80");
    man.setProcessEnvironment(env);
    // -l formats the file at this path instead of looking a page up by name, and --warnings makes
    // the formatter report faulty markup on standard error.
    man.start(QStandardPaths::findExecutable("man"), {"--warnings", "-l", kManual});
    Rendered r;
    if (!man.waitForFinished(60000))
        return r;
    r.exitCode = man.exitCode();
    r.text = QString::fromUtf8(man.readAllStandardOutput());
    r.warnings = QString::fromUtf8(man.readAllStandardError());
    return r;
}

// What the completion offers for a command line whose last word is being
// typed (words[0] is the program).
QStringList completions(const QStringList &words, const QString &workingDir = QString())
{
    QProcess bash;
    if (!workingDir.isEmpty())
        bash.setWorkingDirectory(workingDir);
    // After the script, "bash" becomes $0 and the completion file $1. The shift drops that file,
    // so "$@" holds just the words and COMP_CWORD, counted from 0, points at the last: for
    // korvo-cli extract --keep it is 2.
    bash.start(QStandardPaths::findExecutable("bash"),
               QStringList{"-c",
                           "source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _korvo_cli; "
                           "printf '%s\\n' \"${COMPREPLY[@]}\"",
                           "bash", kCompletion} +
                   words);
    // A failure is returned as if it were an offer, so the caller's comparison fails and shows
    // bash's own message.
    if (!bash.waitForFinished(60000) || bash.exitCode() != 0)
        return {"(bash failed)", QString::fromUtf8(bash.readAllStandardError())};
    // With nothing to offer, printf still prints one empty line, which must not count as an offer.
    QStringList offered = QString::fromUtf8(bash.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Sorted because the order of the offers does not matter here; the lists expected in
    // completion_data() have to be in sorted order too.
    offered.sort();
    return offered;
}

} // namespace

class CliDocsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(korvoCliPath()).isExecutable(), "korvo-cli was not built beside the tests");
        // The per-command tests take their rows from commands(). If the layout of the general help
        // changes and the list comes out empty, this fails instead of leaving them with nothing to
        // check.
        QVERIFY(commands().contains("extract"));
    }

    void manualRenders()
    {
        if (QStandardPaths::findExecutable("man").isEmpty())
            QSKIP("man is not installed (Debian packages man-db and groff-base)");
        const Rendered r = renderManual();
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.warnings, QString());
        // The line breaks around each heading make it match only as a line of its own at the left
        // margin, not as a word in the text.
        for (const char *heading : {"\nNAME\n", "\nSYNOPSIS\n", "\nDESCRIPTION\n", "\nCOMMANDS\n", "\nEXIT STATUS\n"})
            QVERIFY2(r.text.contains(heading), heading);
        QVERIFY(r.text.contains("korvo-cli - list, extract, check and create BA2 archives"));
        for (const QString &line : r.text.split('\n'))
            QVERIFY2(line.size() <= 80, qPrintable(line));
    }

    // Every rule of check in the page and the README, with the level and
    // the source the checks give it.
    void rulesDescribed()
    {
        const QString manual = QString::fromUtf8(readWholeFile(kManual));
        const QString readme = QString::fromUtf8(readWholeFile(QStringLiteral(KORVO_CLI_SOURCE_DIR "/../README.md")));
        for (const CheckRule &r : checkRules()) {
            const QString level = findingLevelName(r.level);
            const QString source = QString::fromLatin1(r.source);
            // This reads the page's source, not the rendered text, so the rule's name must stand
            // alone on its .B line, with level and source opening the next.
            QVERIFY2(manual.contains(QStringLiteral(".B %1\n(%2; %3) ").arg(QLatin1String(r.id), level, source)),
                     r.id);
            QVERIFY2(readme.contains(QStringLiteral("| `%1` | %2 | ").arg(QLatin1String(r.id), level)), r.id);
            // The source is in the last column of the rule's table row. [^\n]* keeps the match
            // within that row, and escape() is needed because a source may contain characters
            // special to a regular expression.
            QVERIFY2(readme.contains(QRegularExpression(
                         QStringLiteral("\\| `%1` \\|[^\n]*\\| %2 \\|\n").arg(QLatin1String(r.id), QRegularExpression::escape(source)))),
                     r.id);
        }
    }

    // Every option of every command's --help, and every command, in the page.
    void manualHasEveryOption_data()
    {
        QTest::addColumn<QString>("command");
        for (const QString &c : commands())
            QTest::addRow("%s", qPrintable(c)) << c;
    }
    void manualHasEveryOption()
    {
        QFETCH(QString, command);
        if (QStandardPaths::findExecutable("man").isEmpty())
            QSKIP("man is not installed (Debian packages man-db and groff-base)");
        const QString text = renderManual().text;
        // In the rendered page a command's entry starts three columns in, with a space after the
        // name, so a mention elsewhere in a paragraph is less likely to pass for it.
        QVERIFY2(text.contains(QRegularExpression("\n   " + command + " ")), qPrintable(command));
        const QSet<QString> options = helpOptions(command);
        // --help is expected for each command, so its absence means the help text was not parsed;
        // an empty set would otherwise pass the loop below.
        QVERIFY(options.contains("--help"));
        QStringList missing;
        for (const QString &o : options) {
            // The option must stand alone: --keep-going does not count as --keep, nor the start of
            // --json as -j.
            if (!text.contains(QRegularExpression("(?<![\\w-])" + QRegularExpression::escape(o) + "(?![\\w-])")))
                missing << o;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(' ')));
    }

    // Completing "-" offers exactly the options the command's --help lists.
    void completionOffersEveryOption_data() { manualHasEveryOption_data(); }
    void completionOffersEveryOption()
    {
        QFETCH(QString, command);
        if (QStandardPaths::findExecutable("bash").isEmpty())
            QSKIP("bash is not installed");
        const QStringList offered = completions({korvoCliPath(), command, "-"});
        const QSet<QString> options = helpOptions(command);
        // Comparing sets finds errors both ways: an option the completion lacks, and one it still
        // offers after --help has dropped it.
        QCOMPARE(QSet<QString>(offered.begin(), offered.end()), options);
        QCOMPARE(offered.size(), options.size()); // each once
    }

    void completion_data()
    {
        QTest::addColumn<QStringList>("words"); // after the program
        QTest::addColumn<QStringList>("offered");
        QTest::addRow("a command") << QStringList{"ex"} << QStringList{"extract"};
        QTest::addRow("help's command") << QStringList{"help", "ve"} << QStringList{"verify"};
        QTest::addRow("an option's start")
            << QStringList{"extract", "--keep"} << QStringList{"--keep-going", "--keep-newer"};
        // An empty last word stands for a cursor after a space, where the whole set of choices is
        // offered.
        QTest::addRow("a choice") << QStringList{"create", "--format", ""} << QStringList{"general", "texture"};
        // Bash splits words at "=", so --format=t reaches the completion as three words, with the
        // "=" as one of its own.
        QTest::addRow("a choice after =") << QStringList{"create", "--format", "=", "t"} << QStringList{"texture"};
        QTest::addRow("LZ4 modes") << QStringList{"create", "--lz4", ""} << QStringList{"0", "1", "2"};
        QTest::addRow("a game") << QStringList{"pack", "--game", ""}
                                << QStringList{"fo4", "fo4-v8", "fo76", "starfield"};
        QTest::addRow("a game by its short option") << QStringList{"pack", "-g", "fo4"} << QStringList{"fo4", "fo4-v8"};
        // The directory holds both a folder and an archive. Where a folder is wanted, a.ba2 must
        // not be offered.
        QTest::addRow("a folder for -C") << QStringList{"extract", "a.ba2", "-C", ""} << QStringList{"folder"};
        QTest::addRow("a file") << QStringList{"list", "a"} << QStringList{"a.ba2"};
        QTest::addRow("a Data folder") << QStringList{"data", ""} << QStringList{"folder"};
        QTest::addRow("a game") << QStringList{"data", "--game", "fo4"} << QStringList{"fo4", "fo4-v8"};
    }
    void completion()
    {
        QFETCH(QStringList, words);
        QFETCH(QStringList, offered);
        if (QStandardPaths::findExecutable("bash").isEmpty())
            QSKIP("bash is not installed");
        // A fresh directory with one folder and one file, so the offers for paths are known
        // exactly. The archive can be empty, because the completion goes by its name.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        QFile file(dir.filePath("a.ba2"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(completions(QStringList{korvoCliPath()} + words, dir.path()), offered);
    }
};

QTEST_GUILESS_MAIN(CliDocsTest)
#include "test_cli_docs.moc"

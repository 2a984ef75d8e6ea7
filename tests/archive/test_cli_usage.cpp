// korvo-cli's command line as GNU tools read theirs: every command's help,
// the version, the spellings of options, and arguments that look like
// options.
#include "ba2builder.h"
#include "cli.h"
#include "files.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The command names the general help lists.
QStringList listedCommands()
{
    const QString help = runKorvoCli({"--help"}).out;
    QStringList names;
    const QString commands = help.section(QStringLiteral("\nCommands:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
    for (const QString &line : commands.split('\n')) {
        if (line.size() > 2 && line[2] != ' ') // not an explanation's further line
            names << line.simplified().section(' ', 0, 0);
    }
    return names;
}

// These four and any the general help adds.
QStringList commandNames()
{
    QStringList names{"list", "extract", "verify", "create"};
    for (const QString &name : listedCommands()) {
        if (!names.contains(name))
            names << name;
    }
    return names;
}

struct HelpOption {
    QString shortName; // "-j", or empty
    QString longName; // "--jobs"
    QString valueName; // "N", or empty for a switch
};

// The options a command's --help lists: "  -j, --jobs N   ..." and
// "      --json   ...", not a wrapped line of help text, indented further,
// that begins with an option it mentions.
QList<HelpOption> helpOptions(const QString &command)
{
    static const QRegularExpression line(QStringLiteral("^  (?:(-\\w), |    )(--[a-z0-9-]+)(?: (\\S+))?(?:\\s|$)"),
                                         QRegularExpression::MultilineOption);
    QList<HelpOption> options;
    const QString help = runKorvoCli({command, "--help"}).out.section(QStringLiteral("\nOptions:\n"), 1);
    auto it = line.globalMatch(help.section(QStringLiteral("\n\n"), 0, 0));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        options << HelpOption{m.captured(1), m.captured(2), m.captured(3)};
    }
    return options;
}

} // namespace

class CliUsageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(korvoCliPath()).isExecutable(), "korvo-cli was not built beside the tests");
    }

    void generalHelpListsTheCommands()
    {
        const QStringList names = listedCommands();
        QVERIFY2(names.mid(0, 4) == (QStringList{"list", "extract", "verify", "create"}), qPrintable(names.join(' ')));
    }

    // CMD --help, CMD -h and help CMD print that command's usage on stdout
    // and succeed, wherever the option stands and whatever else is given.
    void everyCommandHasItsHelp_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("args");
        for (const QString &c : commandNames()) {
            QTest::addRow("%s --help", qPrintable(c)) << c << QStringList{c, "--help"};
            QTest::addRow("%s -h", qPrintable(c)) << c << QStringList{c, "-h"};
            QTest::addRow("help %s", qPrintable(c)) << c << QStringList{"help", c};
            QTest::addRow("%s ARG --help", qPrintable(c)) << c << QStringList{c, "no.ba2", "--help"};
        }
        QTest::addRow("create with a value before --help")
            << "create" << QStringList{"create", "--zlib=3", "-o", "x.ba2", "--help", "mod"};
    }
    void everyCommandHasItsHelp()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        const CliRun r = runKorvoCli(args, dir.path());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QString());
        QVERIFY2(r.out.startsWith(QStringLiteral("Usage: korvo-cli %1 ").arg(command)), qPrintable(r.out));
        QVERIFY(r.out.contains("\n  -h, --help "));
        QCOMPARE(r.out, runKorvoCli({"help", command}).out);
        QVERIFY(r.out != runKorvoCli({"--help"}).out);
        // Nothing was opened or written.
        QVERIFY(entriesIn(dir.path()).isEmpty());
        for (const QString &line : r.out.split('\n'))
            QVERIFY2(line.size() < 80, qPrintable(line));
    }

    void helpOfNoSuchCommand()
    {
        const CliRun r = runKorvoCli({"help", "unpack"});
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.out.isEmpty());
        QCOMPARE(r.err, QStringLiteral("korvo-cli: unknown command 'unpack' (try --help)\n"));
    }

    // The name and the project's version, the same in --help.
    void version()
    {
        const QString expected = QStringLiteral("korvo-cli (Korvo Archive Manager) %1\n").arg(KORVO_VERSION);
        for (const char *option : {"--version", "-V"}) {
            const CliRun r = runKorvoCli({option});
            QCOMPARE(r.exitCode, 0);
            QCOMPARE(r.err, QString());
            QCOMPARE(r.out, expected);
        }
        QVERIFY(runKorvoCli({"--help"}).out.endsWith("\n" + expected));
    }

    // Every option that takes a value means the same in every spelling:
    // "--name V", "--name=V", "-n V" and "-nV". Here the commands end on a
    // usage error (no operands), which has to be the same for all of them
    // but for the spelling it quotes.
    void everyValueOptionTakesEverySpelling_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("shortName");
        int options = 0;
        for (const QString &c : commandNames()) {
            for (const HelpOption &o : helpOptions(c)) {
                if (o.valueName.isEmpty())
                    continue;
                QTest::addRow("%s %s", qPrintable(c), qPrintable(o.longName)) << c << o.longName << o.shortName;
                ++options;
            }
        }
        QVERIFY(options >= 8);
    }
    void everyValueOptionTakesEverySpelling()
    {
        QFETCH(QString, command);
        QFETCH(QString, option);
        QFETCH(QString, shortName);
        QTemporaryDir dir;
        for (const QString &value : {QStringLiteral("2"), QStringLiteral("x")}) {
            QList<QStringList> spellings{{command, option, value}, {command, option + "=" + value}};
            if (!shortName.isEmpty())
                spellings << QStringList{command, shortName, value} << QStringList{command, shortName + value};
            const CliRun first = runKorvoCli(spellings[0], dir.path());
            QVERIFY2(first.exitCode == 2, qPrintable(QString::number(first.exitCode) + ": " + first.err));
            QVERIFY2(!first.err.contains("unknown option"), qPrintable(first.err));
            for (const QStringList &args : spellings.mid(1)) {
                const CliRun r = runKorvoCli(args, dir.path());
                QCOMPARE(r.exitCode, first.exitCode);
                QCOMPARE(r.out, first.out);
                QCOMPARE(QString(r.err).replace(" " + shortName + "\n", " " + option + "\n"), first.err);
            }
            QVERIFY(entriesIn(dir.path()).isEmpty());
        }
    }

    // The spellings give the same archive, too.
    void joinedValuesWork()
    {
        QTemporaryDir dir;
        for (int i = 0; i < 6; ++i)
            QVERIFY(writeWholeFile(dir.filePath(QStringLiteral("mod/f%1.txt").arg(i)), QByteArray(5000 + i, 'a' + i)));
        const QString spaced = dir.filePath("spaced.ba2");
        const QString joined = dir.filePath("joined.ba2");
        CliRun r =
            runKorvoCli({"create", "-o", spaced, "--version", "1", "--zlib", "5", "--jobs", "4", "mod"}, dir.path());
        QCOMPARE(r.exitCode, 0);
        r = runKorvoCli({"create", "--output=" + joined, "--version=1", "--zlib=5", "-j4", "mod"}, dir.path());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(readWholeFile(joined), readWholeFile(spaced));
        QVERIFY(readWholeFile(joined).size() > 0);
        QVERIFY(readWholeFile(dir.filePath("mod/f0.txt")).size() > readWholeFile(joined).size() / 6);
    }

    // An argument that begins with "-" before "--" is an option: one the
    // command does not know is refused and never read as a file name; a
    // switch takes no value.
    void unknownOptionsAreRefused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::addRow("top level") << QStringList{"--bogus"} << "unknown option --bogus (try --help)";
        QTest::addRow("unknown command") << QStringList{"unpack", "a.ba2"} << "unknown command 'unpack' (try --help)";
        QTest::addRow("after the operands")
            << QStringList{"verify", "a.ba2", "--frobnicate=3"} << "unknown option --frobnicate (try --help)";
        QTest::addRow("in a bundle of short options")
            << QStringList{"list", "-lZ", "a.ba2"} << "unknown option -Z (try --help)";
        QTest::addRow("create, between the paths")
            << QStringList{"create", "-o", "x.ba2", "mod", "-x", "mod"} << "unknown option -x (try --help)";
        QTest::addRow("a switch with a value")
            << QStringList{"list", "--long=yes", "a.ba2"} << "option --long takes no value";
        QTest::addRow("a value missing at the end") << QStringList{"create", "mod", "-o"} << "option -o needs a value";
    }
    void unknownOptionsAreRefused()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QVERIFY(writeWholeFile(dir.filePath("mod/a.txt"), "a"));
        const CliRun r = runKorvoCli(args, dir.path());
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, QStringLiteral("korvo-cli: %1\n").arg(error));
        QCOMPARE(entriesIn(dir.path()), QStringList{"mod"});
    }

    // After "--" every argument is an operand, one that begins with "-" too.
    void doubleDashEndsTheOptions()
    {
        QTemporaryDir dir;
        Ba2Builder b;
        b.addFile("-dash.txt", "d");
        writeFixture(dir, "-x.ba2", b.build());
        CliRun r = runKorvoCli({"list", "--", "-x.ba2"}, dir.path());
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.endsWith("\n1: -dash.txt\n"), qPrintable(r.out));

        r = runKorvoCli({"verify", "--", "--help"}, dir.path());
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.startsWith("korvo-cli: cannot read --help: "), qPrintable(r.err));

        QVERIFY(writeWholeFile(dir.filePath("-mod/a.txt"), "a"));
        r = runKorvoCli({"create", "-o", "out.ba2", "--", "-mod"}, dir.path());
        QCOMPARE(r.exitCode, 0);
        r = runKorvoCli({"list", "out.ba2"}, dir.path());
        QVERIFY2(r.out.endsWith("\n1: -mod/a.txt\n"), qPrintable(r.out));
    }
};

QTEST_GUILESS_MAIN(CliUsageTest)
#include "test_cli_usage.moc"

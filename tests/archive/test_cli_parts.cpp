// Parts of korvo-cli tested in the process: the option parser's corner
// cases, the numbers as it prints them and its progress line.
#include "numbertext.h"
#include "options.h"
#include "progressmeter.h"

#include <QtTest>

#include <limits>

namespace {

// The third field is the value's placeholder; null makes the option a switch that refuses a value.
// A short letter of 0 leaves only the long form. The fifth field words the error for a missing
// value: "exclude" gives "needs a pattern", while "jobs" leaves it out and gets "needs a value".
// The sixth is a second long name for the same option.
const std::vector<CliOption> kOptions{
    {"jobs", 'j', "N", ""},
    {"verbose", 'v', nullptr, ""},
    {"quiet", 'q', nullptr, ""},
    {"exclude", 0, "PATTERN", "", "a pattern"},
    {"store-by-kind", 0, nullptr, "", "a value", "store-kinds"},
};

// "name=value" for each option given, in order, then "|" and the operands.
QString parsed(const QStringList &args)
{
    ParsedArgs out;
    const ParseResult r = parseCommandLine(args, kOptions, out);
    // Help and errors drop whatever was collected before them, so "-vh" gives "help" and no
    // "verbose=".
    if (r.outcome == ParseOutcome::Help)
        return QStringLiteral("help");
    if (r.outcome == ParseOutcome::Error)
        return QStringLiteral("error: ") + r.error;
    QStringList parts;
    for (const ParsedArgs::Given &g : out.given) {
        // A long name other than the option's own (a former name) is shown as typed.
        const QString name = QLatin1String(g.option->longName);
        // A short spelling such as "-v" has no "--" and so keeps the plain form. "--store-kinds"
        // differs from "--store-by-kind" and gives "store-by-kind(--store-kinds)=".
        const bool otherName = g.spelling.startsWith("--") && g.spelling != "--" + name;
        // One arg() call with several strings fills the markers in a single pass, so a "%1" inside
        // a value is not replaced again.
        parts << (otherName ? QStringLiteral("%1(%2)=%3").arg(name, g.spelling, g.value)
                            : QStringLiteral("%1=%2").arg(name, g.value));
    }
    // The separator is there even when a side is empty, which is why some expected results end in
    // "| " or start with " | ".
    return parts.join(' ') + " | " + out.operands.join(' ');
}

const char *groupedFormat()
{
    return "%'llu";
}

} // namespace

// QtTest runs parser() and progressLine() once for each row of the function with the same name and
// "_data". The tests share no state, so their order does not matter.
class CliPartsTest : public QObject {
    Q_OBJECT

private slots:
    void parser_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("result");
        // An option that takes a value ends the bundle: the rest of it, "4", is the value. With
        // nothing left, as in the next row, the following argument is taken.
        QTest::addRow("bundle ending in a value") << QStringList{"-vj4", "a"} << "verbose= jobs=4 | a";
        QTest::addRow("bundle, value next") << QStringList{"-qvj", "4"} << "quiet= verbose= jobs=4 | ";
        QTest::addRow("joined empty value") << QStringList{"--exclude=", "a"} << "exclude= | a";
        QTest::addRow("a value that looks like an option") << QStringList{"--exclude", "-x"} << "exclude=-x | ";
        QTest::addRow("- is an operand") << QStringList{"-", "-v"} << "verbose= | -";
        QTest::addRow("options after operands") << QStringList{"a", "-j", "2", "b"} << "jobs=2 | a b";
        // Only the first "--" ends the options and disappears; the second is an operand like the
        // others.
        QTest::addRow("after --, all operands") << QStringList{"--", "-v", "--help", "--"} << " | -v --help --";
        // Arguments are read from left to right and the first help or error decides, so "--bogus"
        // is not reported here or in the next row, but is when it comes first.
        QTest::addRow("help in a bundle") << QStringList{"-vh", "--bogus"} << "help";
        QTest::addRow("help before an error") << QStringList{"--help", "--bogus"} << "help";
        QTest::addRow("an error before help")
            << QStringList{"--bogus", "--help"} << "error: unknown option --bogus (try --help)";
        QTest::addRow("a switch with =") << QStringList{"-v", "--quiet="} << "error: option --quiet takes no value";
        QTest::addRow("missing value, its own words")
            << QStringList{"--exclude"} << "error: option --exclude needs a pattern";
        QTest::addRow("missing value of a short option") << QStringList{"a", "-vj"} << "error: option -j needs a value";
        QTest::addRow("no prefixes of long options")
            << QStringList{"--verb"} << "error: unknown option --verb (try --help)";
        QTest::addRow("a former name, taken as the option and kept as typed")
            << QStringList{"--store-kinds", "--store-by-kind"} << "store-by-kind(--store-kinds)= store-by-kind= | ";
        QTest::addRow("a former name of a switch with =")
            << QStringList{"--store-kinds=1"} << "error: option --store-kinds takes no value";
    }
    void parser()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, result);
        QCOMPARE(parsed(args), result);
    }

    // The hand-made grouping gives the bytes of QString::asprintf's "%'llu",
    // which the archive summary uses.
    void groupedLikeAsprintf()
    {
        for (const uint64_t n :
             {uint64_t(0), uint64_t(7), uint64_t(999), uint64_t(1000), uint64_t(65536), uint64_t(999999),
              uint64_t(1000000), uint64_t(1234567890123), std::numeric_limits<uint64_t>::max()}) {
            // "%llu" reads an unsigned long long, and uint64_t is another type on some platforms;
            // variable arguments are not converted, hence the cast.
            const QString expected = QString::asprintf(groupedFormat(), static_cast<unsigned long long>(n));
            QCOMPARE(groupedText(n), expected);
            // The "x" already in the array shows that appendGrouped() adds to its target instead
            // of replacing it.
            QByteArray b("x");
            appendGrouped(b, n);
            QCOMPARE(b, "x" + expected.toLatin1());
        }
    }

    void sizesAndDurations()
    {
        QCOMPARE(sizeText(0), QStringLiteral("0 B"));
        QCOMPARE(sizeText(1023), QStringLiteral("1023 B"));
        QCOMPARE(sizeText(1536), QStringLiteral("1.5 KiB"));
        // The cast comes before the shift because 5 << 30 does not fit in a 32-bit int.
        QCOMPARE(sizeText(uint64_t(5) << 30), QStringLiteral("5.0 GiB"));
        QCOMPARE(durationText(0.42), QStringLiteral("0.4 s"));
        QCOMPARE(durationText(42.4), QStringLiteral("42 s"));
        // 185 is 3 * 60 + 5, and 3723 is 3600 + 2 * 60 + 3; the parts after the first are padded
        // to two digits.
        QCOMPARE(durationText(185), QStringLiteral("3:05"));
        QCOMPARE(durationText(3723), QStringLiteral("1:02:03"));
    }

    // Files and bytes of their totals; the rate and the time left once the
    // run has gone on long enough for them to mean something.
    void progressLine_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("line");
        const quint64 mib = 1 << 20;
        QTest::addRow("at the start") << 0.1 << 10 * mib << "1,234/4,211 files  10.0 MiB/100.0 MiB";
        // 40 MiB in 2 s is 20 MiB/s, and the 60 MiB still to do take 3 s at that rate. With all
        // bytes done the rate stays and the time left is dropped.
        QTest::addRow("under way") << 2.0 << 40 * mib
                                   << "1,234/4,211 files  40.0 MiB/100.0 MiB  20.0 MiB/s  3.0 s left";
        QTest::addRow("all bytes done") << 4.0 << 100 * mib << "1,234/4,211 files  100.0 MiB/100.0 MiB  25.0 MiB/s";
    }
    void progressLine()
    {
        QFETCH(double, seconds);
        QFETCH(quint64, bytes);
        QFETCH(QString, line);
        QCOMPARE(progressLineText(QStringLiteral("files"), 1234, 4211, bytes, 100 << 20, seconds), line);
    }
};

// The class has Q_OBJECT in a .cpp file, so the .moc file has to be included here, after the
// class.
QTEST_GUILESS_MAIN(CliPartsTest)
#include "test_cli_parts.moc"

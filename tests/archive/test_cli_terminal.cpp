// korvo-cli's progress and closing summary, shown only when standard error
// is a terminal; --quiet and --verbose; entry names with control characters,
// escaped on a terminal and exact for scripts.
#include "ba2builder.h"
#include "cli.h"
#include "files.h"
#include "patterns.h"

#include "format/entrynametext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What a terminal shows at the end of text: each "\r" goes back to the
// start of the line, "ESC [K" clears the rest of it.
QStringList screenLines(const QString &text)
{
    QStringList lines;
    for (const QString &raw : text.split('\n')) {
        QString line;
        for (const QString &part : raw.split('\r'))
            line = QString(part).remove(QStringLiteral("\x1b[K"));
        lines << line;
    }
    return lines;
}

} // namespace

class CliTerminalTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_archive;

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(korvoCliPath()).isExecutable(), "korvo-cli was not built beside the tests");
        Ba2Builder b;
        for (int i = 0; i < 40; ++i)
            b.addFile("dir/file" + QByteArray::number(i) + ".txt", patternBytes(3000, uint32_t(i)), Codec::Zlib);
        m_archive = writeFixture(m_dir, "forty.ba2", b.build());
        for (int i = 0; i < 40; ++i)
            QVERIFY(writeWholeFile(m_dir.filePath(QStringLiteral("mod/f%1.txt").arg(i)), patternBytes(3000, 7)));
    }

    // On a terminal: a status line of steps and bytes redrawn in place,
    // then one line that sums the run up (steps, bytes, time, ratio).
    // Elsewhere: not a byte of either. The results on stdout are the same.
    void progressAndSummaryOnlyOnATerminal_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("status"); // what the status line begins with (list draws none)
        QTest::addColumn<QString>("summary"); // the closing line, as a regular expression
        QTest::addColumn<QString>("before"); // stderr before the progress on a terminal (create's own line)
        QTest::addRow("extract") << QStringList{"extract", "ARCHIVE", "OUT"} << "0/40 files  0 B/117.2 KiB"
                                 << "^40 files, 117.2 KiB extracted in \\d+\\.\\d s \\(stored as [\\d.]+ KiB, "
                                    "[\\d.]+ %\\)$"
                                 << "";
        QTest::addRow("verify") << QStringList{"verify", "ARCHIVE"} << "0/40 entries  0 B/117.2 KiB"
                                << "^40 entries, 117.2 KiB decoded in \\d+\\.\\d s \\(stored as [\\d.]+ KiB, "
                                   "[\\d.]+ %\\)$"
                                << "";
        QTest::addRow("list") << QStringList{"list", "ARCHIVE"} << ""
                              << "^40 entries, 117.2 KiB \\(stored as [\\d.]+ KiB, [\\d.]+ %\\) listed in \\d+\\.\\d s$"
                              << "";
        QTest::addRow("create") << QStringList{"create", "-o", "OUT/new.ba2", "mod"} << "0/40 files  0 B/117.2 KiB"
                                << "^40 files, 117.2 KiB packed into [\\d.]+ KiB in \\d+\\.\\d s \\([\\d.]+ %\\)$"
                                << "Creating ";
    }
    void progressAndSummaryOnlyOnATerminal()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, status);
        QFETCH(QString, summary);
        QFETCH(QString, before);
        if (!cliRunSetupSupported())
            QSKIP("pseudo-terminals are made with POSIX calls");
        QTemporaryDir out;
        args.replaceInStrings("ARCHIVE", m_archive).replaceInStrings("OUT", out.path());
        CliRunSetup setup;
        setup.workingDir = m_dir.path();
        setup.errOnTerminal = true;
        const CliRun terminal = runKorvoCli(args, setup);
        QCOMPARE(terminal.exitCode, 0);
        if (!status.isEmpty())
            QVERIFY2(terminal.err.contains("\r" + status), qPrintable(terminal.err));
        const QStringList shown = screenLines(terminal.err);
        QCOMPARE(shown.last(), QString()); // the summary ends its line
        QVERIFY2(QRegularExpression(summary).match(shown[shown.size() - 2]).hasMatch(),
                 qPrintable(shown[shown.size() - 2]));
        QVERIFY(shown.first().startsWith(before));

        QDir(out.path()).removeRecursively();
        QDir().mkpath(out.path());
        const CliRun pipe = runKorvoCli(args, m_dir.path());
        QCOMPARE(pipe.exitCode, 0);
        QCOMPARE(pipe.out, terminal.out);
        // Nothing at all on stderr in a pipe: create says what it is
        // creating only to the one watching a terminal (or with -v).
        QCOMPARE(pipe.err, QString());
    }

    // --quiet: nothing but errors, on a terminal too.
    void quiet_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addRow("extract") << QStringList{"extract", "-q", "ARCHIVE", "OUT"};
        QTest::addRow("verify") << QStringList{"verify", "--quiet", "ARCHIVE"};
        QTest::addRow("create") << QStringList{"create", "-q", "-o", "OUT/new.ba2", "mod"};
    }
    void quiet()
    {
        QFETCH(QStringList, args);
        if (!cliRunSetupSupported())
            QSKIP("pseudo-terminals are made with POSIX calls");
        QTemporaryDir out;
        CliRunSetup setup;
        setup.workingDir = m_dir.path();
        setup.errOnTerminal = true;
        const CliRun r =
            runKorvoCli(args.replaceInStrings("ARCHIVE", m_archive).replaceInStrings("OUT", out.path()), setup);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, QString());
        QCOMPARE(entriesIn(out.path()).isEmpty(), args[0] == "verify"); // the others wrote their files
    }

    // --verbose: each file as it is written or packed, in order; an entry
    // that fails is not among them.
    void verboseNamesEachFile()
    {
        Ba2Builder b;
        b.addFile("a.txt", "a");
        b.addFile("broken.bin", QByteArray(300, 'b'), Codec::Zlib).declaredSize(299);
        b.addFile("sub/c.txt", "c", Codec::Zlib);
        const QString archive = writeFixture(m_dir, "three.ba2", b.build());
        QTemporaryDir out;
        CliRun r = runKorvoCli({"extract", "-v", "--keep-going", archive, out.path()});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QStringLiteral("a.txt\nsub/c.txt\n"));

        r = runKorvoCli({"create", "--verbose", "-o", out.filePath("new.ba2"), "-C", out.path(), "a.txt", "sub"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("a.txt\nsub/c.txt\nSave Archive: Complete.\n"
                                       "2 files stored, as compressed they are not smaller\n"));
        QVERIFY2(r.err.startsWith("Creating "), qPrintable(r.err));
    }

    // A name's control characters (C0, DEL, C1) are shown escaped wherever
    // a person reads it: list, --names and -v on a terminal, and messages
    // on stderr always. Into a pipe, and with --null or --json anywhere,
    // the name is exact. Extraction refuses the names Windows cannot hold
    // (C0 controls), naming them escaped.
    void controlCharactersInNames_data()
    {
        QTest::addColumn<QByteArray>("name"); // as the archive stores it
        QTest::addColumn<QString>("shown"); // on a terminal
        QTest::addColumn<bool>("refused"); // by extraction
        QTest::addRow("escape sequence") << QByteArray("red\x1b[31m.txt") << "red\\033[31m.txt" << true;
        QTest::addRow("line break") << QByteArray("two\nlines.txt") << "two\\nlines.txt" << true;
        QTest::addRow("tab") << QByteArray("a\tb.txt") << "a\\tb.txt" << true;
        QTest::addRow("carriage return") << QByteArray("over\rwrite.txt") << "over\\rwrite.txt" << true;
        QTest::addRow("other C0 controls")
            << QByteArray("bell\x07 one\x01 last\x1f") << "bell\\a one\\001 last\\037" << true;
        QTest::addRow("DEL") << QByteArray("del\x7f.txt") << "del\\177.txt" << false;
        QTest::addRow("C1 control in UTF-8") << QByteArray("csi\xc2\x9b"
                                                           "2J.txt")
                                             << "csi\\2332J.txt" << false;
        QTest::addRow("valid UTF-8") << QByteArray("\xe6\x97\xa5\xe6\x9c\xac/caf\xc3\xa9.txt")
                                     << QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac/caf\xc3\xa9.txt") << false;
        QTest::addRow("not UTF-8, with ESC")
            << QByteArray("caf\xe9\x1b.txt") << QString::fromUtf8("caf\xc3\xa9\\033.txt") << true;
        // Read as Windows-1252, which leaves 0x81 the C1 control U+0081.
        QTest::addRow("not UTF-8, with a C1 byte")
            << QByteArray("\x81x\xe9.txt") << QString::fromUtf8("\\201x\xc3\xa9.txt") << false;
    }
    void controlCharactersInNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, shown);
        QFETCH(bool, refused);
        if (!cliRunSetupSupported())
            QSKIP("pseudo-terminals are made with POSIX calls");
        const QString exact = entryNameText(name.constData(), name.size());
        Ba2Builder b;
        b.addFile("first.txt", "1");
        b.addFile(name, "2");
        const QString archive = writeFixture(m_dir, "controls.ba2", b.build());
        CliRunSetup terminal;
        terminal.outOnTerminal = true;

        CliRun r = runKorvoCli({"list", archive}, terminal);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.split('\n').mid(3), (QStringList{"1: first.txt", "2: " + shown, ""}));
        r = runKorvoCli({"list", "--long", archive}, terminal);
        QVERIFY2(r.out.contains("\n2: " + shown + "  unpacked 1  packed 1\n"), qPrintable(r.out));
        r = runKorvoCli({"list", "--names", archive}, terminal);
        QCOMPARE(r.out, "first.txt\n" + shown + "\n");
        QCOMPARE(r.err, QString());
        // Exact for scripts: NUL-ended names, on a terminal too; JSON.
        for (const QStringList &args :
             {QStringList{"list", "--null", archive}, QStringList{"list", "--names", "--null", archive}})
            QCOMPARE(runKorvoCli(args, terminal).out, QStringLiteral("first.txt") + QChar(0) + exact + QChar(0));
        const QJsonDocument json =
            QJsonDocument::fromJson(runKorvoCli({"list", "--json", archive}, terminal).out.toUtf8());
        QCOMPARE(json["entries"][1]["name"].toString(), exact);
        // Into a pipe, --names is exact; a line break in a name is named.
        r = runKorvoCli({"list", "--names", archive});
        QCOMPARE(r.out, "first.txt\n" + exact + "\n");
        QCOMPARE(r.err, exact.contains('\n') ? QStringLiteral("korvo-cli: 1 of the names holds a line break and "
                                                              "takes more than one line; --null ends each name "
                                                              "with a NUL byte instead\n")
                                             : QString());

        QTemporaryDir out;
        if (refused) {
            // stderr is a pipe here: escaped all the same.
            r = runKorvoCli({"extract", "--keep-going", archive, out.path()});
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.err.startsWith("korvo-cli: Invalid Entry Name: " + shown + "\n"), qPrintable(r.err));
            QVERIFY2(r.err.contains(QRegularExpression("\nkorvo-cli: " + QRegularExpression::escape(shown) +
                                                       ": the name holds the control character \\\\0[0-3][0-7]\n")),
                     qPrintable(r.err));
            QCOMPARE(entriesIn(out.path()), QStringList{"first.txt"});
        } else {
            r = runKorvoCli({"extract", "-v", archive, out.path()}, terminal);
            QCOMPARE(r.exitCode, 0);
            QCOMPARE(r.out, "first.txt\n" + shown + "\nComplete.\n");
            QStringList files{"first.txt", exact};
            files.sort();
            QCOMPARE(filesBelow(out.path()), files);
        }
        QVERIFY2(!r.err.contains(QRegularExpression("[\\x00-\\x09\\x0b-\\x1f\\x7f-\\x9f]")), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(CliTerminalTest)
#include "test_cli_terminal.moc"

// korvo-cli's progress and closing summary, shown only when standard error
// is a terminal; --quiet and --verbose.
#include "ba2builder.h"
#include "cli.h"
#include "files.h"
#include "patterns.h"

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
};

QTEST_GUILESS_MAIN(CliTerminalTest)
#include "test_cli_terminal.moc"

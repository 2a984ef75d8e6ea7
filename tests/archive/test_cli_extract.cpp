// korvo-cli extract, run as a process: where its failures go and how they
// name the entry, patterns and names that match nothing, the output folder
// it makes, existing files, --keep-going, --files-from, the system's reason
// for a failed write, and runs stopped by a signal.
#include "ba2builder.h"
#include "cli.h"
#include "files.h"
#include "patterns.h"
#include "smalldisk.h"

#include "format/entrynametext.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Five general entries in three folders; each file holds its base name.
Ba2Builder fiveEntries()
{
    Ba2Builder b;
    b.addFile("meshes\\a.nif", "a");
    b.addFile("textures/armor/iron.dds", "iron", Codec::Zlib);
    b.addFile("textures/armor/notes.txt", "notes");
    b.addFile("textures/sky.dds", "sky");
    b.addFile("readme.txt", "readme");
    return b;
}

} // namespace

class CliExtractTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString write(const Ba2Builder &b, const QString &name) { return writeFixture(m_dir, name, b.build()); }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(korvoCliPath()).isExecutable(), "korvo-cli was not built beside the tests");
    }

    // Every failure text goes to stderr, the result's headline first, then
    // the failing entry by name with the reason.
    void failuresGoToStderrWithTheEntry_data()
    {
        QTest::addColumn<Ba2Builder>("archive");
        QTest::addColumn<QStringList>("lines");
        Ba2Builder damaged;
        damaged.addFile("fine.txt", "fine");
        damaged.addFile("a/b.bin", QByteArray(300, 'b'), Codec::Zlib).declaredSize(299);
        QTest::addRow("a damaged item") << damaged
                                        << QStringList{"Decompress(zlib) Error.",
                                                       "a/b.bin: does not inflate (zlib) to its size of 299 bytes"};
        Ba2Builder outside;
        outside.addFile("..\\evil.txt", "evil");
        QTest::addRow("a name that leads outside")
            << outside
            << QStringList{"Unsafe Entry Name: ../evil.txt", "../evil.txt: the name leads outside the output folder"};
        Ba2Builder format;
        format.texture = true;
        format.addTexture("t/odd.dds", {TestChunk("odd")}).format(200);
        QTest::addRow("a texture format no DDS header describes")
            << format << QStringList{"Unsupported DXGI Format 200", "t/odd.dds: Unsupported DXGI Format 200"};
    }
    void failuresGoToStderrWithTheEntry()
    {
        QFETCH(Ba2Builder, archive);
        QFETCH(QStringList, lines);
        QTemporaryDir out;
        const CliRun r = runKorvoCli({"extract", write(archive, "failing.ba2"), out.path()});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, "korvo-cli: " + lines.join("\nkorvo-cli: ") + "\n");
    }

    // A pattern or a listed name that matches nothing is named; the entries
    // the others choose are extracted all the same, and the status says so.
    void whatMatchesNothingIsNamed()
    {
        const QString archive = write(fiveEntries(), "five.ba2");
        QTemporaryDir out;
        const QString list = m_dir.filePath("names.txt");
        QVERIFY(writeWholeFile(list, "readme.txt\nnothere.txt\n"));
        const CliRun r =
            runKorvoCli({"extract", archive, out.path(), "textures/armor/*", "meshes/armr/*", "--files-from", list});
        QCOMPARE(r.exitCode, 3);
        QCOMPARE(r.out, QStringLiteral("Complete.\n"));
        QCOMPARE(r.err, QStringLiteral("korvo-cli: no entry matches 'meshes/armr/*'\n"
                                       "korvo-cli: no entry is named 'nothere.txt'\n"));
        QCOMPARE(filesBelow(out.path()),
                 (QStringList{"readme.txt", "textures/armor/iron.dds", "textures/armor/notes.txt"}));
    }

    // A missing output folder is made with the folders above it, given as
    // an operand or with -C; one that cannot be made is named with why.
    void theOutputFolderIsMade()
    {
        const QString archive = write(fiveEntries(), "five.ba2");
        QTemporaryDir dir;
        CliRun r = runKorvoCli({"extract", archive, "new/a/b"}, dir.path());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("Complete.\n"));
        QCOMPARE(filesBelow(dir.filePath("new/a/b")).size(), 5);

        r = runKorvoCli({"extract", "-C", "other/c", archive, "readme.txt"}, dir.path());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(filesBelow(dir.filePath("other")), QStringList{"c/readme.txt"});

        QVERIFY(writeWholeFile(dir.filePath("blocker"), "a file"));
        r = runKorvoCli({"extract", archive, "--directory=blocker/sub"}, dir.path());
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QString());
#if defined(Q_OS_WIN)
        const QString reason = qt_error_string(3); // ERROR_PATH_NOT_FOUND: no errno there
#else
        const QString reason = systemText(ENOTDIR);
#endif
        QCOMPARE(r.err, QStringLiteral("korvo-cli: cannot make the output folder %1: %2\n")
                            .arg(dir.filePath("blocker/sub"), reason));
    }

    // Files there already: replaced (the default), kept (--skip-existing,
    // -k), or kept when they are newer than the archive (--keep-newer).
    void existingFiles_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("older"); // what the file older than the archive holds afterwards
        QTest::addColumn<QByteArray>("newer"); // and the one newer than the archive
        QTest::addColumn<QString>("out");
        QTest::addRow("replaced") << QStringList() << QByteArray("archived") << QByteArray("archived") << "Complete.\n";
        QTest::addRow("--skip-existing") << QStringList{"--skip-existing"} << QByteArray("on disk")
                                         << QByteArray("on disk") << "Complete.\nkept 2 existing files\n";
        QTest::addRow("-k") << QStringList{"-k"} << QByteArray("on disk") << QByteArray("on disk")
                            << "Complete.\nkept 2 existing files\n";
        QTest::addRow("--keep-newer") << QStringList{"--keep-newer"} << QByteArray("archived") << QByteArray("on disk")
                                      << "Complete.\nkept 1 existing file\n";
    }
    void existingFiles()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, older);
        QFETCH(QByteArray, newer);
        QFETCH(QString, out);
        Ba2Builder b;
        b.addFile("older.txt", "archived");
        b.addFile("newer.txt", "archived");
        b.addFile("fresh.txt", "fresh");
        const QString archive = write(b, "existing.ba2");
        QTemporaryDir dir;
        for (const char *name : {"older.txt", "newer.txt"}) {
            QVERIFY(writeWholeFile(dir.filePath(name), "on disk"));
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::ReadWrite));
            const QDateTime archived = QFileInfo(archive).lastModified();
            QVERIFY(f.setFileTime(name[0] == 'o' ? archived.addDays(-1) : archived.addDays(1),
                                  QFileDevice::FileModificationTime));
        }
        const CliRun r = runKorvoCli(QStringList{"extract", archive, dir.path()} + options);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.out, out);
        QCOMPARE(readWholeFile(dir.filePath("older.txt")), older);
        QCOMPARE(readWholeFile(dir.filePath("newer.txt")), newer);
        QCOMPARE(readWholeFile(dir.filePath("fresh.txt")), QByteArray("fresh"));
    }

    void skipAndKeepNewerExcludeEachOther()
    {
        const CliRun r = runKorvoCli({"extract", "-k", "--keep-newer", "a.ba2", "out"}, m_dir.path());
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.startsWith("korvo-cli: --skip-existing and --keep-newer do not go together"), qPrintable(r.err));
    }

    // One damaged entry stops a run after the entries before it; with
    // --keep-going every undamaged entry is written and each failing one
    // named, and the hint to use it is not given.
    void keepGoing_data()
    {
        QTest::addColumn<bool>("keepGoing");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("lines");
        QTest::addRow("stops at the first")
            << false << QStringList{"e0.txt"}
            << QStringList{"Decompress(zlib) Error.", "e1.bin: does not inflate (zlib) to its size of 299 bytes",
                           "stopped after 1 of 5 entries; --keep-going extracts every undamaged one"};
        QTest::addRow("--keep-going") << true << QStringList{"e0.txt", "e2.txt", "e4.txt"}
                                      << QStringList{"Decompress(zlib) Error.",
                                                     "e1.bin: does not inflate (zlib) to its size of 299 bytes",
                                                     "../e3.txt: the name leads outside the output folder",
                                                     "2 of 5 entries failed"};
    }
    void keepGoing()
    {
        QFETCH(bool, keepGoing);
        QFETCH(QStringList, files);
        QFETCH(QStringList, lines);
        Ba2Builder b;
        b.addFile("e0.txt", "zero");
        b.addFile("e1.bin", QByteArray(300, '1'), Codec::Zlib).declaredSize(299);
        b.addFile("e2.txt", "two", Codec::Zlib);
        b.addFile("../e3.txt", "three");
        b.addFile("e4.txt", "four");
        QTemporaryDir dir;
        const QString out = dir.filePath("deep/out");
        QStringList args{"extract", write(b, "keepgoing.ba2"), out};
        if (keepGoing)
            args << "--keep-going";
        const CliRun r = runKorvoCli(args);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, "korvo-cli: " + lines.join("\nkorvo-cli: ") + "\n");
        // (What a failing entry leaves of itself is the extraction's own
        // concern, tested with it.)
        const QMap<QString, QByteArray> written = fileContentsBelow(out);
        for (const QString &f : files)
            QCOMPARE(written.value(f), QByteArray(f == "e0.txt" ? "zero" : f == "e2.txt" ? "two" : "four"));
        for (const QString &f : written.keys())
            QVERIFY2(files.contains(f) || f == "e1.bin", qPrintable(f));
        QCOMPARE(entriesIn(dir.path()), QStringList{"deep"});
    }

    // Names that clash refuse the whole run, --keep-going or not: the
    // run says where it stopped, and offers --keep-going only without it.
    void clashingNamesStopAKeepGoingRunWithoutTheHint_data()
    {
        QTest::addColumn<bool>("keepGoing");
        QTest::addRow("without --keep-going") << false;
        QTest::addRow("with --keep-going") << true;
    }
    void clashingNamesStopAKeepGoingRunWithoutTheHint()
    {
        QFETCH(bool, keepGoing);
        Ba2Builder b;
        b.addFile("a.txt", "first");
        b.addFile("a.txt", "second");
        b.addFile("b.txt", "b");
        QTemporaryDir dir;
        QStringList args{"extract", write(b, "clash.ba2"), dir.path()};
        if (keepGoing)
            args << "--keep-going";
        const CliRun r = runKorvoCli(args);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("korvo-cli: stopped after 0 of 3 entries"), qPrintable(r.err));
        QCOMPARE(r.err.contains("; --keep-going"), !keepGoing);
        if (!keepGoing)
            QVERIFY(r.err.contains("stopped after 0 of 3 entries; --keep-going extracts every undamaged one\n"));
        QVERIFY(filesBelow(dir.path()).isEmpty());
    }

    // -O: the chosen entries' bytes on stdout, one after another in archive
    // order, exactly what their files would hold (a texture with its DDS
    // header); nothing is written to any folder, and -v's names go to
    // stderr.
    void toStdout_data()
    {
        QTest::addColumn<bool>("texture");
        QTest::addColumn<QStringList>("args"); // after ARCHIVE
        QTest::addColumn<QStringList>("entries"); // whose files, concatenated, are the output
        QTest::addColumn<QString>("err");
        QTest::addRow("every entry") << false << QStringList()
                                     << QStringList{"meshes/a.nif", "textures/armor/iron.dds",
                                                    "textures/armor/notes.txt", "textures/sky.dds", "readme.txt"}
                                     << "";
        QTest::addRow("a folder and a pattern, in archive order, named with -v")
            << false << QStringList{"-v", "readme.txt", "textures/armor"}
            << QStringList{"textures/armor/iron.dds", "textures/armor/notes.txt", "readme.txt"}
            << "textures/armor/iron.dds\ntextures/armor/notes.txt\nreadme.txt\n";
        QTest::addRow("excluded, and a pattern that matches nothing named")
            << false << QStringList{"--to-stdout", "textures", "--exclude", "*.txt", "none"}
            << QStringList{"textures/armor/iron.dds", "textures/sky.dds"} << "korvo-cli: no entry matches 'none'\n";
        QTest::addRow("textures with their headers") << true << QStringList() << QStringList{"a.dds", "b.dds"} << "";
    }
    void toStdout()
    {
        QFETCH(bool, texture);
        QFETCH(QStringList, args);
        QFETCH(QStringList, entries);
        QFETCH(QString, err);
        Ba2Builder b;
        if (texture) {
            b.texture = true;
            b.addTexture("a.dds", {TestChunk(patternBytes(8, 1), Codec::Zlib)});
            b.addTexture("b.dds", {TestChunk(patternBytes(8, 2))});
        } else {
            b = fiveEntries();
        }
        const QString archive = write(b, texture ? "textures.ba2" : "five.ba2");
        QTemporaryDir dir;
        QVERIFY(runKorvoCli({"extract", "-q", archive, dir.filePath("files")}).exitCode == 0);
        QByteArray expected;
        for (const QString &e : entries)
            expected += readWholeFile(dir.filePath("files/" + e));
        QVERIFY(!expected.isEmpty());
        CliRunSetup setup;
        setup.workingDir = dir.path();
        setup.outputFile = dir.filePath("stdout");
        if (!args.contains("--to-stdout"))
            args.prepend("-O");
        const CliRun r =
            runKorvoCli(QStringList{"extract"} + args.mid(0, 1) + QStringList{archive} + args.mid(1), setup);
        QCOMPARE(r.err, err);
        QCOMPARE(r.exitCode, err.startsWith("korvo-cli:") ? 3 : 0);
        QCOMPARE(readWholeFile(dir.filePath("stdout")), expected);
        QCOMPARE(entriesIn(dir.path()), (QStringList{"files", "stdout"}));
    }

    // Bytes meant for files are not poured onto a terminal unless --force
    // says so, as zstd does.
    void toStdoutRefusesATerminal()
    {
        if (!cliRunSetupSupported())
            QSKIP("pseudo-terminals are made with POSIX calls");
        const QString archive = write(fiveEntries(), "five.ba2");
        CliRunSetup setup;
        setup.outOnTerminal = true;
        CliRun r = runKorvoCli({"extract", "-O", archive, "readme.txt"}, setup);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.startsWith("korvo-cli: standard output is a terminal; -O writes the entries' bytes to it only "
                                  "with --force\n"),
                 qPrintable(r.err));
        r = runKorvoCli({"extract", "-Of", archive, "readme.txt"}, setup);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QString("readme"));
        QCOMPARE(r.err, QString());
    }

    // A damaged entry ends a -O run, or with --keep-going is named and the
    // run goes on to the next; as from zcat, what it decoded to before the
    // damage showed is out already (here its 299 declared bytes, the stream
    // going on past them).
    void toStdoutStopsAtADamagedEntry_data()
    {
        QTest::addColumn<bool>("keepGoing");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QString>("lastLine");
        QTest::addRow("stops") << false << QByteArray("zero") + QByteArray(299, '1')
                               << "korvo-cli: stopped after 1 of 3 entries; --keep-going writes every undamaged one\n";
        QTest::addRow("--keep-going") << true << QByteArray("zero") + QByteArray(299, '1') + "two"
                                      << "korvo-cli: e1.bin: does not inflate (zlib) to its size of 299 bytes\n";
    }
    void toStdoutStopsAtADamagedEntry()
    {
        QFETCH(bool, keepGoing);
        QFETCH(QByteArray, out);
        QFETCH(QString, lastLine);
        Ba2Builder b;
        b.addFile("e0.txt", "zero");
        b.addFile("e1.bin", QByteArray(300, '1'), Codec::Zlib).declaredSize(299);
        b.addFile("e2.txt", "two", Codec::Zlib);
        QTemporaryDir dir;
        CliRunSetup setup;
        setup.outputFile = dir.filePath("stdout");
        QStringList args{"extract", "-O", write(b, "damaged.ba2")};
        if (keepGoing)
            args << "--keep-going";
        const CliRun r = runKorvoCli(args, setup);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(readWholeFile(dir.filePath("stdout")), out);
        QVERIFY2(r.err.startsWith("korvo-cli: Decompress(zlib) Error.\n"), qPrintable(r.err));
        QVERIFY2(r.err.endsWith(lastLine), qPrintable(r.err));
    }

    // What -O cannot go with, each named.
    void toStdoutUsageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::addRow("-O -C") << QStringList{"-O", "-C", "out", "a.ba2"}
                               << "-C is for an output folder; -O writes none";
        QTest::addRow("-O -k") << QStringList{"--to-stdout", "-k", "a.ba2"}
                               << "-k is for an output folder; --to-stdout writes none";
        QTest::addRow("--force alone") << QStringList{"--force", "a.ba2", "out"} << "--force is for --to-stdout";
        QTest::addRow("no archive") << QStringList{"-O"} << "no archive given";
    }
    void toStdoutUsageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const CliRun r = runKorvoCli(QStringList{"extract"} + args, m_dir.path());
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.startsWith("korvo-cli: " + message + "; usage: "), qPrintable(r.err));
        QCOMPARE(r.out, QString());
    }

    // --files-from: whole names, not patterns, one a line or NUL-ended,
    // from a file or standard input, beside the patterns given.
    void filesFrom_data()
    {
        QTest::addColumn<QStringList>("args"); // after ARCHIVE OUTDIR; LIST is the list file
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("files");
        const QStringList two{"meshes/a.nif", "readme.txt"};
        QTest::addRow("a file, names as typed on Windows")
            << QStringList{"--files-from", "LIST"} << QByteArray("README.TXT\nmeshes\\a.nif\n") << QByteArray() << two;
        QTest::addRow("Windows line ends, -T")
            << QStringList{"-T", "LIST"} << QByteArray("readme.txt\r\nmeshes/a.nif\r\n") << QByteArray() << two;
        QTest::addRow("standard input") << QStringList{"--files-from=-"} << QByteArray()
                                        << QByteArray("readme.txt\n\nmeshes/a.nif") << two;
        QTest::addRow("NUL-ended") << QStringList{"--null", "-T", "-"} << QByteArray()
                                   << QByteArray("readme.txt\0meshes/a.nif\0", 25) << two;
        QTest::addRow("a name is not a pattern")
            << QStringList{"-T", "LIST"} << QByteArray("odd*.txt\n") << QByteArray() << QStringList{"odd*.txt"};
        QTest::addRow("beside a pattern")
            << QStringList{"-T", "LIST", "*.dds"} << QByteArray("readme.txt\n") << QByteArray()
            << QStringList{"readme.txt", "textures/armor/iron.dds", "textures/sky.dds"};
    }
    void filesFrom()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, input);
        QFETCH(QStringList, files);
#if defined(Q_OS_WIN)
        if (files.contains("odd*.txt"))
            QSKIP("Windows holds no * in a file name");
#endif
        Ba2Builder b = fiveEntries();
        b.addFile("odd*.txt", "star");
        b.addFile("oddity.txt", "no star");
        const QString archive = write(b, "list.ba2");
        QTemporaryDir out;
        const QString listFile = m_dir.filePath("list.txt");
        QVERIFY(writeWholeFile(listFile, list));
        CliRunSetup setup;
        setup.input = input;
        const CliRun r =
            runKorvoCli(QStringList{"extract", archive, out.path()} + args.replaceInStrings("LIST", listFile), setup);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(filesBelow(out.path()), files);
    }

    // list --null | extract --null -T - chooses exactly the entries listed,
    // whatever their names hold: each name reaches extract whole, and one
    // that extraction refuses (a line break) is refused by name, not taken
    // for two names that match nothing.
    void listNullFeedsFilesFrom()
    {
        const QList<QByteArray> names{"plain.txt", "del\x7f.txt", "csi\xc2\x9b.txt", "caf\xe9.txt", "two\nlines.txt"};
        Ba2Builder b;
        for (const QByteArray &name : names)
            b.addFile(name, "listed");
        b.addFile("not/listed.txt", "left");
        const QString archive = write(b, "nuls.ba2");
        const CliRun listed = runKorvoCli({"list", "--null", archive});
        QCOMPARE(listed.exitCode, 0);
        QList<QByteArray> chosen = listed.out.toUtf8().split('\0');
        QCOMPARE(chosen.takeLast(), QByteArray()); // after the last NUL
        QCOMPARE(chosen.takeLast(), QByteArray("not/listed.txt"));
        QCOMPARE(chosen.size(), names.size());
        CliRunSetup setup;
        setup.input = chosen.join('\0');
        QTemporaryDir out;
        const CliRun r = runKorvoCli({"extract", "--null", "-T", "-", "--keep-going", archive, out.path()}, setup);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("\nkorvo-cli: two\\nlines.txt: the name holds the control character \\012\n"),
                 qPrintable(r.err));
        QVERIFY2(!r.err.contains("no entry"), qPrintable(r.err));
        QStringList files;
        for (const QByteArray &name : names.mid(0, 4))
            files << entryNameText(name.constData(), name.size());
        files.sort();
        QCOMPARE(filesBelow(out.path()), files);
    }

    void anEmptyListChoosesNothing()
    {
        const QString archive = write(fiveEntries(), "five.ba2");
        QTemporaryDir out;
        CliRunSetup setup;
        setup.input = "\n";
        const CliRun r = runKorvoCli({"extract", archive, out.path(), "-T", "-"}, setup);
        QCOMPARE(r.exitCode, 3);
        QCOMPARE(r.err,
                 QStringLiteral("korvo-cli: no entry of %1 matches the patterns; nothing extracted\n").arg(archive));
        QVERIFY(filesBelow(out.path()).isEmpty());
    }

    // A write the system refuses is named with the system's reason, with
    // one decoding thread and with several. The file size limit stands in
    // for a full disk: a write past it fails with "File too large" the way
    // one on a full disk fails with "No space left on device".
    void theSystemsReasonReachesTheMessage_data()
    {
        QTest::addColumn<QString>("jobs");
        QTest::addRow("one job") << "1";
        QTest::addRow("four jobs") << "4";
    }
    void theSystemsReasonReachesTheMessage()
    {
        QFETCH(QString, jobs);
        if (!cliRunSetupSupported())
            QSKIP("file size limits are set with POSIX calls");
        Ba2Builder b;
        b.addFile("small.txt", "small");
        b.addFile("big.bin", patternBytes(1 << 20, 5), Codec::Zlib);
        QTemporaryDir out;
        CliRunSetup setup;
        setup.fileSizeLimit = 256 * 1024;
        const CliRun r = runKorvoCli({"extract", "--jobs", jobs, write(b, "big.ba2"), out.path()}, setup);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.contains(QStringLiteral("korvo-cli: big.bin: %1\n").arg(systemText(EFBIG))), qPrintable(r.err));
        QVERIFY2(!r.err.contains("Unknown error"), qPrintable(r.err));
    }

    // On a full disk: the reason tar gives, with one job and with several.
    void aFullDiskIsNamed_data() { theSystemsReasonReachesTheMessage_data(); }
    void aFullDiskIsNamed()
    {
        QFETCH(QString, jobs);
        Ba2Builder b;
        b.addFile("small.txt", "small");
        b.addFile("big.bin", patternBytes(1 << 20, 5), Codec::Zlib);
        const QString archive = write(b, "full.ba2");
        QTemporaryDir dir;
        const QString disk = dir.filePath("disk");
        QVERIFY(QDir().mkpath(disk));
        const ChildRun child = runOnSmallDisk(disk, 256 << 10, [&] {
            const CliRun r = runKorvoCliWithoutQt({"extract", "--jobs", jobs, archive, disk + "/out"}, dir.path());
            return QByteArray::number(r.exitCode) + "\n" + r.out.toUtf8() + "\n" + r.err.toUtf8();
        });
        if (child.status == kNoSmallDisk)
            QSKIP(child.output.constData());
        QVERIFY2(child.status == 0, child.output.constData());
        const QList<QByteArray> parts = child.output.split('\n');
        QCOMPARE(parts[0], QByteArray("1"));
        QCOMPARE(parts[1], QByteArray()); // nothing on stdout
        QVERIFY2(child.output.contains(QStringLiteral("\nkorvo-cli: big.bin: %1\n").arg(systemText(ENOSPC)).toUtf8()),
                 child.output.constData());
    }

    // Ctrl-C, SIGTERM and SIGHUP, here while the program waits to write a
    // name of --verbose into a pipe nobody reads, stop the run: every file
    // written is whole, no other file is there, "interrupted" ends stderr,
    // and the program then dies by the signal itself, so that its parent
    // sees a death by that signal and not an exit status.
    void aSignalStopsTheRunCleanly_data()
    {
        QTest::addColumn<QList<int>>("toSend"); // sent in turn until the program ends
        QTest::addColumn<QList<int>>("ignored"); // when the program starts
        QTest::addColumn<int>("killedBy");
        QTest::addRow("SIGINT") << QList<int>{SIGINT} << QList<int>() << int(SIGINT);
        QTest::addRow("SIGTERM") << QList<int>{SIGTERM} << QList<int>() << int(SIGTERM);
#if defined(SIGHUP)
        QTest::addRow("SIGHUP") << QList<int>{SIGHUP} << QList<int>() << int(SIGHUP);
#endif
        // As the shell starts a job in the background of a script.
        QTest::addRow("SIGINT ignored from the start") << QList<int>{SIGINT, SIGTERM} << QList<int>{SIGINT}
                                                       << int(SIGTERM);
    }
    void aSignalStopsTheRunCleanly()
    {
        QFETCH(QList<int>, toSend);
        QFETCH(QList<int>, ignored);
        QFETCH(int, killedBy);
        if (!cliRunSetupSupported())
            QSKIP("the run is stopped with POSIX signals");
        QMap<QString, QByteArray> contents;
        const QString archive = manyEntries(contents);
        QTemporaryDir dir;
        const CliRun r =
            interruptWhenOutputBlocks({"extract", "-v", "--jobs", "2", archive, "out"}, toSend, dir.path(), ignored);
        QCOMPARE(r.signal, killedBy);
        QVERIFY2(r.err.endsWith("korvo-cli: interrupted\n"), qPrintable(r.err));
        checkStoppedRun(dir.filePath("out"), contents, r.out);
    }

    // Ctrl-C at a terminal reaches the whole job, the shell too: bash ends
    // a loop when the program it waited for died by SIGINT, and goes on
    // when the program exited, whatever the status. So a loop of extracts
    // stops at the first, as a loop of tar does, with the first run cleaned
    // up and the next never begun.
    void ctrlCEndsAShellLoop()
    {
        if (!cliRunSetupSupported())
            QSKIP("the run is stopped with POSIX signals");
        if (bashPath().isEmpty())
            QSKIP("bash is not installed");
        QMap<QString, QByteArray> contents;
        const QString archive = manyEntries(contents);
        QTemporaryDir dir;
        const QString script = QStringLiteral("for a in 1 2 3; do \"$KORVO_CLI\" extract -v --jobs 2 '%1' \"out$a\"; "
                                              "echo went-on; done")
                                   .arg(archive);
        const CliRun r = interruptShellWhenOutputBlocks(script, {SIGINT}, dir.path());
        QVERIFY2(!r.out.contains("went-on"), qPrintable(r.out.right(200)));
        QCOMPARE(r.signal, int(SIGINT));
        QVERIFY2(r.err.endsWith("korvo-cli: interrupted\n"), qPrintable(r.err));
        QCOMPARE(entriesIn(dir.path()), QStringList{"out1"});
        checkStoppedRun(dir.filePath("out1"), contents, r.out);
    }

private:
    // 3,000 entries whose names fill a pipe under --verbose long before
    // the run ends; contents: each name and its bytes.
    QString manyEntries(QMap<QString, QByteArray> &contents)
    {
        Ba2Builder b;
        for (int i = 0; i < 3000; ++i) {
            const QString name = QStringLiteral("folder%1/an entry of a fairly long name %2.txt").arg(i % 7).arg(i);
            const QByteArray data = patternBytes(2000 + i % 500, uint32_t(i));
            b.addFile(name.toUtf8(), data, i % 2 ? Codec::Zlib : Codec::Stored);
            contents.insert(name, data);
        }
        return write(b, "many.ba2");
    }

    // What a run stopped halfway leaves in out: some files, each whole and
    // an entry's, no temporary one, and every name --verbose gave (the last
    // one may be cut short) among them.
    static void checkStoppedRun(const QString &out, const QMap<QString, QByteArray> &contents, const QString &named)
    {
        const QMap<QString, QByteArray> written = fileContentsBelow(out);
        QVERIFY2(written.size() > 0 && written.size() < contents.size(), qPrintable(QString::number(written.size())));
        for (auto it = written.begin(); it != written.end(); ++it) {
            QVERIFY2(contents.contains(it.key()), qPrintable(it.key()));
            QVERIFY2(it.value() == contents.value(it.key()), qPrintable(it.key()));
        }
        const QStringList names = named.split('\n', Qt::SkipEmptyParts);
        QVERIFY(!names.isEmpty());
        for (const QString &name : names.mid(0, names.size() - 1))
            QVERIFY2(written.contains(name), qPrintable(name));
    }
};

QTEST_GUILESS_MAIN(CliExtractTest)
#include "test_cli_extract.moc"

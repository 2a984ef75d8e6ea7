// korvo-cli convert, run as a program: 1 -> 8 -> 1 in place and to -o,
// refusals with nothing written, and the command-line errors.
#include "ba2builder.h"
#include "cli.h"
#include "filenodes.h"
#include "files.h"
#include "patterns.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#if !defined(Q_OS_WIN)
#include <unistd.h>
#endif

namespace {

// One entry with the same bytes whatever the version, so that a converted archive can be compared
// byte for byte with one built directly in the version asked for.
QByteArray archiveOfVersion(uint32_t version)
{
    Ba2Builder b;
    b.version = version;
    b.addFile("meshes/a.nif", patternBytes(3000, 1), Codec::Zlib);
    return b.build();
}


} // namespace

class TestCliConvert : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void roundTrip();
    void refused_data();
    void refused();
    void outputNotAFileRefused_data();
    void outputNotAFileRefused();
    void archiveThatIsAPipeRefused();
};

void TestCliConvert::initTestCase()
{
    QVERIFY2(QFileInfo(korvoCliPath()).isExecutable(), "korvo-cli was not built beside the tests");
}

// The archive goes from 1 to 8 into a second file and from there back to 1 in place, ending as the
// bytes it began with. The first run has to leave its source alone and write just what the builder
// writes for version 8.
void TestCliConvert::roundTrip()
{
    QTemporaryDir dir;
    const QByteArray v1 = archiveOfVersion(1);
    const QString a = writeFixture(dir, "a.ba2", v1);
    const QString b = dir.filePath("b.ba2");
    CliRun r = runKorvoCli({"convert", "--version", "8", a, "-o", b});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, b + ": version 1 -> 8\n");
    QCOMPARE(r.err, QString());
    QCOMPARE(readWholeFile(a), v1);
    QCOMPARE(readWholeFile(b), archiveOfVersion(8));

    // The same option in its --version=1 form, with -q, which leaves standard output empty.
    // Without -o the archive itself is replaced, and the listing of the folder shows that no
    // temporary file stays beside it.
    r = runKorvoCli({"convert", "-q", "--version=1", b});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QString());
    QCOMPARE(readWholeFile(b), v1);
    QCOMPARE(entriesIn(dir.path()), (QStringList{"a.ba2", "b.ba2"}));
}

void TestCliConvert::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addRow("version 2") << archiveOfVersion(2) << QStringList{"--version", "1"} << 1
                               << "cannot convert a.ba2: a version 2 archive: only versions 1, 7 and 8 share a "
                                  "layout, so only they change version without repacking; nothing written";
    QTest::addRow("not an archive") << QByteArray("hello") << QStringList{"--version", "8"} << 1
                                    << "not a BA2 archive";
    // Status 2 is for a command line that is refused, as here and in the next row; status 1 is for
    // an archive that was looked at and cannot be converted.
    QTest::addRow("to version 3") << archiveOfVersion(1) << QStringList{"--version", "3"} << 2
                                  << "invalid value '3' for --version";
    QTest::addRow("no version") << archiveOfVersion(1) << QStringList{} << 2 << "--version 1|7|8 is required";
}

void TestCliConvert::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    QTemporaryDir dir;
    writeFixture(dir, "a.ba2", bytes);
    // The program runs in the folder and gets a bare name, so the messages hold "a.ba2" and no
    // temporary path. The options of the row come before it.
    const CliRun r = runKorvoCli(QStringList{"convert"} + args + QStringList{"a.ba2"}, dir.path());
    QCOMPARE(r.exitCode, status);
    QVERIFY2(r.err.startsWith("korvo-cli: ") && r.err.contains(message), qPrintable(r.err));
    QCOMPARE(readWholeFile(dir.filePath("a.ba2")), bytes);
    QCOMPARE(entriesIn(dir.path()), QStringList{"a.ba2"});
}

void TestCliConvert::outputNotAFileRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("inPlace"); // the archive itself is the node: nothing to read either
    QTest::addColumn<QString>("what");
    QTest::newRow("-o a pipe") << "pipe" << false << "a pipe or a device";
    QTest::newRow("-o a device") << "device" << false << "a pipe or a device";
    QTest::newRow("-o a link to a pipe") << "link" << false << "a pipe or a device";
    QTest::newRow("-o a folder") << "folder" << false << "a folder";
    QTest::newRow("a pipe in place") << "pipe" << true << "a pipe or a device";
}

// A destination that is a pipe, a device or a folder is refused before the
// archive is read, and stays what it was.
void TestCliConvert::outputNotAFileRefused()
{
    QFETCH(QString, kind);
    QFETCH(bool, inPlace);
    QFETCH(QString, what);
#if defined(Q_OS_WIN)
    QSKIP("the nodes are made with POSIX calls (Windows has no pipes or device nodes in a folder)");
#else
    // Skips instead of failing, as creating a device node takes root's rights; the other kinds
    // need no such right.
    if (kind == "device" && geteuid() != 0)
        QSKIP("making a device node needs root");
#endif
    QTemporaryDir dir;
    const QByteArray v1 = archiveOfVersion(1);
    writeFixture(dir, "a.ba2", v1);
    // In place, the pipe is both the archive and the destination. a.ba2 is written all the same
    // and is then a bystander that has to keep its bytes, like the source in the other rows.
    const QString out = inPlace ? "pipe.ba2" : "out";
    QVERIFY(makeNode(kind, dir.filePath(out)));
    const QStringList args = inPlace ? QStringList{"convert", "--version", "8", out}
                                     : QStringList{"convert", "--version", "8", "a.ba2", "-o", out};
    const CliRun r = runKorvoCli(args, dir.path());
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QString("korvo-cli: cannot write %1: the archive must be a regular file, not %2 [not-a-file]\n")
                        .arg(out, what));
    QVERIFY(nodeKept(kind, dir.filePath(out)));
    QCOMPARE(readWholeFile(dir.filePath("a.ba2")), v1);
}

// An archive that is a pipe is refused by name, not waited on, and
// nothing is written.
void TestCliConvert::archiveThatIsAPipeRefused()
{
#if defined(Q_OS_WIN)
    QSKIP("Windows has no named pipes in a folder");
#endif
    QTemporaryDir dir;
    // Nobody writes into the pipe, so a program that opened it for reading would wait without end;
    // that the run comes back with status 1 is part of the test.
    QVERIFY(makeNode("pipe", dir.filePath("pipe.ba2")));
    const CliRun r = runKorvoCli({"convert", "--version", "8", "pipe.ba2", "-o", "out.ba2"}, dir.path());
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QString("korvo-cli: cannot convert pipe.ba2: not a regular file but a pipe; nothing written\n"));
    QCOMPARE(entriesIn(dir.path()), QStringList{"pipe.ba2"});
}

QTEST_GUILESS_MAIN(TestCliConvert)
#include "test_cli_convert.moc"

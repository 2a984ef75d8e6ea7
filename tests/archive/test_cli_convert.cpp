// korvo-cli convert, run as a program: 1 -> 8 -> 1 in place and to -o,
// refusals with nothing written, and the command-line errors.
#include "ba2builder.h"
#include "cli.h"
#include "files.h"
#include "patterns.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs the convert command of korvo-cli as a child process and compares its exit code, its output
// and the bytes of the files around it. archiveOfVersion builds the same one-mesh archive at a
// chosen version, so a converted file can be held against one built at the target version.
// roundTrip follows accepted conversions; refused runs the rows that must leave the folder as it
// was.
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
};

void TestCliConvert::initTestCase()
{
    QVERIFY2(QFileInfo(korvoCliPath()).isExecutable(), "korvo-cli was not built beside the tests");
}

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
    // Equal to an archive built as version 8 from the start, so any byte changed beyond what the
    // builder varies with the version fails here.
    QCOMPARE(readWholeFile(b), archiveOfVersion(8));

    // Without -o the archive is replaced in place. Going back to version 1 must restore the first
    // bytes exactly.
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
    // Status 1 stands for a file that cannot be converted, 2 for a wrong command line, as in the
    // last two rows.
    QTest::addRow("version 2") << archiveOfVersion(2) << QStringList{"--version", "1"} << 1
                               << "cannot convert a.ba2: a version 2 archive: only versions 1, 7 and 8 share a "
                                  "layout, so only they change version without repacking; nothing written";
    QTest::addRow("not an archive") << QByteArray("hello") << QStringList{"--version", "8"} << 1
                                    << "not a BA2 archive";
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
    // The archive is given by its bare name from inside the folder, so the expected message can
    // say a.ba2 without the temporary path.
    const CliRun r = runKorvoCli(QStringList{"convert"} + args + QStringList{"a.ba2"}, dir.path());
    QCOMPARE(r.exitCode, status);
    QVERIFY2(r.err.startsWith("korvo-cli: ") && r.err.contains(message), qPrintable(r.err));
    QCOMPARE(readWholeFile(dir.filePath("a.ba2")), bytes);
    QCOMPARE(entriesIn(dir.path()), QStringList{"a.ba2"});
}

QTEST_GUILESS_MAIN(TestCliConvert)
#include "test_cli_convert.moc"

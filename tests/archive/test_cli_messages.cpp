// What korvo-cli says where a file is refused, left out or named, each
// message from its smallest trigger: a link loop, a destination through a
// link to a folder that is gone, a file too large for an entry (refused
// before anything is announced), a NUL in a listed name, a texture's bytes
// after its last mip level, a NUL in a stored name, and a mod below folders
// far deeper than an archive name may be.
#include "ba2builder.h"
#include "cli.h"
#include "ddsbuilder.h"
#include "files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The fixture of a row, built in dir.
bool setUp(const QString &kind, const QString &dir)
{
    // Made for every kind, also those that never use it, so that create has one ordinary file
    // beside the one that causes trouble.
    const QString mod = dir + "/mod";
    if (!writeWholeFile(mod + "/a.txt", "a"))
        return false;
#if defined(Q_OS_WIN)
    if (kind == "loop" || kind == "dangling destination")
        return false; // QFile::link makes shortcuts there
#endif
    // QFile::link takes the target first and the link's name second. The targets are relative, so
    // each link points at the other within mod and neither ever reaches a file.
    if (kind == "loop")
        return QFile::link("loop2", mod + "/loop1") && QFile::link("loop1", mod + "/loop2");
    if (kind == "dangling destination")
        return QFile::link(dir + "/gone/x.ba2", dir + "/link.ba2");
    if (kind == "4 GiB") {
        // resize gives the file its length without writing data, so it takes little room where
        // sparse files are supported. The cast comes before the shift because 1 << 32 does not fit
        // an int; the result, 4294967296, is one more than 32 bits can hold and is the number the
        // message must show.
        QFile huge(mod + "/huge.bin");
        return huge.open(QIODevice::WriteOnly) && huge.resize(qint64(1) << 32);
    }
    // The length is given because QByteArray would otherwise stop at the NUL: 6 bytes for
    // "a.txt\n" and 8 for the second name with its NUL and newline make 14.
    if (kind == "NUL listed")
        return writeWholeFile(dir + "/list.txt", QByteArray("a.txt\na\0b.txt\n", 14));
    if (kind == "NUL listed in full")
        return writeWholeFile(dir + "/list.txt", (mod + "/a").toUtf8() + QByteArray("\0b.txt\n", 7));
    if (kind == "DDS tail") {
        // The text added to the texture is exactly 16 bytes, the number the messages report. b.dds
        // is the same texture without it and must go unmentioned. The tex folder serves create,
        // MyMod and out serve pack.
        const QByteArray dds = DdsBuilder().data(QByteArray(8, '\x11')).build();
        return writeWholeFile(dir + "/tex/textures/a.dds", dds + "sixteen bytes..!") &&
               writeWholeFile(dir + "/tex/textures/b.dds", dds) &&
               writeWholeFile(dir + "/MyMod/textures/a.dds", dds + "sixteen bytes..!") && QDir().mkpath(dir + "/out");
    }
    if (kind == "NUL stored") {
        Ba2Builder b;
        // Seven bytes with the NUL second, which verify reports as "byte 2 of the 7 stored",
        // counting from one. Without the length the name would be just "a".
        b.addFile(QByteArray("a\0b.txt", 7), "x");
        b.addFile("c.txt", "c");
        return b.writeTo(dir + "/nul.ba2");
    }
    if (kind == "deep") {
        // Two names of 120 letters stay within the usual limit for one folder name, but from here
        // down to a.nif the path is already 261 bytes, before dir is counted. The name inside the
        // archive, meshes/a.nif, is only 12.
        const QString deep = dir + "/" + QString(120, 'a') + "/" + QString(120, 'b') + "/MyMod";
        return writeWholeFile(deep + "/meshes/a.nif", "nif") && QDir().mkpath(dir + "/out");
    }
    return true;
}

} // namespace

// Each row names a fixture for setUp, a command line and the texts to look for; messages() builds
// the fixture in a new temporary folder, runs the program once and compares.
class TestCliMessages : public QObject {
    Q_OBJECT
private slots:
    void messages_data();
    void messages();
};

void TestCliMessages::messages_data()
{
    // "<dir>" stands for the test folder, in the arguments and the texts.
    QTest::addColumn<QString>("kind"); // the fixture (setUp)
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("onTerminal"); // standard error on a terminal, where "Creating" is shown
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("errHas"); // lines of standard error
    QTest::addColumn<QStringList>("outHas"); // lines of standard output
    QTest::addColumn<QString>("errLacks");

    // Both links must be reported, not just the first one met. "does not exist" would be the wrong
    // reason, since the links themselves are there.
    QTest::newRow("a link that loops")
        << "loop" << QStringList{"create", "-o", "<dir>/out.ba2", "<dir>/mod"} << false << 1
        << QStringList{"korvo-cli: cannot add file <dir>/mod/loop1: a link that loops back to itself",
                       "korvo-cli: cannot add file <dir>/mod/loop2: a link that loops back to itself"}
        << QStringList() << "does not exist";
    // The folder named must be the one the link leads to. The newline in the last text matters:
    // without it "Folder: <dir>" would also match the correct line, which goes on with "/gone".
    QTest::newRow("-o through a link into a folder that is gone")
        << "dangling destination" << QStringList{"create", "-o", "<dir>/link.ba2", "<dir>/mod"} << false << 1
        << QStringList{"korvo-cli: Save Archive: Save Archive Error. File Open Error.", "  Folder: <dir>/gone"}
        << QStringList() << "Folder: <dir>\n";
    // Run on a terminal because "Creating" is not shown elsewhere, and its absence would then
    // prove nothing.
    QTest::newRow("a file of 4 GiB, refused before Creating")
        << "4 GiB" << QStringList{"create", "-o", "<dir>/out.ba2", "<dir>/mod"} << true << 1
        << QStringList{"korvo-cli: Save Archive: Save Archive Error. File Too Large (4 GiB or more).",
                       "  File: <dir>/mod/huge.bin", "  Reason: 4294967296 bytes"}
        << QStringList() << "Creating";
    // The message shows the NUL as a backslash and a zero, two printable characters. The good
    // a.txt listed before it does not save the run: nothing is written.
    QTest::newRow("a NUL in a name of --files-from")
        << "NUL listed" << QStringList{"create", "-o", "<dir>/out.ba2", "-C", "<dir>/mod", "-T", "<dir>/list.txt"}
        << false << 1
        << QStringList{"korvo-cli: cannot add file a\\0b.txt: a NUL byte in its name", "korvo-cli: nothing written"}
        << QStringList() << "Creating";
    QTest::newRow("a NUL in a full path of --files-from")
        << "NUL listed in full" << QStringList{"create", "-o", "<dir>/out.ba2", "-T", "<dir>/list.txt"} << false << 1
        << QStringList{"korvo-cli: cannot add file <dir>/mod/a\\0b.txt: a NUL byte in its name"} << QStringList()
        << "Creating";
    // Leaving the bytes out is no failure: the exit code is 0, with the notice on standard error
    // and the result on standard output.
    QTest::newRow("create: a texture's bytes after its last mip level")
        << "DDS tail" << QStringList{"create", "-o", "<dir>/out.ba2", "--format", "texture", "<dir>/tex"} << false << 0
        << QStringList{"korvo-cli: <dir>/tex/textures/a.dds: the 16 bytes after its last mip level are left out "
                       "(a texture entry holds its mip levels only)"}
        << QStringList{"Save Archive: Complete."} << "b.dds";
    // pack puts the same notice into its summary on standard output, so errHas is empty, and an
    // empty errLacks asks nothing of standard error.
    QTest::newRow("pack: a texture's bytes after its last mip level")
        << "DDS tail" << QStringList{"pack", "-o", "<dir>/out", "<dir>/MyMod"} << false << 0 << QStringList()
        << QStringList{"MyMod - Textures.ba2: 1 file, 96 bytes in the archive; <dir>/MyMod/textures/a.dds: the 16 bytes after its "
                       "last mip level are left out (a texture entry holds its mip levels only)"}
        << "";
    QTest::newRow("verify: a NUL in a stored name")
        << "NUL stored" << QStringList{"verify", "<dir>/nul.ba2"} << false << 1
        << QStringList() << QStringList{"damaged: 1: a: a NUL byte in its name, at byte 2 of the 7 stored"} << "c.txt";
    QTest::newRow("pack: a mod below folders over 255 bytes deep")
        << "deep"
        << QStringList{"pack", "-o", "<dir>/out", "<dir>/" + QString(120, 'a') + "/" + QString(120, 'b') + "/MyMod"}
        << false << 0 << QStringList() << QStringList{"MyMod - Main.ba2: 1 file, 77 bytes in the archive"} << "over 255 bytes";
}

void TestCliMessages::messages()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, args);
    QFETCH(bool, onTerminal);
    QFETCH(int, exitCode);
    QFETCH(QStringList, errHas);
    QFETCH(QStringList, outHas);
    QFETCH(QString, errLacks);
    QTemporaryDir dir;
    // A fixture that cannot be made skips the row instead of failing it, since it says nothing
    // about korvo-cli.
    if (!setUp(kind, dir.path()))
        QSKIP("the fixture cannot be made here (links, or a sparse 4 GiB file)");
    if (onTerminal && !cliRunSetupSupported())
        QSKIP("no pseudo-terminals here");
    // The folder gets its name only in this function, after the rows were made, so the placeholder
    // is replaced here, in this row's own copies.
    args.replaceInStrings("<dir>", dir.path());
    errHas.replaceInStrings("<dir>", dir.path());
    outHas.replaceInStrings("<dir>", dir.path());
    errLacks.replace("<dir>", dir.path());
    CliRunSetup setup;
    setup.errOnTerminal = onTerminal;
    const CliRun r = runKorvoCli(args, setup);
    const QString both = "stderr:\n" + r.err + "\nstdout:\n" + r.out;
    // Checked with QVERIFY2 so that a wrong exit code prints both streams, which usually hold the
    // reason.
    QVERIFY2(r.exitCode == exitCode, qPrintable(both));
    const QStringList errLines = r.err.split('\n');
    const QStringList outLines = r.out.split('\n');
    // Compares whole lines, so a message with extra words before or after it does not pass. Lines
    // that are not listed are allowed, and their order is not checked.
    for (const QString &line : errHas)
        QVERIFY2(errLines.contains(line), qPrintable(line + "\n" + both));
    for (const QString &line : outHas)
        QVERIFY2(outLines.contains(line), qPrintable(line + "\n" + both));
    // Every string contains the empty one, so without this condition a row with nothing to exclude
    // would fail.
    if (!errLacks.isEmpty())
        QVERIFY2(!r.err.contains(errLacks), qPrintable(both));
}

QTEST_GUILESS_MAIN(TestCliMessages)
#include "test_cli_messages.moc"

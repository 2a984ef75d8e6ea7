// Entry names that cannot be files in the output folder: extraction stops
// at them with the reason before it writes anything of them, and the
// verifier names the same entries with the same reasons. And the inside-
// the-folder test for output folders that are a root ("/", "C:/").
#include "read/ba2archive.h"
#include "report/extractbox.h"
#include "ba2builder.h"
#include "read/entrynames.h"
#include "format/entrynametext.h"
#include "format/extractresult.h"
#include "files.h"
#include "progressrecorder.h"
#include "read/verify.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds archives with entry names that break the rules or just keep them, and checks that
// verification and extraction judge them alike. The rows of refusedNames_data drive refusedNames,
// which verifies first, then extracts, and finally uses entriesBelow to compare all that is left
// in the output folder, hidden entries and empty folders included, as a sorted list. Names at the
// edge of the rules are extracted and read back. The last tests call isInsideFolder and
// staysInside directly, without an archive.
QStringList entriesBelow(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

class ExtractNamesTest : public QObject {
    Q_OBJECT

private slots:
    // Each row: the names of the archive's entries in order (each holds a
    // few bytes), the entry that is refused, with its code and reason, and
    // what the output folder holds afterwards.
    void refusedNames_data()
    {
        QTest::addColumn<QList<QByteArray>>("names");
        // This index counts from 0, while the reasons count entries from 1: "entry 3 (x/y)" is the
        // one at index 2.
        QTest::addColumn<int>("refused");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("left");
        const int invalid = extractCodeNumber(ExtractCode::InvalidName);
        // Most rows begin with a good entry. It is extracted before the stop and stays, which
        // shows that extraction got as far as the refused entry and did not undo earlier work.
        const QStringList first{"first.txt"};
        QTest::addRow("empty") << QList<QByteArray>{"first.txt", ""} << 1 << invalid << "the name is empty" << first;
        QTest::addRow("dot") << QList<QByteArray>{"first.txt", "."} << 1 << invalid << "the name ends in a \".\" part"
                             << first;
        // Only a "." at the end is refused; acceptedNames has a/./dot.txt, where the same part
        // stands in the middle.
        QTest::addRow("dot part at the end")
            << QList<QByteArray>{"first.txt", "a/."} << 1 << invalid << "the name ends in a \".\" part" << first;
        QTest::addRow("ends in a slash") << QList<QByteArray>{"first.txt", "a/b/"} << 1 << invalid
                                         << "the name ends in \"/\"" << first;
        // The earlier entry of the pair is refused, though x alone would be a fine name. The
        // conflict must therefore be found before x is written, by looking at entries that come
        // later.
        QTest::addRow("file before its folder's entry") << QList<QByteArray>{"first.txt", "x", "x/y"} << 1 << invalid
                                                        << "entry 3 (x/y) uses the name as a folder" << first;
        // The reverse order: x/y/z needs x/y as a folder, and the later entry is a file of that
        // name. Again the first of the two is refused, and no folder x is left behind.
        QTest::addRow("folder before the file of its name")
            << QList<QByteArray>{"first.txt", "x/y/z", "x/y"} << 1 << invalid
            << "entry 3 (x/y) is a file where the name has a folder" << first;
        // The long part is in the middle, so the limit applies to folders as well as to the file's
        // own name.
        QTest::addRow("part of 256 bytes") << QList<QByteArray>{"first.txt", "a/" + QByteArray(256, 'b') + "/c"} << 1
                                           << invalid << "a part of the name is 256 bytes long, more than 255" << first;
        // 128 two-byte characters.
        QByteArray accents;
        for (int i = 0; i < 128; ++i)
            accents += "\xc3\xa9";
        // The 128 characters would pass a limit counted in characters; they take 128 * 2 = 256
        // bytes, one more than allowed.
        QTest::addRow("part of 256 bytes in UTF-8") << QList<QByteArray>{"first.txt", accents} << 1 << invalid
                                                    << "a part of the name is 256 bytes long, more than 255" << first;
        // 17 parts of 250 bytes: each part is fine, the whole is no path. No
        // folder of it is made.
#if defined(Q_OS_WIN)
        // Windows opens the device, or a stream of another file, instead.
        QTest::addRow("a device name") << QList<QByteArray>{"first.txt", "con.txt"} << 1 << invalid
                                       << "a name Windows cannot hold" << first;
        // The device name is refused as a folder too, not just as the last part of a name.
        QTest::addRow("a device name as a folder") << QList<QByteArray>{"first.txt", "aux/a.txt"} << 1 << invalid
                                                   << "a name Windows cannot hold" << first;
        QTest::addRow("a device name in another case") << QList<QByteArray>{"first.txt", "gen/NUL.txt"} << 1
                                                       << invalid << "a name Windows cannot hold" << first;
        QTest::addRow("a colon") << QList<QByteArray>{"first.txt", "gen/a:b.txt"} << 1 << invalid
                                 << "a name Windows cannot hold" << first;
#else
        QByteArray deep;
        // 17 parts of 250 bytes and 16 slashes make 4250 + 16 = 4266 bytes, while each part stays
        // below the limit of 255.
        for (int i = 0; i < 17; ++i)
            deep += (i ? "/" : "") + QByteArray(250, char('a' + i));
        QTest::addRow("longer than a path") << QList<QByteArray>{"first.txt", deep} << 1 << invalid
                                            << "the name is 4266 bytes long, more than the system's limit of 4095 "
                                               "for a path"
                                            << first;
        QByteArray accentsDeep;
        // 240 bytes are 120 whole characters, so none is cut in half. The sum is 17 * 240 + 16 =
        // 4096 bytes, exactly one over the limit of 4095.
        for (int i = 0; i < 17; ++i)
            accentsDeep += (i ? "/" : "") + accents.left(240);
        QTest::addRow("longer than a path in UTF-8")
            << QList<QByteArray>{"first.txt", accentsDeep} << 1 << invalid
            << "the name is 4096 bytes long, more than the system's limit of 4095 for a path" << first;
#endif
        QTest::addRow("leading space before a folder") << QList<QByteArray>{"first.txt", " a/b.txt"} << 1 << invalid
                                                       << "the name begins with white space" << first;
        // A tab is white space and a control character at once. At the start of a name the white
        // space is the reason given; the row "tab inside" gets the other one.
        QTest::addRow("leading tab") << QList<QByteArray>{"first.txt", "\tb.txt"} << 1 << invalid
                                     << "the name begins with white space" << first;
        // Windows holds no control character in a name; ESC would steer
        // the terminal of whoever lists the folder.
        QTest::addRow("escape") << QList<QByteArray>{"first.txt", "red\x1b[31m.txt"} << 1 << invalid
                                << "the name holds the control character \\033" << first;
        // The reason shows the byte in octal, so a line break, 10 in decimal, appears as \012. It
        // is found in a folder part as well.
        QTest::addRow("line break in a folder") << QList<QByteArray>{"first.txt", "a\nb/c.txt"} << 1 << invalid
                                                << "the name holds the control character \\012" << first;
        QTest::addRow("tab inside") << QList<QByteArray>{"first.txt", "a\tb.txt"} << 1 << invalid
                                    << "the name holds the control character \\011" << first;
        // The byte e9 followed by 01 is not valid UTF-8, yet the control character is still found
        // and named.
        QTest::addRow("control in a name not UTF-8")
            << QList<QByteArray>{"first.txt", "caf\xe9\x01.txt"} << 1 << invalid
            << "the name holds the control character \\001" << first;
        // The first ".." only cancels a; the second climbs above the output folder. This is the
        // one kind of row that expects UnsafeName instead of InvalidName.
        QTest::addRow("parent part") << QList<QByteArray>{"first.txt", "a/../../b.txt"} << 1
                                     << int(ExtractCode::UnsafeName) << "the name leads outside the output folder"
                                     << first;
        // With the refused entry in front, the folder stays empty: later.txt has a good name but
        // is not extracted after the stop.
        QTest::addRow("first entry") << QList<QByteArray>{"", "later.txt"} << 0 << invalid << "the name is empty"
                                     << QStringList{};
    }
    void refusedNames()
    {
        QFETCH(QList<QByteArray>, names);
        QFETCH(int, refused);
        QFETCH(int, code);
        QFETCH(QString, reason);
        QFETCH(QStringList, left);
        Ba2Builder b;
        for (const QByteArray &n : names)
            b.addFile(n, "bytes");
        QTemporaryDir dir;
        const QString path = dir.filePath("a.ba2");
        QVERIFY(b.writeTo(path));
        Ba2Archive a;
        QVERIFY2(a.readArchive(path, ProgressHooks()), qPrintable(a.readError));

        // The verifier names the entry (and the other of a pair) with the
        // code and reason that extraction gives.
        const VerifyReport report = verifyArchive(a);
        // A failed QVERIFY leaves the function, so issues[0] is not read for a report that found
        // nothing.
        QVERIFY(!report.intact());
        QCOMPARE(int(report.issues[0].index), refused);
        QCOMPARE(report.issues[0].codes, QVector<ExtractCode>{ExtractCode(code)});
        QCOMPARE(report.issues[0].reason, reason);

        const QString out = dir.filePath("out/");
        // The folder must exist before the extraction, which would otherwise end with
        // NoOutputFolder and not reach the names.
        QVERIFY(QDir().mkpath(out));
        ProgressRecorder rec;
        QCOMPARE(extractCodeNumber(a.extractAll(out, rec.hooks())), code);
        // The expected text uses the same conversion of raw bytes to text, so this test checks
        // where the name appears, not how unusual bytes are shown.
        const QString name = entryNameText(names[refused].constData(), names[refused].size());
        const QString text = (ExtractCode(code) == ExtractCode::UnsafeName ? QStringLiteral("Unsafe Entry Name: ")
                                                           : QStringLiteral("Invalid Entry Name: ")) +
                             name;
        QCOMPARE(extractResultText(a.extractResult), text);
        // A name that leads outside is named in the detail too.
        const QString detail = ExtractCode(code) == ExtractCode::UnsafeName ? name + ": " + reason : reason;
        QCOMPARE(a.extractResult.detail, detail);
        QCOMPARE(extractResultBox(a.extractResult).informativeText,
                 QStringLiteral("Extract All Error.\n ") + text + "\n" + detail);
        // Stopped before the refused entry: nothing of it, not even a folder.
        QCOMPARE(entriesBelow(out), left);
    }

    // Names at the edge of the rules extract, and verify finds them intact.
    void acceptedNames()
    {
        // 255 bytes is the longest part allowed, tried as a file and as a folder. "xy" begins like
        // the folder x but does not conflict with it, and a space is accepted at the end of a name
        // though not at its start.
        const QList<QByteArray> names{QByteArray(255, 'n'),
                                      "a/" + QByteArray(255, 'p') + "/c.txt",
                                      "a/./dot.txt",
                                      "trailing space.txt ",
                                      "x/y.txt",
                                      "x/z.txt",
                                      "xy"};
        Ba2Builder b;
        for (const QByteArray &n : names)
            b.addFile(n, n.right(8));
        QTemporaryDir dir;
        QVERIFY(b.writeTo(dir.filePath("a.ba2")));
        Ba2Archive a;
        QVERIFY(a.readArchive(dir.filePath("a.ba2"), ProgressHooks()));
        const VerifyReport report = verifyArchive(a);
        // value(0) yields an empty issue for an empty list; the message may be evaluated even when
        // the check passes, and [0] would then read past the end.
        QVERIFY2(report.intact(), qPrintable(report.issues.value(0).reason));
        // The output folder is not there yet: extraction reports that instead of creating it. The
        // same archive object must then succeed once the folder exists.
        QCOMPARE(extractCodeNumber(a.extractAll(dir.filePath("out/"), ProgressHooks())), int(ExtractCode::NoOutputFolder));
        QVERIFY(QDir().mkpath(dir.filePath("out")));
        QCOMPARE(extractCodeNumber(a.extractAll(dir.filePath("out/"), ProgressHooks())), 1);
        for (const QByteArray &n : names) {
            QString written = QString::fromUtf8(n);
#if defined(Q_OS_WIN)
            while (written.endsWith(QLatin1Char(' '))) // dropped by Windows
                written.chop(1);
#endif
            QCOMPARE(readWholeFile(dir.filePath("out/") + written), n.right(8));
        }
    }

    void insideFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inside");
        // The root already ends in its slash. A test that added another would look for paths
        // beginning with "//" and reject /a.txt.
        QTest::addRow("root, a file") << "/"
                                      << "/a.txt" << true;
        QTest::addRow("root, deeper") << "/"
                                      << "/home/u/a.txt" << true;
        // A folder counts as inside itself, for the root as for /out below.
        QTest::addRow("root itself") << "/"
                                     << "/" << true;
        QTest::addRow("drive root, a file") << "C:/"
                                            << "C:/a.txt" << true;
        QTest::addRow("drive root, another drive") << "C:/"
                                                   << "D:/a.txt" << false;
        QTest::addRow("folder, a file") << "/out"
                                        << "/out/a.txt" << true;
        QTest::addRow("folder itself") << "/out"
                                       << "/out" << true;
        // "/outside/a.txt" begins with the text "/out", so comparing the beginning is not enough:
        // a slash must follow the folder's name.
        QTest::addRow("folder, a sibling of a longer name") << "/out"
                                                            << "/outside/a.txt" << false;
        QTest::addRow("folder, its parent") << "/out"
                                            << "/" << false;
    }
    void insideFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, path);
        QFETCH(bool, inside);
        QCOMPARE(isInsideFolder(folder, path), inside);
    }

    // With "/" as the output folder, existing folders on the way to an
    // entry are inside it (nothing is written: the test only looks).
    void rootFolderHoldsExistingFolders()
    {
#if defined(Q_OS_WIN)
        QSKIP("the root is a drive's (C:/) on Windows, and QFile::link makes a shortcut there");
#endif
        QTemporaryDir dir;
        // The temporary directory may itself be reached through a link, as on macOS. With the
        // resolved path, the link made below is the only one on the way.
        const QString canonical = QFileInfo(dir.path()).canonicalFilePath();
        QVERIFY(QDir().mkpath(canonical + "/sub"));
        // The number is the position just after the folder and its slash: 1 for "/", which is its
        // own slash, and size() + 1 for a folder written without one.
        QVERIFY(staysInside(QStringLiteral("/"), 1, canonical + "/sub/file.txt"));
        // Neither new nor new/deeper exists. Folders still to be made do not count as leading
        // outside.
        QVERIFY(staysInside(QStringLiteral("/"), 1, canonical + "/new/deeper/file.txt"));
        // The same folder as the output folder: a link out of it is seen.
        QVERIFY(QFile::link(QDir::rootPath(), canonical + "/up"));
        // As text the path lies below the folder, but up links to the root, so following it leads
        // out.
        QVERIFY(!staysInside(canonical, canonical.size() + 1, canonical + "/up/file.txt"));
        // The same call with an ordinary folder passes, so the refusal above comes from the link
        // and not from the arguments.
        QVERIFY(staysInside(canonical, canonical.size() + 1, canonical + "/sub/file.txt"));
    }
};

QTEST_GUILESS_MAIN(ExtractNamesTest)
#include "test_extract_names.moc"

// Entries whose names lead to one output path: verification names each of
// them, extraction refuses the archive before it writes anything, and an
// extraction of chosen entries refuses only when the chosen ones clash.
// Letter case counts where the output folder tells it apart, and is asked
// of the folder itself.
#include "read/ba2archive.h"
#include "ba2builder.h"
#include "extractreport.h"
#include "format/extractresult.h"
#include "files.h"
#include "format/entrynametext.h"
#include "read/outputclashes.h"
#include "read/verify.h"
#include "smalldisk.h"
#include "system/foldercase.h"

#include <QDataStream>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

class ExtractClashesTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_run = 0;

    QString freshOut()
    {
        const QString out = m_dir.filePath(QStringLiteral("out%1/").arg(++m_run));
        QDir().mkpath(out);
        return out;
    }

private slots:
    // Four entries; the pair given clashes, the rest do not.
    void clashingNames_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QString>("firstText"); // the first one's name as the message shows it
        QTest::addRow("the same name") << QByteArray("gen/a.txt") << QByteArray("gen/a.txt") << "gen/a.txt";
        QTest::addRow("a dot part") << QByteArray("gen/a.txt") << QByteArray("gen/./a.txt") << "gen/a.txt";
        QTest::addRow("a double slash") << QByteArray("gen//a.txt") << QByteArray("gen/a.txt") << "gen//a.txt";
        QTest::addRow("a leading dot part") << QByteArray("./gen/a.txt") << QByteArray("gen/a.txt") << "./gen/a.txt";
        QTest::addRow("cut at a NUL byte") << QByteArray("gen/a.txt\0junk", 14) << QByteArray("gen/a.txt")
                                           << "gen/a.txt";
        // Windows-1252 (invalid UTF-8) and UTF-8 bytes of the same text.
        QTest::addRow("one text in two encodings")
            << QByteArray("gen/caf\xe9.txt") << QByteArray("gen/caf\xc3\xa9.txt") << QString::fromUtf8("gen/café.txt");
    }
    void clashingNames()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QString, firstText);
        Ba2Builder b;
        b.addFile("other.txt", "other");
        b.addFile(first, "first");
        b.addFile("gen/b.txt", "b");
        b.addFile(second, "second");
        Ba2Archive a;
        QVERIFY(a.readArchive(writeFixture(m_dir, QStringLiteral("clash.ba2"), b.build()), ProgressHooks()));

        const VerifyReport report = verifyArchive(a);
        QCOMPARE(report.issues.size(), 2);
        QCOMPARE(report.issues[0].index, 1u);
        // A NUL in the stored name is named as well.
        const int nul = first.indexOf('\0');
        const QString nulReason =
            nul < 0 ? QString()
                    : QStringLiteral("a NUL byte in its name, at byte %1 of the %2 stored; ").arg(nul + 1).arg(first.size());
        QCOMPARE(report.issues[0].reason, nulReason + QStringLiteral("the same output path as entry 4"));
        const QVector<ExtractCode> codes =
            nul < 0 ? QVector<ExtractCode>{ExtractCode::InvalidName} : QVector<ExtractCode>{ExtractCode::InvalidName, ExtractCode::InvalidName};
        QCOMPARE(report.issues[0].codes, codes);
        QCOMPARE(report.issues[1].index, 3u);
        QCOMPARE(report.issues[1].reason, QStringLiteral("the same output path as entry 2"));

        // Refused before anything is written.
        const QString out = freshOut();
        QCOMPARE(extractCodeNumber(a.extractAll(out, ProgressHooks())), int(ExtractCode::InvalidName));
        QCOMPARE(extractResultText(a.extractResult), QStringLiteral("Invalid Entry Name: ") + firstText);
        QCOMPARE(a.extractResult.detail, QStringLiteral("the same output path as entry 4"));
        QCOMPARE(entriesIn(out), QStringList());
        QCOMPARE(failureLines(a.extractReport),
                 (QStringList{"1 -11 Invalid Entry Name: " + firstText + " | the same output path as entry 4",
                              "3 -11 Invalid Entry Name: " + entryNameText(a.entries[3].name) + " | the same output path as entry 2"}));
        QCOMPARE(a.extractReport.written, uint64_t(0));
        QCOMPARE(a.extractReport.notWritten, uint64_t(2));
        // keepGoing does not make the pair extractable.
        ExtractOptions keepGoing;
        keepGoing.keepGoing = true;
        QCOMPARE(extractCodeNumber(a.extractAll(out, ProgressHooks(), keepGoing)), int(ExtractCode::InvalidName));
        QCOMPARE(entriesIn(out), QStringList());

        // Chosen without its pair, either one extracts.
        QCOMPARE(extractCodeNumber(a.extractEntries(out, {0, 2, 3}, ProgressHooks())), 1);
        QCOMPARE(readWholeFile(out + "gen/b.txt"), QByteArray("b"));
        QCOMPARE(extractCodeNumber(a.extractEntries(out, {1, 3}, ProgressHooks())), int(ExtractCode::InvalidName));
    }

    // Names that only look alike are no clash: both are written. Windows
    // drops a dot at the end of a name, so there "gen/a.txt." is
    // "gen/a.txt": the pair is refused and the other two are written.
    void distinctNamesAreNoClash()
    {
        Ba2Builder b;
        b.addFile("gen/caf\xe9.txt", "1252"); // "café" read as Windows-1252
        b.addFile("gen/caf\xe8.txt", "other 1252"); // "cafè": no longer both U+FFFD
        b.addFile("gen/a.txt.", "a trailing dot");
        b.addFile("gen/a.txt", "plain");
        Ba2Archive a;
        QVERIFY(a.readArchive(writeFixture(m_dir, QStringLiteral("distinct.ba2"), b.build()), ProgressHooks()));
        const QString out = freshOut();
#if defined(Q_OS_WIN)
        QVERIFY(!verifyArchive(a).intact());
        QCOMPARE(a.extractAll(out, ProgressHooks()), ExtractCode::InvalidName);
        QCOMPARE(a.extractResult.detail, QStringLiteral("the same output path as entry 4"));
        QCOMPARE(a.extractEntries(out, {0, 1, 3}, ProgressHooks()), ExtractCode::Complete);
        QCOMPARE(filesBelow(out).size(), 3);
        QCOMPARE(readWholeFile(out + "gen/a.txt"), QByteArray("plain"));
#else
        QVERIFY(verifyArchive(a).intact());
        QCOMPARE(extractCodeNumber(a.extractAll(out, ProgressHooks())), 1);
        QCOMPARE(filesBelow(out).size(), 4);
#endif
    }

    void pathKeys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<QString>("key");
        QTest::addRow("plain") << "a/b.txt" << false << "a/b.txt";
        QTest::addRow("dots and slashes") << ".//a/./b.txt" << false << "a/b.txt";
        QTest::addRow("a dot part at the end") << "a/b/." << false << "a/b";
        QTest::addRow("slashes at the end") << "a//" << false << "a";
        QTest::addRow("a dot name") << ".hidden/a" << false << ".hidden/a";
#if defined(Q_OS_WIN)
        QTest::addRow("dots and spaces that end a part") << "gen. /a.txt. " << false << "gen/a.txt";
        QTest::addRow("a part of dots") << "a/.../b" << false << "a/.../b";
#else
        QTest::addRow("dots and spaces that end a part") << "gen. /a.txt. " << false << "gen. /a.txt. ";
#endif
        QTest::addRow("case kept") << "Meshes/A.nif" << false << "Meshes/A.nif";
        QTest::addRow("case folded") << "Meshes/A.nif" << true << "meshes/a.nif";
        QTest::addRow("folded beyond ASCII") << QString::fromUtf8("STRASSE/\xc3\x89t\xc3\xa9") << true
                                             << QString::fromUtf8("strasse/\xc3\xa9t\xc3\xa9");
    }
    void pathKeys()
    {
        QFETCH(QString, name);
        QFETCH(bool, ignoreCase);
        QFETCH(QString, key);
        QCOMPARE(outputPathKey(name, ignoreCase), key);
    }

    // On a folder that tells case apart (this one), names that differ in
    // case are two files, and the probe leaves nothing behind.
    void caseOnlyNamesWhereCaseCounts()
    {
        const QString out = freshOut();
        if (folderIgnoresCase(out))
            QSKIP("the temporary folder's file system ignores letter case");
        QCOMPARE(entriesIn(out), QStringList());
        Ba2Builder b;
        b.addFile("Meshes/A.nif", "upper");
        b.addFile("meshes/a.nif", "lower");
        Ba2Archive a;
        QVERIFY(a.readArchive(writeFixture(m_dir, QStringLiteral("case.ba2"), b.build()), ProgressHooks()));
        QVERIFY(verifyArchive(a).intact());
        QCOMPARE(extractCodeNumber(a.extractAll(out, ProgressHooks())), 1);
        QCOMPARE(filesBelow(out), (QStringList{"Meshes/A.nif", "meshes/a.nif"}));
    }

    // On a folder that ignores case (a casefolding tmpfs mounted by a child
    // process where the kernel has one), the same names clash.
    void caseOnlyNamesWhereCaseIsIgnored()
    {
#ifndef Q_OS_LINUX
        QSKIP("needs a casefolding tmpfs (Linux)");
#else
        Ba2Builder b;
        b.addFile("Meshes/A.nif", "upper");
        b.addFile("meshes/a.nif", "lower");
        const QString path = writeFixture(m_dir, QStringLiteral("case.ba2"), b.build());
        const QString disk = m_dir.filePath(QStringLiteral("casefold"));
        QVERIFY(QDir().mkpath(disk));
        const ChildRun run = runOnSmallDisk(
            disk, 1 << 20,
            [&] {
                // Casefolding is a flag of an empty folder.
                const QString out = disk + "/out";
                QDir().mkpath(out);
                const int fd = ::open(QFile::encodeName(out).constData(), O_RDONLY | O_DIRECTORY);
                int flags = 0;
                if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 ||
                    (flags |= FS_CASEFOLD_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0))
                    return QByteArray("skip: the folder cannot be made to fold case");
                ::close(fd);
                if (!folderIgnoresCase(out))
                    return QByteArray("no: the probe found case told apart");
                Ba2Archive a;
                if (!a.readArchive(path, ProgressHooks()))
                    return QByteArray("no: unreadable");
                const int code = extractCodeNumber(a.extractAll(out + "/", ProgressHooks()));
                QByteArray bytes;
                QDataStream stream(&bytes, QIODevice::WriteOnly);
                stream << code << a.extractResult.detail << filesBelow(out);
                return bytes;
            },
            QByteArray("casefold"));
        if (run.status == kNoSmallDisk)
            QSKIP(qPrintable(QStringLiteral("no file system that ignores case: ") + QString::fromUtf8(run.output)));
        QVERIFY2(run.status == 0, run.output.constData());
        if (run.output.startsWith("skip: "))
            QSKIP(run.output.constData());
        QVERIFY2(!run.output.startsWith("no: "), run.output.constData());
        int code = 0;
        QString detail;
        QStringList files;
        QDataStream stream(run.output);
        stream >> code >> detail >> files;
        QCOMPARE(code, int(ExtractCode::InvalidName));
        QCOMPARE(detail, QStringLiteral("the same output path as entry 2"));
        QCOMPARE(files, QStringList());
#endif
    }

};

QTEST_GUILESS_MAIN(ExtractClashesTest)
#include "test_extract_clashes.moc"

// Extraction never writes outside the chosen folder: hostile names as
// other tools store them (with "\" separators, which the reader turns into
// "/"), and chains of symbolic links inside the output folder that lead out
// of it, relative ones included. The plain "/"-separated names and single
// links are covered with the other extraction failures (test_extract).
#include "read/ba2archive.h"
#include "ba2builder.h"
#include "read/entrynames.h"
#include "format/extractresult.h"
#include "files.h"
#include "read/verify.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class ExtractSafetyTest : public QObject {
    Q_OBJECT

private slots:
    void backslashNamesStayInside_data()
    {
        QTest::addColumn<QByteArray>("stored"); // the name as the archive holds it
        QTest::addColumn<QString>("read"); // the name after reading
        QTest::addRow("parent") << QByteArray("..\\escape.txt") << "../escape.txt";
        QTest::addRow("parent after a folder") << QByteArray("a\\..\\..\\escape.txt") << "a/../../escape.txt";
        QTest::addRow("mixed separators") << QByteArray("a/..\\../escape.txt") << "a/../../escape.txt";
        QTest::addRow("root") << QByteArray("\\escape.txt") << "/escape.txt";
        QTest::addRow("drive") << QByteArray("c:\\escape.txt") << "c:/escape.txt";
        QTest::addRow("network share") << QByteArray("\\\\server\\share\\escape.txt") << "//server/share/escape.txt";
        QTest::addRow("padded parent") << QByteArray("a\\ ..\\..\\escape.txt") << "a/ ../../escape.txt";
    }
    void backslashNamesStayInside()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, read);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Ba2Builder b;
        b.addFile("first.txt", "first");
        b.addFile(stored, "bad");
        b.addFile("last.txt", "last");
        const QString path = dir.filePath("a.ba2");
        QVERIFY(b.writeTo(path));
        // Deep enough that every ".." above would still land inside dir.
        const QString out = dir.filePath("x/y/out/");
        QVERIFY(QDir().mkpath(out));

        Ba2Archive archive;
        QVERIFY2(archive.readArchive(path, ProgressHooks()), qPrintable(archive.readError));
        QCOMPARE(QString::fromUtf8(archive.entries[1].name), read);
        QVERIFY(!isSafeEntryName(read));

        const VerifyReport report = verifyArchive(archive);
        QCOMPARE(report.issues.size(), 1);
        QCOMPARE(report.issues[0].index, 1u);
        QCOMPARE(report.issues[0].codes, QVector<int>{extract::kUnsafeName});

        QCOMPARE(archive.extractAll(out, ProgressHooks()), -7);
        QCOMPARE(archive.extractMessage, QStringLiteral("Unsafe Entry Name: ") + read);
        QCOMPARE(entriesIn(out), QStringList{"first.txt"});
        QCOMPARE(entriesIn(dir.path()), (QStringList{"a.ba2", "x"}));
        QCOMPARE(entriesIn(dir.filePath("x")), QStringList{"y"});
        QCOMPARE(entriesIn(dir.filePath("x/y")), QStringList{"out"});
    }

    // Links made inside the output folder before the extraction; each row's
    // entry resolves through them to the folder "outside".
    void linkChainsAreNotFollowedOut_data()
    {
        QTest::addColumn<QStringList>("links"); // pairs: link path (below out/), target
        QTest::addColumn<QByteArray>("name");
        const QString outside = QStringLiteral("@outside"); // replaced by the absolute path
        QTest::addRow("relative link to the parent's sibling")
            << QStringList{"sub", "../../outside"} << QByteArray("sub/file.txt");
        QTest::addRow("link inside to a folder holding a link out")
            << QStringList{"real/deeper", outside, "alias", "real"} << QByteArray("alias/deeper/file.txt");
        QTest::addRow("link to a link out")
            << QStringList{"hop", outside, "entry", "hop"} << QByteArray("entry/file.txt");
        QTest::addRow("dangling folder link") << QStringList{"gone", "@outside/missing"} << QByteArray("gone/file.txt");
        QTest::addRow("file link through backslashes")
            << QStringList{"file.txt", "@outside/file.txt"} << QByteArray(".\\file.txt");
    }
    void linkChainsAreNotFollowedOut()
    {
        QFETCH(QStringList, links);
        QFETCH(QByteArray, name);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString outside = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/sandbox/outside");
        QVERIFY(writeWholeFile(outside + "/file.txt", "original"));
        const QString out = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/sandbox/here/out/");
        QVERIFY(QDir().mkpath(out));
        for (int i = 0; i + 1 < links.size(); i += 2) {
            const QString link = out + links[i];
            QVERIFY(QDir().mkpath(QFileInfo(link).path()));
            QString target = links[i + 1];
            target.replace(QStringLiteral("@outside"), outside);
            if (target == QLatin1String("real") || target == QLatin1String("hop"))
                target = out + target;
            QVERIFY2(QFile::link(target, link), qPrintable(link + " -> " + target));
        }

        Ba2Builder b;
        b.addFile(name, "overwritten?");
        const QString path = dir.filePath("a.ba2");
        QVERIFY(b.writeTo(path));
        Ba2Archive archive;
        QVERIFY2(archive.readArchive(path, ProgressHooks()), qPrintable(archive.readError));
        QCOMPARE(archive.extractAll(out, ProgressHooks()), -7);
        QCOMPARE(readWholeFile(outside + "/file.txt"), QByteArray("original"));
        QCOMPARE(entriesIn(outside), QStringList{"file.txt"});
    }
};

QTEST_GUILESS_MAIN(ExtractSafetyTest)
#include "test_extract_safety.moc"

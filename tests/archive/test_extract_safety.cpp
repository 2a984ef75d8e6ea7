// Extraction never writes outside the chosen folder: hostile names as
// other tools store them (with "\" separators, which the reader turns into
// "/"), chains of symbolic links inside the output folder that lead out
// of it, relative ones included, and a folder swapped for such a link
// while the run goes on. The plain "/"-separated names and single links
// are covered with the other extraction failures (test_extract).
#include "read/ba2archive.h"
#include "ba2builder.h"
#include "read/entrynames.h"
#include "format/extractresult.h"
#include "files.h"
#include "read/verify.h"
#include "system/pendingfile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/syscall.h>
#endif

namespace {

#if defined(Q_OS_LINUX) && defined(SYS_renameat2)
// Exchanges the two names in one step (renameat2 with RENAME_EXCHANGE),
// through syscall() so that it needs no wrapper of the C library.
bool exchange(const QByteArray &a, const QByteArray &b)
{
    constexpr unsigned kRenameExchange = 1u << 1;
    return ::syscall(SYS_renameat2, AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), kRenameExchange) == 0;
}
#define KORVO_CAN_EXCHANGE 1
#endif

} // namespace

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
        QCOMPARE(report.issues[0].codes, QVector<ExtractCode>{ExtractCode::UnsafeName});

        QCOMPARE(extractCodeNumber(archive.extractAll(out, ProgressHooks())), -7);
        QCOMPARE(extractResultText(archive.extractResult), QStringLiteral("Unsafe Entry Name: ") + read);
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
        SKIP_WITHOUT_SYMBOLIC_LINKS();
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
        QCOMPARE(extractCodeNumber(archive.extractAll(out, ProgressHooks())), -7);
        QCOMPARE(readWholeFile(outside + "/file.txt"), QByteArray("original"));
        QCOMPARE(entriesIn(outside), QStringList{"file.txt"});
    }

    // An entry whose output file is the archive being read is refused by
    // its name, however the archive is reached; the archive stays whole and
    // the other entries are written.
    void archiveIsNotItsOwnOutput_data()
    {
        QTest::addColumn<QString>("archive"); // below the output folder
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("link"); // "symbolic" or "hard": entry is such a link to the archive
        QTest::addRow("under its own name") << "x.ba2"
                                            << "x.ba2"
                                            << "";
        QTest::addRow("in a folder below") << "sub/x.ba2"
                                           << "sub/x.ba2"
                                           << "";
        QTest::addRow("through a symbolic link") << "x.ba2"
                                                 << "alias.ba2"
                                                 << "symbolic";
        QTest::addRow("through a hard link") << "x.ba2"
                                             << "sub/hard.ba2"
                                             << "hard";
    }
    void archiveIsNotItsOwnOutput()
    {
        SKIP_WITHOUT_SYMBOLIC_LINKS();
        QFETCH(QString, archive);
        QFETCH(QString, entry);
        QFETCH(QString, link);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString out = dir.filePath("out/");
        Ba2Builder b;
        b.addFile("before.txt", "before");
        b.addFile(entry.toUtf8(), "the entry's bytes");
        b.addFile("after.txt", "after");
        const QByteArray bytes = b.build();
        QVERIFY(writeWholeFile(out + archive, bytes));
        QVERIFY(QDir().mkpath(out + "sub"));
        if (link == QLatin1String("symbolic"))
            QVERIFY(QFile::link(out + archive, out + entry));
#ifdef Q_OS_UNIX
        if (link == QLatin1String("hard"))
            QCOMPARE(::link(QFile::encodeName(out + archive).constData(), QFile::encodeName(out + entry).constData()),
                     0);
#else
        if (link == QLatin1String("hard"))
            QSKIP("needs hard links");
#endif
        Ba2Archive a;
        QVERIFY2(a.readArchive(out + archive, ProgressHooks()), qPrintable(a.readError));
        QCOMPARE(extractCodeNumber(a.extractAll(out, ProgressHooks())), int(ExtractCode::InvalidName));
        QCOMPARE(extractResultText(a.extractResult), QStringLiteral("Invalid Entry Name: ") + entry);
        QCOMPARE(a.extractResult.detail, entry + QStringLiteral(": the output file is the archive being extracted"));
        QCOMPARE(readWholeFile(out + archive), bytes);
        QCOMPARE(readWholeFile(out + "before.txt"), QByteArray("before"));
        QVERIFY(!QFileInfo::exists(out + "after.txt"));

        ExtractOptions options;
        options.keepGoing = true;
        QCOMPARE(extractCodeNumber(a.extractAll(out, ProgressHooks(), options)), int(ExtractCode::InvalidName));
        QCOMPARE(a.extractReport.failures.size(), size_t(1));
        QCOMPARE(a.extractReport.failures[0].index, 1u);
        QCOMPARE(a.extractReport.written, uint64_t(2));
        QCOMPARE(readWholeFile(out + archive), bytes);
        QCOMPARE(readWholeFile(out + "after.txt"), QByteArray("after"));
    }

    // While the run goes on, a thread swaps the folder "sub" of the output
    // folder with a link to a folder outside, back and forth without
    // pause. Each round, nothing may arrive outside, and every entry is
    // either written inside (in the real folder, under whichever of the
    // two names it has at the end) or refused by its name.
    void folderSwappedForALinkWritesNothingOutside_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::addColumn<bool>("unnamed");
        QTest::addRow("one job") << 1 << true;
        QTest::addRow("all jobs") << 0 << true;
        QTest::addRow("all jobs, named files") << 0 << false;
    }
    void folderSwappedForALinkWritesNothingOutside()
    {
        SKIP_WITHOUT_SYMBOLIC_LINKS();
#ifndef KORVO_CAN_EXCHANGE
        QSKIP("needs renameat2 with RENAME_EXCHANGE");
#else
        QFETCH(int, jobs);
        QFETCH(bool, unnamed);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString base = QFileInfo(dir.path()).canonicalFilePath();
        const QString outside = base + QStringLiteral("/outside");
        QVERIFY(writeWholeFile(outside + "/keep.txt", "outside"));
        Ba2Builder b;
        const int count = 1500;
        QStringList names;
        for (int i = 0; i < count; ++i) {
            // Some in a folder below the swapped one, made during the run.
            const QString name =
                (i % 3 == 0 ? QStringLiteral("sub/deep/f%1.bin") : QStringLiteral("sub/f%1.bin")).arg(i);
            names << name;
            b.addFile(name.toUtf8(), QByteArray(1024 + i % 7, char('a' + i % 26)), i % 2 ? Codec::Zlib : Codec::Stored);
        }
        const QString path = dir.filePath("race.ba2");
        QVERIFY(b.writeTo(path));
        Ba2Archive archive;
        QVERIFY2(archive.readArchive(path, ProgressHooks()), qPrintable(archive.readError));
        setUnnamedOutputFilesAllowed(unnamed);
        ExtractOptions options;
        options.keepGoing = true;
        options.jobs = jobs;

        for (int round = 0; round < 12; ++round) {
            const QString out = base + QStringLiteral("/out%1/").arg(round);
            QVERIFY(QDir().mkpath(out + "sub"));
            QVERIFY(QFile::link(outside, out + "swap"));
            const QByteArray sub = QFile::encodeName(out + "sub");
            const QByteArray swap = QFile::encodeName(out + "swap");
            std::atomic<bool> stop{false};
            std::atomic<int> swaps{0};
            std::thread swapper([&] {
                while (!stop.load()) {
                    if (exchange(sub, swap))
                        ++swaps;
                }
            });
            // The swapping has begun before the first entry.
            while (swaps.load() == 0)
                std::this_thread::yield();
            archive.extractAll(out, ProgressHooks(), options);
            stop = true;
            swapper.join();

            QCOMPARE(filesBelow(outside), QStringList{"keep.txt"});
            QCOMPARE(readWholeFile(outside + "/keep.txt"), QByteArray("outside"));
            const QString real = QFileInfo(out + "sub").isSymLink() ? out + "swap/" : out + "sub/";
            QVERIFY(!QFileInfo(real).isSymLink());
            const ExtractReport &report = archive.extractReport;
            QCOMPARE(report.written + report.failures.size(), uint64_t(count));
            size_t failure = 0;
            for (int i = 0; i < count; ++i) {
                const QString name = names[i];
                if (failure < report.failures.size() && report.failures[failure].index == uint32_t(i)) {
                    const ExtractFailure &f = report.failures[failure++];
                    QVERIFY2(f.code == ExtractCode::UnsafeName && f.detail.startsWith(name + ": "),
                             qPrintable(QString::number(extractCodeNumber(f.code)) + " " + f.detail));
                    continue;
                }
                QCOMPARE(readWholeFile(real + name.mid(4)), QByteArray(1024 + i % 7, char('a' + i % 26)));
            }
        }
        setUnnamedOutputFilesAllowed(true);
#endif
    }
};

QTEST_GUILESS_MAIN(ExtractSafetyTest)
#include "test_extract_safety.moc"

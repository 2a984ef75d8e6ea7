// Extraction replaces files, it never writes into them: each file is
// written without a name (or under a private hidden one) and placed under
// its name once complete. A run that fails at a damaged entry, that is
// cancelled or that is killed leaves every file that was there whole and
// nothing of an unfinished entry under its name; a file with a hard link
// elsewhere is replaced, and the other link keeps the old bytes. Each case
// with unnamed files and with the named ones used where there are none.
#include "read/ba2archive.h"
#include "ba2builder.h"
#include "format/extractresult.h"
#include "childprocess.h"
#include "files.h"
#include "progressrecorder.h"
#include "system/pendingfile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

QByteArray pattern(int size, int seed)
{
    QByteArray out(size, '\0');
    char *bytes = out.data(); // once: indexing the array would look at its sharing at every byte
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * (seed + 3)) ^ (i >> 8) ^ seed);
    return out;
}

// The names in folder other than the hidden ones of unfinished named files.
QStringList namesBesidesPrivateOnes(const QString &folder, int *privateOnes = nullptr)
{
    QStringList names;
    int hidden = 0;
    for (const QString &n : entriesIn(folder)) {
        if (n.startsWith(QLatin1String(".korvo-extract-")) && n.endsWith(QLatin1String(".tmp")))
            ++hidden;
        else
            names << n;
    }
    if (privateOnes)
        *privateOnes = hidden;
    return names;
}

} // namespace

class ExtractReplaceTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_run = 0;

    QString freshFolder()
    {
        const QString folder = m_dir.filePath(QStringLiteral("run%1/").arg(++m_run));
        QDir().mkpath(folder);
        return folder;
    }

    static void addFileKinds()
    {
        QTest::addColumn<bool>("unnamed");
        QTest::addRow("unnamed files") << true;
        QTest::addRow("named files") << false;
    }

private slots:
    void cleanup()
    {
        setUnnamedOutputFilesAllowed(true);
        setPendingFileObserver(nullptr);
    }

    // Entry 1 fails; its old file and every other old file stay whole.
    void failingEntryLeavesTheOldFile_data()
    {
        QTest::addColumn<bool>("unnamed");
        QTest::addColumn<Ba2Builder>("builder");
        QTest::addColumn<int>("code");
        const QByteArray big = pattern(3 << 20, 1);
        for (bool unnamed : {true, false}) {
            const char *kind = unnamed ? "unnamed" : "named";
            Ba2Builder g;
            g.addFile("a.bin", "first");
            g.addFile("b.bin", big, Codec::Zlib).declaredSize(uint32_t(big.size()) + 1);
            g.addFile("c.bin", "third");
            QTest::addRow("%s, zlib stream of several blocks", kind) << unnamed << g << -6;
            Ba2Builder s;
            s.addFile("a.bin", "first");
            s.addFile("b.bin", big).at(1ull << 40);
            s.addFile("c.bin", "third");
            QTest::addRow("%s, stored data outside the file", kind) << unnamed << s << -4;
            Ba2Builder t;
            t.version = 3;
            t.texture = true;
            t.addTexture("a.bin", {TestChunk(QByteArray(64, 'a'), Codec::Lz4)}).format(71);
            QByteArray block = packItem(big, Codec::Lz4);
            block.chop(1);
            t.addTexture("b.bin", {TestChunk(QByteArray(64, 'a'), Codec::Lz4), TestChunk(big, Codec::Lz4).packedAs(block)})
                .format(71);
            t.addTexture("c.bin", {TestChunk(QByteArray(64, 'c'))}).format(71);
            QTest::addRow("%s, second LZ4 chunk cut short", kind) << unnamed << t << -5;
            Ba2Builder f = t;
            f.entries[1].chunks.clear();
            f.entries[1].format(103);
            QTest::addRow("%s, texture format without a header", kind) << unnamed << f << -8;
        }
    }
    void failingEntryLeavesTheOldFile()
    {
        QFETCH(bool, unnamed);
        QFETCH(Ba2Builder, builder);
        QFETCH(int, code);
        setUnnamedOutputFilesAllowed(unnamed);
        const QString folder = freshFolder();
        const QString path = writeFixture(m_dir, QStringLiteral("failing.ba2"), builder.build());
        const QString out = folder + "out/";
        for (const char *name : {"a.bin", "b.bin", "c.bin"})
            QVERIFY(writeWholeFile(out + name, QByteArray("old ") + name + QByteArray(96000, '.')));
        Ba2Archive a;
        QVERIFY(a.readArchive(path, ProgressHooks()));
        QCOMPARE(extractCodeNumber(a.extractAll(out, ProgressHooks(), 1)), code);
        QCOMPARE(readWholeFile(out + "b.bin"), QByteArray("old b.bin") + QByteArray(96000, '.'));
        QCOMPARE(readWholeFile(out + "c.bin"), QByteArray("old c.bin") + QByteArray(96000, '.'));
        QVERIFY(readWholeFile(out + "a.bin") != QByteArray("old a.bin") + QByteArray(96000, '.'));
        // Nothing else, not even a hidden file.
        QCOMPARE(entriesIn(out), (QStringList{"a.bin", "b.bin", "c.bin"}));
    }

    // The old file has a second name outside the output folder: the entry
    // replaces the name inside, the one outside keeps the old bytes.
    void hardLinkIsReplacedNotWrittenThrough_data() { addFileKinds(); }
    void hardLinkIsReplacedNotWrittenThrough()
    {
#ifndef Q_OS_UNIX
        QSKIP("needs hard links");
#else
        QFETCH(bool, unnamed);
        setUnnamedOutputFilesAllowed(unnamed);
        const QString folder = freshFolder();
        const QString outside = folder + "outside/original.txt";
        const QString out = folder + "out/";
        QVERIFY(writeWholeFile(outside, "kept outside"));
        QVERIFY(QDir().mkpath(out + "sub"));
        QVERIFY(::link(QFile::encodeName(outside).constData(), QFile::encodeName(out + "sub/linked.txt").constData()) ==
                0);
        Ba2Builder b;
        b.addFile("sub/linked.txt", "from the archive", Codec::Zlib);
        Ba2Archive a;
        QVERIFY(a.readArchive(writeFixture(m_dir, QStringLiteral("link.ba2"), b.build()), ProgressHooks()));
        QCOMPARE(extractCodeNumber(a.extractAll(out, ProgressHooks())), 1);
        QCOMPARE(readWholeFile(out + "sub/linked.txt"), QByteArray("from the archive"));
        QCOMPARE(readWholeFile(outside), QByteArray("kept outside"));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(outside).constData(), &st), 0);
        QCOMPARE(int(st.st_nlink), 1);
        QCOMPARE(entriesIn(out + "sub"), QStringList{"linked.txt"});
#endif
    }

    // A link in the output folder to a file inside it: the entry replaces
    // the file the link leads to, and the link stays, as it did when
    // files were written in place.
    void linkToAFileInsideLeadsToIt_data() { addFileKinds(); }
    void linkToAFileInsideLeadsToIt()
    {
        SKIP_WITHOUT_SYMBOLIC_LINKS();
        QFETCH(bool, unnamed);
        setUnnamedOutputFilesAllowed(unnamed);
        const QString out = freshFolder() + "out/";
        QVERIFY(writeWholeFile(out + "real/target.txt", "old"));
        QVERIFY(QFile::link(out + "real/target.txt", out + "alias.txt"));
        Ba2Builder b;
        b.addFile("alias.txt", "new");
        Ba2Archive a;
        QVERIFY(a.readArchive(writeFixture(m_dir, QStringLiteral("alias.ba2"), b.build()), ProgressHooks()));
        QCOMPARE(extractCodeNumber(a.extractAll(out, ProgressHooks())), 1);
        QVERIFY(QFileInfo(out + "alias.txt").isSymLink());
        QCOMPARE(readWholeFile(out + "real/target.txt"), QByteArray("new"));
        QCOMPARE(entriesIn(out + "real"), QStringList{"target.txt"});
    }

    // Cancel before entry 2: the entries from there on keep their old files.
    void cancelLeavesTheOldFiles()
    {
        const QString out = freshFolder() + "out/";
        Ba2Builder b;
        for (int i = 0; i < 4; ++i) {
            const QByteArray name = "f" + QByteArray::number(i);
            b.addFile(name, pattern(200000, i), Codec::Zlib);
            QVERIFY(writeWholeFile(out + name, "old " + name));
        }
        Ba2Archive a;
        QVERIFY(a.readArchive(writeFixture(m_dir, QStringLiteral("cancel.ba2"), b.build()), ProgressHooks()));
        ProgressRecorder rec;
        rec.cancelAtValue(2);
        QCOMPARE(extractCodeNumber(a.extractAll(out, rec.hooks())), 0);
        for (int i = 0; i < 4; ++i) {
            const QString name = "f" + QString::number(i);
            QCOMPARE(readWholeFile(out + name), i < 2 ? pattern(200000, i) : QByteArray("old ") + name.toLatin1());
        }
        QCOMPARE(entriesIn(out), (QStringList{"f0", "f1", "f2", "f3"}));
    }

    // Cancel seen while entry 1 (40 MiB of zlib, many blocks) is written on
    // the calling thread, between two of its blocks: the run stops inside
    // it, and entry 1 keeps its old file as entry 2 does. (With workers,
    // when Cancel is seen depends on how far they got; the benchmark
    // times it.)
    void cancelInsideAnEntry()
    {
        const int jobs = 1;
        const QString out = freshFolder() + "out/";
        Ba2Builder b;
        b.addFile("a.bin", "first");
        b.addFile("b.bin", pattern(40 << 20, 5), Codec::Zlib);
        b.addFile("c.bin", "third");
        for (const char *name : {"a.bin", "b.bin", "c.bin"})
            QVERIFY(writeWholeFile(out + name, QByteArray("old ") + name));
        Ba2Archive a;
        QVERIFY(a.readArchive(writeFixture(m_dir, QStringLiteral("inside.ba2"), b.build()), ProgressHooks()));
        ProgressRecorder rec;
        int asked = 0;
        rec.cancelWhen = [&asked](int last) { return last == 1 && ++asked >= 2; };
        QCOMPARE(extractCodeNumber(a.extractAll(out, rec.hooks(), jobs)), 0);
        QCOMPARE(rec.values.last(), 1);
        QCOMPARE(readWholeFile(out + "a.bin"), QByteArray("first"));
        QCOMPARE(readWholeFile(out + "b.bin"), QByteArray("old b.bin"));
        QCOMPARE(readWholeFile(out + "c.bin"), QByteArray("old c.bin"));
        QCOMPARE(entriesIn(out), (QStringList{"a.bin", "b.bin", "c.bin"}));
    }

    // A child process extracts over old files and is killed (SIGKILL)
    // inside an entry, after the first of its 1 MiB blocks was written, or
    // between two entries. Every file under an entry's name is then the
    // whole old or the whole new one: the entries before the kill are new,
    // the rest old. Unnamed files leave nothing else; named ones leave at
    // most their hidden file.
    void killedRunLeavesWholeFiles_data()
    {
        QTest::addColumn<bool>("unnamed");
        QTest::addColumn<int>("entry"); // killed in this entry
        QTest::addColumn<int>("call"); // at this keep-alive call of it (1: before it is opened)
        QTest::addRow("unnamed, inside an entry") << true << 3 << 2;
        QTest::addRow("unnamed, between entries") << true << 3 << 1;
        QTest::addRow("named, inside an entry") << false << 3 << 2;
        QTest::addRow("named, between entries") << false << 2 << 1;
    }
    void killedRunLeavesWholeFiles()
    {
#ifndef Q_OS_UNIX
        QSKIP("needs fork and SIGKILL");
#else
        QFETCH(bool, unnamed);
        QFETCH(int, entry);
        QFETCH(int, call);
        const int count = 6;
        Ba2Builder b;
        const QString out = freshFolder() + "out/";
        for (int i = 0; i < count; ++i) {
            const QByteArray name = "d" + QByteArray::number(i % 2) + "/f" + QByteArray::number(i);
            b.addFile(name, pattern(3 << 20, i));
            QVERIFY(writeWholeFile(out + name, "old " + name + QByteArray(96000, '.')));
        }
        const QString path = writeFixture(m_dir, QStringLiteral("killed.ba2"), b.build());
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(fds[0]);
            setUnnamedOutputFilesAllowed(unnamed);
            Ba2Archive a;
            if (!a.readArchive(path, ProgressHooks()))
                ::_exit(3);
            int current = -1;
            int calls = 0;
            ProgressHooks hooks;
            hooks.setValue = [&](int v) {
                current = v;
                calls = 0;
            };
            hooks.keepResponsive = [&] {
                if (current == entry && ++calls == call) {
                    const char ready = 'k';
                    if (::write(fds[1], &ready, 1) != 1)
                        ::_exit(4);
                    for (;;)
                        ::pause(); // until killed
                }
            };
            a.extractAll(out, hooks, 1);
            ::_exit(5); // ran to its end: the kill point was never reached
        }
        ::close(fds[1]);
        char ready = 0;
        const bool reached = ::read(fds[0], &ready, 1) == 1;
        ::close(fds[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(reached, qPrintable(QStringLiteral("child status %1").arg(status)));
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        for (int i = 0; i < count; ++i) {
            const QByteArray name = "d" + QByteArray::number(i % 2) + "/f" + QByteArray::number(i);
            const QByteArray now = readWholeFile(out + QString::fromLatin1(name));
            const QByteArray expected = i < entry ? pattern(3 << 20, i) : "old " + name + QByteArray(96000, '.');
            QVERIFY2(now == expected, name.constData());
        }
        int privateOnes = 0, privateTwo = 0;
        QCOMPARE(namesBesidesPrivateOnes(out + "d0", &privateOnes), (QStringList{"f0", "f2", "f4"}));
        QCOMPARE(namesBesidesPrivateOnes(out + "d1", &privateTwo), (QStringList{"f1", "f3", "f5"}));
        QCOMPARE(entriesIn(out), (QStringList{"d0", "d1"}));
        QVERIFY(privateOnes + privateTwo <= (unnamed || call == 1 ? 0 : 1));
#endif
    }

    // A run killed while a hidden name of its own is in place (an unnamed
    // file linked beside the file it replaces, or a named one being
    // written) leaves that name behind. A run into the folder while the
    // killed one is still alive keeps it (it is held); once that run is
    // gone, the next run into the folder removes it. A file of a name only
    // like the hidden ones stays.
    void leftoversOfAKilledRunGoWithTheNext_data()
    {
        QTest::addColumn<bool>("unnamed");
        QTest::addColumn<QByteArray>("step"); // where the run is stopped, then killed
        QTest::addRow("unnamed, between the link and the rename") << true << QByteArray("linked aside");
        QTest::addRow("named, while it is written") << false << QByteArray("named");
    }
    void leftoversOfAKilledRunGoWithTheNext()
    {
#ifndef Q_OS_UNIX
        QSKIP("needs fork and SIGKILL");
#else
        QFETCH(bool, unnamed);
        QFETCH(QByteArray, step);
        const QString out = freshFolder() + "out/";
        QVERIFY(writeWholeFile(out + "d/a.bin", "old a"));
        QVERIFY(writeWholeFile(out + "d/.korvo-extract-users.tmp", "not ours"));
        Ba2Builder killed;
        killed.addFile("d/a.bin", pattern(1 << 20, 1), Codec::Zlib);
        const QString killedPath = writeFixture(m_dir, QStringLiteral("killed-run.ba2"), killed.build());
        Ba2Builder next;
        next.addFile("d/other.bin", "other");
        Ba2Archive nextRun;
        QVERIFY(
            nextRun.readArchive(writeFixture(m_dir, QStringLiteral("next-run.ba2"), next.build()), ProgressHooks()));

        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        auto child = std::make_unique<Child>([&] {
            ::close(fds[0]);
            setUnnamedOutputFilesAllowed(unnamed);
            setPendingFileObserver([&](const char *at) {
                if (step != at)
                    return;
                const char ready = 'k';
                if (::write(fds[1], &ready, 1) != 1)
                    ::_exit(4);
                for (;;)
                    ::pause(); // until killed
            });
            Ba2Archive a;
            if (!a.readArchive(killedPath, ProgressHooks()))
                return 3;
            a.extractAll(out, ProgressHooks(), 1);
            return 5; // ran to its end: the step was never reached
        });
        ::close(fds[1]);
        char ready = 0;
        const bool reached = ::read(fds[0], &ready, 1) == 1;
        ::close(fds[0]);
        QVERIFY(reached);

        const QStringList kept{".korvo-extract-users.tmp", "a.bin", "other.bin"};
        int hidden = 0;
        QCOMPARE(namesBesidesPrivateOnes(out + "d", &hidden), QStringList{"a.bin"});
        QCOMPARE(hidden, 2); // the run's own, and the one of a name only like it
        QCOMPARE(extractCodeNumber(nextRun.extractAll(out, ProgressHooks())), 1);
        QCOMPARE(namesBesidesPrivateOnes(out + "d", &hidden), (QStringList{"a.bin", "other.bin"}));
        QCOMPARE(hidden, 2);

        child.reset(); // killed
        QCOMPARE(namesBesidesPrivateOnes(out + "d", &hidden), (QStringList{"a.bin", "other.bin"}));
        QCOMPARE(hidden, 2);
        QCOMPARE(readWholeFile(out + "d/a.bin"), QByteArray("old a"));
        QCOMPARE(extractCodeNumber(nextRun.extractAll(out, ProgressHooks())), 1);
        QCOMPARE(entriesIn(out + "d"), kept);
        QCOMPARE(readWholeFile(out + "d/.korvo-extract-users.tmp"), QByteArray("not ours"));
#endif
    }
};

QTEST_GUILESS_MAIN(ExtractReplaceTest)
#include "test_extract_replace.moc"

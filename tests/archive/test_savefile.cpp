// A save's private temporary file on its own: the mark that it is in use,
// the removal of temporaries that killed saves left behind (and of nothing
// else), saves that run side by side in one folder and in several
// processes, the group of a replaced file where the user may not keep it,
// and the folder a temporary is made in for a destination behind a link.
#include "childprocess.h"
#include "files.h"
#include "selfchild.h"
#include "tempfilemode.h"
#include "unprivileged.h"

#include "system/savefile.h"
#include "system/savetemps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// A pipe whose ends are closed with it.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe()
    {
        if (pipe(fd) != 0)
            fd[0] = fd[1] = -1;
    }
    ~Pipe()
    {
        for (int f : fd)
            if (f >= 0)
                close(f);
    }
};
#endif

// Writes bytes to a new temporary in folder and places it at destination;
// 0 on success, the failing step's number otherwise.
int save(const QString &folder, const QString &destination, const QByteArray &bytes)
{
    PrivateTempFile t;
    if (!t.create(folder))
        return 1;
    if (t.file().write(bytes) != bytes.size())
        return 2;
    if (!t.sync())
        return 3;
    return t.commitTo(destination) ? 0 : 4;
}

// The temporaries of saves in folder.
QStringList saveTemps(const QString &folder)
{
    QStringList out;
    for (const QString &name : entriesIn(folder))
        if (isSaveTempName(QFile::encodeName(name)))
            out << name;
    return out;
}

#ifdef Q_OS_WIN
// The children of the tests on Windows, which forks no process: each is
// this program started again (selfchild.h).

// A save into the folder args[0] for the archive args[1] that stops at the
// step args[2] ("write": once its bytes are written) until it is killed.
const ChildRole saveUntilKilled("save until killed", [](const QStringList &args) {
    const QString killAt = args.value(2);
    setSaveStepObserver([&](const QString &step) {
        if (step == killAt)
            reportAndWaitToBeKilled(step.toLatin1());
    });
    PrivateTempFile t;
    if (!t.create(args.value(0)))
        return 1;
    t.file().write(QByteArray(100000, 'n'));
    t.file().flush();
    if (killAt == "write")
        reportAndWaitToBeKilled("write");
    return t.sync() && t.commitTo(args.value(1)) ? 0 : 2;
});

// A save into the folder args[0] that holds its temporary, and says
// "ready", until a line comes on its standard input; then it places it at
// args[1]. It holds it once written, or with args[2] "move" at the moment
// it is moved into place.
const ChildRole holdTemporary("hold a temporary", [](const QStringList &args) {
    const auto waitForGo = [] {
        reportToParent("ready");
        QFile in;
        return in.open(stdin, QIODevice::ReadOnly) && !in.readLine().isEmpty();
    };
    const bool atTheMove = args.value(2) == "move";
    bool went = true;
    if (atTheMove)
        setBeforeMoveObserver([&] { went = waitForGo(); });
    PrivateTempFile t;
    if (!t.create(args.value(0)) || t.file().write("from the child") != 14 || !t.file().flush())
        return 1;
    if (!atTheMove && !waitForGo())
        return 2;
    const bool placed = t.sync() && t.commitTo(args.value(1));
    return !went ? 2 : placed ? 0 : 3;
});

// Saves args[2] times into the folder args[0], as archive args[1] each time.
const ChildRole saveAgainAndAgain("save again and again", [](const QStringList &args) {
    const QString process = args.value(1);
    const QString out = args.value(0) + QStringLiteral("/p%1.ba2").arg(process);
    for (int i = 0; i < args.value(2).toInt(); ++i) {
        const QByteArray bytes = process.toLatin1() + ':' + QByteArray::number(i);
        if (save(args.value(0), out, bytes) != 0 || readWholeFile(out) != bytes)
            return 10 + i;
    }
    return 0;
});
#endif

} // namespace

class TestSaveFile : public QObject {
    Q_OBJECT
private slots:
    void tempNames_data();
    void tempNames();
    void killedSaveLeftoverRemoved_data();
    void killedSaveLeftoverRemoved();
    void onlyStaleTemporariesOfSavesRemoved();
    void temporaryInUseKept_data();
    void temporaryInUseKept();
    void temporaryOfAnotherProcessKept_data();
    void temporaryOfAnotherProcessKept();
    void savesOfSeveralProcessesInOneFolder();
    void groupKeptOnlyWhereTheUserMay();
    void temporaryBesideTheLinkTarget();
    void folderSwappedForALinkDuringTheSave_data();
    void folderSwappedForALinkDuringTheSave();
};

void TestSaveFile::tempNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("ours");
    QTest::newRow("made by a save") << QFile::encodeName(QFileInfo(newSaveTempPath("x")).fileName()) << true;
    QTest::newRow("24 digits") << QByteArray(".korvo-save-0123456789abcdef01234567.tmp") << true;
    QTest::newRow("upper-case digits") << QByteArray(".korvo-save-0123456789ABCDEF01234567.tmp") << false;
    QTest::newRow("16 digits, as earlier builds") << QByteArray(".korvo-save-0123456789abcdef.tmp") << false;
    QTest::newRow("6 characters, as earlier builds") << QByteArray(".korvo-save-a1B2c3.tmp") << false;
    QTest::newRow("25 digits") << QByteArray(".korvo-save-0123456789abcdef012345678.tmp") << false;
    QTest::newRow("another extension") << QByteArray(".korvo-save-0123456789abcdef01234567.txt") << false;
    QTest::newRow("not hidden") << QByteArray("korvo-save-0123456789abcdef01234567.tmp") << false;
    QTest::newRow("extraction's kind") << QByteArray(".korvo-extract-0123456789abcdef.tmp") << false;
    QTest::newRow("a letter past f") << QByteArray(".korvo-save-0123456789abcdeg01234567.tmp") << false;
}

void TestSaveFile::tempNames()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, ours);
    QCOMPARE(isSaveTempName(name), ours);
}

void TestSaveFile::killedSaveLeftoverRemoved_data()
{
    // Where the child is killed: the step of the save it dies at.
    QTest::addColumn<bool>("named");
    QTest::addColumn<QString>("killAt");
    QTest::newRow("named, while writing") << true << "write";
    QTest::newRow("named, once on the disk") << true << "sync file";
    QTest::newRow("unnamed, between placing and the rename") << false << "link";
}

void TestSaveFile::killedSaveLeftoverRemoved()
{
    QFETCH(bool, named);
    QFETCH(QString, killAt);
    TempFileMode mode(named);
    QTemporaryDir dir;
    if (!named && !unnamedTempFilesIn(dir.path()))
        QSKIP("this file system has no unnamed temporary files");
    const QString out = dir.path() + "/out.ba2";
    QVERIFY(writeWholeFile(out, "older archive"));
#ifdef Q_OS_WIN
    // Killed from outside (TerminateProcess) once it has reached the step.
    QProcess child;
    QVERIFY(startChildRole(child, "save until killed", {dir.path(), out, killAt}));
    QVERIFY2(waitForLine(child, killAt.toLatin1()), child.readAllStandardError().constData());
    child.kill();
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
#else
    Child child([&] {
        setSaveStepObserver([&](const QString &step) {
            if (step == killAt)
                raise(SIGKILL);
        });
        PrivateTempFile t;
        if (!t.create(dir.path()))
            return 1;
        t.file().write(QByteArray(100000, 'n'));
        t.file().flush();
        if (killAt == "write")
            raise(SIGKILL);
        return t.sync() && t.commitTo(out) ? 0 : 2;
    });
    QCOMPARE(child.wait(), -1);
#endif
    // What the killed save left: one temporary, the old archive whole.
    QCOMPARE(saveTemps(dir.path()).size(), 1);
    QCOMPARE(readWholeFile(out), QByteArray("older archive"));

    // The next save into the folder removes it, whatever kind it uses.
    setUnnamedTempFilesAllowed(true);
    QCOMPARE(save(dir.path(), dir.path() + "/other.ba2", "next"), 0);
    QCOMPARE(entriesIn(dir.path()), QStringList({"other.ba2", "out.ba2"}));
    QCOMPARE(readWholeFile(out), QByteArray("older archive"));
}

void TestSaveFile::onlyStaleTemporariesOfSavesRemoved()
{
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    const QString stale = ".korvo-save-00000000000000000000abcd.tmp";
    // Named like a save's temporary, but not one: a folder, a link (to a
    // file that must stay too), names of other lengths and cases.
    QVERIFY(QDir().mkpath(d + ".korvo-save-0000000000000000000000aa.tmp"));
    QVERIFY(writeWholeFile(d + "target.txt", "the link's target"));
#ifndef Q_OS_WIN // QFile::link makes a shortcut there, a file like any other
    QVERIFY(QFile::link(d + "target.txt", d + ".korvo-save-0000000000000000000000bb.tmp"));
    QVERIFY(QFile::link(d + "nowhere", d + ".korvo-save-0000000000000000000000cc.tmp"));
#endif
    const QStringList lookalikes{".korvo-save-000000.tmp", ".korvo-save-0000000000000000.tmp",
                                 ".korvo-save-0000000000000000000000DD.tmp", ".korvo-save-000000000000000000000000.txt",
                                 "korvo-save-000000000000000000000000.tmp"};
    for (const QString &name : lookalikes)
        QVERIFY(writeWholeFile(d + name, "mine"));
    // A temporary whose save still runs, in this process.
    PrivateTempFile running;
    {
        TempFileMode mode(true);
        QVERIFY(running.create(dir.path()));
    }
    QVERIFY(running.file().write("in use") == 6);
    QVERIFY(running.file().flush());
    // Made after that save began, which removed what it found.
    QVERIFY(writeWholeFile(d + stale, "left by a killed save"));
    const QStringList before = entriesIn(dir.path());

    QCOMPARE(removeStaleSaveTemps(dir.path()), 1);
    QStringList expected = before;
    expected.removeAll(stale);
    QCOMPARE(entriesIn(dir.path()), expected);
    for (const QString &name : lookalikes)
        QCOMPARE(readWholeFile(d + name), QByteArray("mine"));
    QCOMPARE(readWholeFile(d + "target.txt"), QByteArray("the link's target"));
    QVERIFY(QFileInfo(d + ".korvo-save-0000000000000000000000aa.tmp").isDir());
    QVERIFY(running.sync());
    QVERIFY(running.commitTo(d + "placed.ba2"));
    QCOMPARE(readWholeFile(d + "placed.ba2"), QByteArray("in use"));
}

void TestSaveFile::temporaryInUseKept_data()
{
    QTest::addColumn<bool>("named");
    QTest::newRow("named, while it is written") << true;
    QTest::newRow("unnamed, between placing and the rename") << false;
}

void TestSaveFile::temporaryInUseKept()
{
    // A second save starts in the folder while the first one's temporary
    // has a name: the first save still ends with its own data in place.
    QFETCH(bool, named);
    TempFileMode mode(named);
    QTemporaryDir dir;
    if (!named && !unnamedTempFilesIn(dir.path()))
        QSKIP("this file system has no unnamed temporary files");
    const QString a = dir.path() + "/a.ba2";
    QVERIFY(writeWholeFile(a, "older archive")); // so that the unnamed file is linked aside first
    PrivateTempFile first;
    QVERIFY(first.create(dir.path()));
    QCOMPARE(first.file().write(QByteArray(50000, 'a')), qint64(50000));
    QVERIFY(first.sync());
    int secondResult = -1;
    bool started = false;
    QStringList tempsSeen;
    auto startSecond = [&] {
        if (started)
            return; // the second save's own steps
        started = true;
        tempsSeen = saveTemps(dir.path());
        secondResult = save(dir.path(), dir.path() + "/b.ba2", "second");
    };
    if (named)
        startSecond();
    setSaveStepObserver([&](const QString &step) {
        if (step == "link")
            startSecond();
    });
    const bool committed = first.commitTo(a);
    setSaveStepObserver({});
    QVERIFY2(committed, qPrintable(first.errorString()));
    QCOMPARE(tempsSeen.size(), 1); // the first save's, while the second one began
    QCOMPARE(secondResult, 0);
    QCOMPARE(readWholeFile(a), QByteArray(50000, 'a'));
    QCOMPARE(readWholeFile(dir.path() + "/b.ba2"), QByteArray("second"));
    QCOMPARE(saveTemps(dir.path()), QStringList());
}

void TestSaveFile::temporaryOfAnotherProcessKept_data()
{
    QTest::addColumn<bool>("atTheMove");
    QTest::newRow("while it is written") << false;
    QTest::newRow("complete, about to be moved into place") << true;
}

void TestSaveFile::temporaryOfAnotherProcessKept()
{
    // A save in another process holds its named temporary while this one
    // starts a save in the same folder: while it is written, or in the last
    // moment before it is moved into place.
    QFETCH(bool, atTheMove);
    TempFileMode mode(true);
    QTemporaryDir dir;
#ifdef Q_OS_WIN
    QProcess child;
    QVERIFY2(startChildRole(child, "hold a temporary",
                            {dir.path(), dir.path() + "/child.ba2", atTheMove ? "move" : "write"}),
             qPrintable(child.errorString()));
    QVERIFY2(waitForLine(child, "ready"), child.readAllStandardError().constData());
    QCOMPARE(saveTemps(dir.path()).size(), 1);
    QCOMPARE(save(dir.path(), dir.path() + "/parent.ba2", "from the parent"), 0);
    QCOMPARE(removeStaleSaveTemps(dir.path()), 0);
    QCOMPARE(saveTemps(dir.path()).size(), 1); // the child's, still there
    QCOMPARE(child.write("go\n"), qint64(3));
    child.closeWriteChannel();
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
#else
    Pipe ready;
    Pipe go;
    QVERIFY(ready.fd[0] >= 0 && go.fd[0] >= 0);
    Child child([&] {
        const auto waitForGo = [&] {
            char c = 'r';
            return write(ready.fd[1], &c, 1) == 1 && read(go.fd[0], &c, 1) == 1;
        };
        bool went = true;
        if (atTheMove)
            setBeforeMoveObserver([&] { went = waitForGo(); });
        PrivateTempFile t;
        if (!t.create(dir.path()) || t.file().write("from the child") != 14 || !t.file().flush())
            return 1;
        if (!atTheMove && !waitForGo())
            return 2;
        const bool placed = t.sync() && t.commitTo(dir.path() + "/child.ba2");
        return !went ? 2 : placed ? 0 : 3;
    });
    char c = 0;
    QCOMPARE(read(ready.fd[0], &c, 1), ssize_t(1));
    QCOMPARE(saveTemps(dir.path()).size(), 1);
    QCOMPARE(save(dir.path(), dir.path() + "/parent.ba2", "from the parent"), 0);
    QCOMPARE(removeStaleSaveTemps(dir.path()), 0);
    QCOMPARE(saveTemps(dir.path()).size(), 1); // the child's, still there
    QCOMPARE(write(go.fd[1], &c, 1), ssize_t(1));
    QCOMPARE(child.wait(), 0);
#endif
    QCOMPARE(readWholeFile(dir.path() + "/child.ba2"), QByteArray("from the child"));
    QCOMPARE(readWholeFile(dir.path() + "/parent.ba2"), QByteArray("from the parent"));
    QCOMPARE(saveTemps(dir.path()), QStringList());
}

void TestSaveFile::savesOfSeveralProcessesInOneFolder()
{
    // Processes that save again and again into one folder with named
    // temporaries, each removing stale ones as it starts: a temporary that
    // another save has just made, not yet marked, is never lost.
    TempFileMode mode(true);
    QTemporaryDir dir;
    constexpr int kProcesses = 4;
    constexpr int kSaves = 40;
#ifdef Q_OS_WIN
    std::vector<std::unique_ptr<QProcess>> children;
    for (int p = 0; p < kProcesses; ++p) {
        children.push_back(std::make_unique<QProcess>());
        QVERIFY(startChildRole(*children.back(), "save again and again",
                               {dir.path(), QString::number(p), QString::number(kSaves)}));
    }
    for (auto &child : children) {
        QVERIFY(child->waitForFinished(300000));
        QCOMPARE(child->exitStatus(), QProcess::NormalExit);
        QCOMPARE(child->exitCode(), 0);
    }
#else
    std::vector<std::unique_ptr<Child>> children;
    for (int p = 0; p < kProcesses; ++p)
        children.push_back(std::make_unique<Child>([&, p] {
            for (int i = 0; i < kSaves; ++i) {
                const QByteArray bytes = QByteArray::number(p) + ':' + QByteArray::number(i);
                const QString out = dir.path() + QStringLiteral("/p%1.ba2").arg(p);
                if (save(dir.path(), out, bytes) != 0 || readWholeFile(out) != bytes)
                    return 10 + i;
            }
            return 0;
        }));
    for (auto &child : children)
        QCOMPARE(child->wait(), 0);
#endif
    QCOMPARE(entriesIn(dir.path()), QStringList({"p0.ba2", "p1.ba2", "p2.ba2", "p3.ba2"}));
}

void TestSaveFile::groupKeptOnlyWhereTheUserMay()
{
    // Saving over a file of a group the user is not in: the save succeeds
    // with the user's own group and the mode of the file it replaced.
#ifdef Q_OS_WIN
    QSKIP("files have no POSIX owner, group or mode on Windows");
#else
    QTemporaryDir dir;
    const QString out = dir.path() + "/out.ba2";
    QVERIFY(writeWholeFile(out, "older archive"));
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
    QVERIFY(::chmod(QFile::encodeName(out).constData(), 0660) == 0);
    const bool asRoot = geteuid() == 0;
    if (asRoot && ::chown(QFile::encodeName(out).constData(), 65534, 4321) != 0)
        QSKIP("the file's owner cannot be changed here");
    const ChildRun run = runUnprivileged([&] {
        const int r = save(dir.path(), out, "new archive");
        struct stat st;
        ::stat(QFile::encodeName(out).constData(), &st);
        return QByteArray::number(r) + ' ' + QByteArray::number(uint(st.st_mode & 0777), 8) + ' ' +
               QByteArray::number(uint(st.st_gid)) + ' ' + QByteArray::number(uint(getegid()));
    });
    if (run.status == kCannotDropRoot)
        QSKIP("cannot give up root here");
    QCOMPARE(run.status, 0);
    const QList<QByteArray> got = run.output.split(' ');
    QCOMPARE(got.value(0), QByteArray("0"));
    QCOMPARE(got.value(1), QByteArray("660"));
    if (asRoot)
        QCOMPARE(got.value(2), got.value(3)); // not 4321: nobody is not in it
    QCOMPARE(readWholeFile(out), QByteArray("new archive"));
#endif
}

void TestSaveFile::temporaryBesideTheLinkTarget()
{
    SKIP_WITHOUT_SYMBOLIC_LINKS();
    // The link is in one folder, the archive it leads to in another: the
    // temporary is made beside the archive, where it can be renamed.
    TempFileMode mode(true);
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    QVERIFY(writeWholeFile(d + "archives/real.ba2", "older archive"));
    QVERIFY(QDir().mkpath(d + "links"));
    QVERIFY(QFile::link("../archives/real.ba2", d + "links/out.ba2"));
    QCOMPARE(saveTarget(d + "links/out.ba2"), d + "links/../archives/real.ba2");
    PrivateTempFile t;
    QVERIFY(t.createFor(d + "links/out.ba2"));
    QCOMPARE(saveTemps(d + "archives").size(), 1);
    QCOMPARE(saveTemps(d + "links").size(), 0);
    QCOMPARE(t.file().write("new archive"), qint64(11));
    QVERIFY(t.sync());
    QVERIFY(t.commitTo(d + "links/out.ba2"));
    QVERIFY(QFileInfo(d + "links/out.ba2").isSymLink());
    QCOMPARE(readWholeFile(d + "archives/real.ba2"), QByteArray("new archive"));
    QCOMPARE(entriesIn(d + "archives"), QStringList({"real.ba2"}));
    // A chain of links that ends nowhere is refused as such.
    QVERIFY(QFile::link("loop2", d + "loop1"));
    QVERIFY(QFile::link("loop1", d + "loop2"));
    QCOMPARE(saveTarget(d + "loop1"), QString());
}

void TestSaveFile::folderSwappedForALinkDuringTheSave_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("replaces"); // an archive is there before the save
    QTest::newRow("unnamed, nothing there") << false << false;
    QTest::newRow("unnamed, over an archive") << false << true;
    QTest::newRow("named, nothing there") << true << false;
    QTest::newRow("named, over an archive") << true << true;
}

// The destination's folder is moved away while the save runs and a
// symbolic link to another folder put in its place: the archive still goes
// into the folder the save began in, and nothing into the other one.
void TestSaveFile::folderSwappedForALinkDuringTheSave()
{
    SKIP_WITHOUT_SYMBOLIC_LINKS();
    QFETCH(bool, named);
    QFETCH(bool, replaces);
    TempFileMode mode(named);
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    QVERIFY(QDir().mkpath(d + "mods"));
    QVERIFY(QDir().mkpath(d + "elsewhere"));
    if (!named && !unnamedTempFilesIn(d + "mods"))
        QSKIP("this file system has no unnamed temporary files");
    if (replaces)
        QVERIFY(writeWholeFile(d + "mods/out.ba2", "older archive"));
    PrivateTempFile t;
    QVERIFY(t.createFor(d + "mods/out.ba2"));
    QCOMPARE(t.file().write("new archive"), qint64(11));
    QVERIFY(t.sync());
    QVERIFY(QDir().rename(d + "mods", d + "moved"));
    QVERIFY(QFile::link("elsewhere", d + "mods"));
    QVERIFY2(t.commitTo(d + "mods/out.ba2"), qPrintable(t.errorString()));
    QCOMPARE(readWholeFile(d + "moved/out.ba2"), QByteArray("new archive"));
    QCOMPARE(entriesIn(d + "moved"), QStringList({"out.ba2"}));
    QCOMPARE(entriesIn(d + "elsewhere"), QStringList());
}

KORVO_GUILESS_TEST_MAIN(TestSaveFile)
#include "test_savefile.moc"

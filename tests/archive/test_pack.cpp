// Packing a mod folder: for every game the archives its preset names, with
// their versions and formats, each extracting to exactly its sources; all
// archives or none when the pack is cancelled or fails; the same bytes on
// every run.
#include "childprocess.h"
#include "report/packbox.h"
#include "files.h"
#include "modfolder.h"
#include "progressrecorder.h"
#include "read/ba2archive.h"
#include "selfchild.h"
#include "system/packstaging.h"
#include "test_writer_support.h"
#include "write/packplan.h"
#include "write/packreport.h"
#include "write/packwrite.h"

#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif

using namespace wt;

namespace {

PackPlan planFor(const ModFixture &mod, Game game, const QString &outDir)
{
    PackRequest request;
    request.modFolder = mod.folder;
    request.game = game;
    request.outDir = outDir;
    return planPack(request, Crc32Table());
}

// Every entry of the archive by name, decoded by the suite's own parser.
QMap<QByteArray, QByteArray> decodedEntries(const Archive &a)
{
    QMap<QByteArray, QByteArray> out;
    for (const Entry &e : a.entries)
        out.insert(e.name, decodeEntry(a, e));
    return out;
}

// The fixture's textures as the archive holds them: the pixel data behind
// the DDS header.
QMap<QByteArray, QByteArray> pixelData(const QMap<QByteArray, QByteArray> &textures)
{
    QMap<QByteArray, QByteArray> out;
    for (auto it = textures.begin(); it != textures.end(); ++it) {
        const bool dx10 = it.value().mid(84, 4) == "DX10";
        out.insert(it.key(), it.value().mid(dx10 ? 148 : 128));
    }
    return out;
}

// What the engine's own extraction writes for an archive.
QMap<QString, QByteArray> extracted(const QString &archivePath, const QString &folder)
{
    Ba2Archive archive;
    if (!archive.readArchive(archivePath, ProgressHooks()))
        return {};
    QDir().mkpath(folder);
    if (archive.extractAll(folder + "/", ProgressHooks()) != ExtractCode::Complete)
        return {};
    return fileContentsBelow(folder);
}

QMap<QString, QByteArray> asFiles(const QMap<QByteArray, QByteArray> &byName)
{
    QMap<QString, QByteArray> out;
    for (auto it = byName.begin(); it != byName.end(); ++it)
        out.insert(QString::fromLocal8Bit(it.key()), it.value());
    return out;
}

// The pack staging folders in folder.
QStringList stagingIn(const QString &folder)
{
    return entriesIn(folder).filter(QRegularExpression("^\\.korvo-pack-"));
}

#ifdef Q_OS_UNIX
// A pipe whose ends are closed with it.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe()
    {
        if (::pipe(fd) != 0)
            fd[0] = fd[1] = -1;
    }
    ~Pipe()
    {
        for (int f : fd)
            if (f >= 0)
                ::close(f);
    }
};
#endif

#ifdef Q_OS_WIN
// The children of the tests on Windows, which forks no process: each is
// this program started again (selfchild.h).

// A pack of the mod folder args[0] for Fallout 4 into args[1] that stops,
// until it is killed, at the step of placing args[2], or at "writing" once
// its progress reaches args[3].
const ChildRole packUntilKilled("pack until killed", [](const QStringList &args) {
    PackRequest request;
    request.modFolder = args.value(0);
    request.game = Game::Fallout4;
    request.outDir = args.value(1);
    PackPlan plan = planPack(request, Crc32Table());
    const QString killAt = args.value(2);
    const int killValue = args.value(3).toInt();
    setPackStepObserver([&](const QString &step) {
        if (step == killAt)
            reportAndWaitToBeKilled(step.toUtf8());
    });
    ProgressHooks hooks;
    hooks.setValue = [&](int v) {
        if (killAt == "writing" && v == killValue)
            reportAndWaitToBeKilled("writing");
    };
    PackOutcome o;
    writePack(plan, hooks, 1, o);
    return 0;
});

// A pack's staging folder in args[0] that holds the archive Live.ba2 and
// says "ready", until a line comes on its standard input; then it places
// the archive.
const ChildRole holdStaging("hold a staging folder", [](const QStringList &args) {
    PackStaging running;
    if (!running.create(args.value(0)) || !writeWholeFile(running.path() + "/Live.ba2", "live"))
        return 1;
    reportToParent("ready");
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly) || in.readLine().isEmpty())
        return 2;
    return running.beginPlacing() && running.place("Live.ba2") && running.finish() ? 0 : 3;
});
#endif

} // namespace

class TestPack : public QObject {
    Q_OBJECT
private slots:
    void eachGame_data();
    void eachGame();
    void sameBytesEveryRunAndIntoTheModFolder();
    void presetSettingsCount();
    void cancelWritesNothing();
    void failureWritesNothing();
    void killedPackLeavesBothOldOrBothNew_data();
    void killedPackLeavesBothOldOrBothNew();
    void onlyStoppedPacksStagingTouched();
    void stagingSwappedForALinkWritesNothingElsewhere();
};

void TestPack::eachGame_data()
{
    QTest::addColumn<int>("game");
    QTest::addColumn<uint32_t>("mainVersion");
    QTest::addColumn<uint32_t>("texturesVersion");
    QTest::addRow("fo4") << int(Game::Fallout4) << 1u << 1u;
    QTest::addRow("fo4-v8") << int(Game::Fallout4V8) << 8u << 8u;
    QTest::addRow("fo76") << int(Game::Fallout76) << 1u << 1u;
    QTest::addRow("starfield") << int(Game::Starfield) << 2u << 3u;
}

void TestPack::eachGame()
{
    QFETCH(int, game);
    QFETCH(uint32_t, mainVersion);
    QFETCH(uint32_t, texturesVersion);
    QTemporaryDir dir;
    const ModFixture mod = writeModFixture(dir.path() + "/MyMod", false);
    const QString out = dir.path() + "/out";
    QVERIFY(QDir().mkpath(out));
    PackPlan plan = planFor(mod, Game(game), out);
    QVERIFY2(plan.writable(), qPrintable(problemLines(plan).join('\n')));
    ProgressRecorder progress;
    PackOutcome outcome;
    QCOMPARE(writeCodeNumber(writePack(plan, progress.hooks(), 2, outcome)), 1);
    QCOMPARE(entriesIn(out), (QStringList{"MyMod - Main.ba2", "MyMod - Textures.ba2"}));

    const Archive main = parse(readWholeFile(out + "/MyMod - Main.ba2"));
    QVERIFY(main.ok);
    QCOMPARE(main.version, mainVersion);
    QCOMPARE(main.type, ba2::kTypeGeneral);
    QCOMPARE(decodedEntries(main), mod.main);
    // Sounds, movies, compiled scripts and strings stored, the rest
    // compressed; the two copies of one mesh share one item.
    for (const Entry &e : main.entries)
        QVERIFY2((e.items[0].packed == 0) == mod.storedKinds.contains(e.name), e.name.constData());
    const Entry *copies[2] = {nullptr, nullptr};
    for (const Entry &e : main.entries)
        for (int k = 0; k < 2; ++k)
            if (e.name == mod.duplicates[k])
                copies[k] = &e;
    QVERIFY(copies[0] && copies[1]);
    QCOMPARE(copies[1]->items[0].offset, copies[0]->items[0].offset);
    QCOMPARE(copies[1]->items[0].packed, copies[0]->items[0].packed);
    QCOMPARE(outcome.written[0].summary.filesSharingData, uint64_t(1));
    QCOMPARE(outcome.written[0].summary.filesStoredByKind, uint64_t(mod.storedKinds.size()));
    QCOMPARE(extracted(out + "/MyMod - Main.ba2", dir.path() + "/x/main"), asFiles(mod.main));

    const Archive textures = parse(readWholeFile(out + "/MyMod - Textures.ba2"));
    QVERIFY(textures.ok);
    QCOMPARE(textures.version, texturesVersion);
    QCOMPARE(textures.type, ba2::kTypeTexture);
    QCOMPARE(textures.method, texturesVersion == 3 ? 3u : 0u);
    QCOMPARE(decodedEntries(textures), pixelData(mod.textures));
    for (const Entry &e : textures.entries)
        for (const Item &it : e.items)
            QVERIFY2(it.packed != 0, e.name.constData());
    const QMap<QString, QByteArray> texturesOut = extracted(out + "/MyMod - Textures.ba2", dir.path() + "/x/tex");
    QCOMPARE(texturesOut.keys(), asFiles(mod.textures).keys());
    for (auto it = texturesOut.begin(); it != texturesOut.end(); ++it)
        QVERIFY(it.value().endsWith(pixelData(mod.textures).value(it.key().toLocal8Bit())));

    // One account of the files of both archives.
    QCOMPARE(progress.ranges.first(), qMakePair(0, int(mod.main.size() + mod.textures.size())));
    QCOMPARE(progress.ranges.last(), qMakePair(0, 100));
    const ResultBox box = packResultBox(outcome);
    QCOMPARE(box.text, QString("Pack for Game"));
    const QStringList boxLines = box.informativeText.split('\n');
    QCOMPARE(boxLines.size(), 3);
    QCOMPARE(boxLines[1], QStringLiteral("MyMod - Main.ba2: 14 files, %1 bytes in the archive; 1 file shares data with "
                                         "another; "
                                         "9 stored by their kind")
                              .arg(QLocale(QLocale::English).toString(QFileInfo(out + "/MyMod - Main.ba2").size())));
}

// A second pack of the same folder gives the same bytes, with any number
// of threads; packed into the mod folder itself, the archives of the first
// pack are left out of the second as archives.
void TestPack::sameBytesEveryRunAndIntoTheModFolder()
{
    QTemporaryDir dir;
    const ModFixture mod = writeModFixture(dir.path() + "/MyMod", false);
    PackPlan plan = planFor(mod, Game::Fallout4, QString());
    PackOutcome outcome;
    QCOMPARE(writeCodeNumber(writePack(plan, ProgressHooks(), 1, outcome)), 1);
    QCOMPARE(int(outcome.written.size()), 2);
    const QString mainPath = mod.folder + "/MyMod - Main.ba2";
    const QString texturesPath = mod.folder + "/MyMod - Textures.ba2";
    QCOMPARE(outcome.written[0].path, mainPath);
    QCOMPARE(outcome.written[0].summary.archiveBytes, uint64_t(QFileInfo(mainPath).size()));
    QCOMPARE(outcome.written[0].summary.filesWritten, uint64_t(mod.main.size()));
    const QByteArray main = readWholeFile(mainPath);
    const QByteArray textures = readWholeFile(texturesPath);

    plan = planFor(mod, Game::Fallout4, QString());
    QVERIFY(plan.writable());
    int archivesLeftOut = 0;
    for (const LeftOutFile &f : plan.leftOut)
        archivesLeftOut += f.kind == LeftOutKind::Archive ? 1 : 0;
    QCOMPARE(archivesLeftOut, 3);
    QCOMPARE(writeCodeNumber(writePack(plan, ProgressHooks(), 4, outcome)), 1);
    QCOMPARE(readWholeFile(mainPath), main);
    QCOMPARE(readWholeFile(texturesPath), textures);
    QCOMPARE(entriesIn(mod.folder).filter(".korvo").size(), 0);
}

// The preset's shared data saves exactly the copy's bytes; without its
// storing by kind, every file is compressed.
void TestPack::presetSettingsCount()
{
    QTemporaryDir dir;
    const ModFixture mod = writeModFixture(dir.path() + "/MyMod", false);
    auto packWith = [&](const QString &name, bool share, bool storeByKind) {
        const QString out = dir.path() + "/" + name;
        QDir().mkpath(out);
        PackPlan plan = planFor(mod, Game::Fallout4, out);
        GamePreset preset = *plan.preset;
        preset.shareData = share;
        preset.storeByKind = storeByKind;
        plan.preset = &preset;
        PackOutcome outcome;
        if (writePack(plan, ProgressHooks(), 0, outcome) != WriteCode::Complete)
            return Archive();
        return parse(readWholeFile(out + "/MyMod - Main.ba2"));
    };
    const Archive preset = packWith("preset", true, true);
    const Archive unshared = packWith("unshared", false, true);
    const Archive allCompressed = packWith("compressed", true, false);
    QVERIFY(preset.ok && unshared.ok && allCompressed.ok);
    uint32_t copyBytes = 0;
    for (const Entry &e : preset.entries)
        if (e.name == mod.duplicates[1])
            copyBytes = e.items[0].packed;
    QVERIFY(copyBytes > 0);
    QCOMPARE(unshared.bytes.size() - preset.bytes.size(), int(copyBytes));
    QCOMPARE(decodedEntries(unshared), mod.main);
    for (const Entry &e : allCompressed.entries)
        QVERIFY2(e.items[0].packed != 0, e.name.constData());
    QCOMPARE(decodedEntries(allCompressed), mod.main);
}

// Cancel during the second archive: the first is not placed either, and an
// earlier archive of the same name stays as it was.
void TestPack::cancelWritesNothing()
{
    QTemporaryDir dir;
    const ModFixture mod = writeModFixture(dir.path() + "/MyMod", false);
    const QString out = dir.path() + "/out";
    QVERIFY(writeWholeFile(out + "/MyMod - Main.ba2", "earlier"));
    PackPlan plan = planFor(mod, Game::Starfield, out);
    ProgressRecorder progress;
    progress.cancelAtValue(int(mod.main.size()) + 1);
    PackOutcome outcome;
    QCOMPARE(writeCodeNumber(writePack(plan, progress.hooks(), 1, outcome)), 0);
    QCOMPARE(entriesIn(out), QStringList{"MyMod - Main.ba2"});
    QCOMPARE(readWholeFile(out + "/MyMod - Main.ba2"), QByteArray("earlier"));
    QCOMPARE(packResultBox(outcome).informativeText, QString("Aborted.\nNothing was written."));
}

// A texture that vanished after planning fails the texture archive: the
// box names the file and the archive, and the general archive written
// before it is not placed.
void TestPack::failureWritesNothing()
{
    QTemporaryDir dir;
    const ModFixture mod = writeModFixture(dir.path() + "/MyMod", false);
    const QString out = dir.path() + "/out";
    QVERIFY(QDir().mkpath(out));
    PackPlan plan = planFor(mod, Game::Fallout4, out);
    QVERIFY(QFile::remove(mod.folder + "/Textures/MyMod/Chair_n.dds"));
    ProgressRecorder progress;
    PackOutcome outcome;
    QCOMPARE(writeCodeNumber(writePack(plan, progress.hooks(), 0, outcome)), -2);
    QCOMPARE(entriesIn(out), QStringList());
    QCOMPARE(outcome.archive, QString("MyMod - Textures.ba2"));
    const ResultBox box = packResultBox(outcome);
    QCOMPARE(box.icon, BoxIcon::Warning);
    QVERIFY2(box.informativeText.startsWith("Save Archive Error.\n File Open Error.\n"), qPrintable(box.informativeText));
    QVERIFY(box.informativeText.contains("Chair_n.dds"));
    QVERIFY(box.informativeText.endsWith("\nArchive: MyMod - Textures.ba2\nNothing was written."));
}

void TestPack::killedPackLeavesBothOldOrBothNew_data()
{
    QTest::addColumn<QString>("killAt"); // a step of placing, or "writing" in the texture archive
    QTest::addColumn<bool>("bothNew");
    QTest::addColumn<QStringList>("finished"); // what the next run puts in place
    QTest::addColumn<bool>("nextIsPack"); // the next run a whole pack, else only its start
    const QString main = "MyMod - Main.ba2";
    const QString textures = "MyMod - Textures.ba2";
    QTest::newRow("writing the texture archive") << "writing" << false << QStringList() << false;
    QTest::newRow("marked, nothing placed") << "marked" << true << QStringList{main, textures} << false;
    QTest::newRow("the general archive placed") << "placed " + main << true << QStringList{textures} << false;
    QTest::newRow("the general archive placed, then a pack")
        << "placed " + main << true << QStringList{textures} << true;
    QTest::newRow("both placed") << "placed " + textures << true << QStringList() << false;
}

// A pack killed at each step: right after the kill the staging folder is
// there (with one archive new and the other old when the kill came between
// the renames); the next pack into the folder leaves both archives old or
// both new, and no staging folder.
void TestPack::killedPackLeavesBothOldOrBothNew()
{
    QFETCH(QString, killAt);
    QFETCH(bool, bothNew);
    QFETCH(QStringList, finished);
    QFETCH(bool, nextIsPack);
    QTemporaryDir dir;
    const ModFixture mod = writeModFixture(dir.path() + "/MyMod", false);
    const QString ref = dir.path() + "/ref";
    const QString out = dir.path() + "/out";
    QVERIFY(QDir().mkpath(ref));
    PackPlan refPlan = planFor(mod, Game::Fallout4, ref);
    PackOutcome outcome;
    QCOMPARE(writeCodeNumber(writePack(refPlan, ProgressHooks(), 1, outcome)), 1);
    const QByteArray newMain = readWholeFile(ref + "/MyMod - Main.ba2");
    const QByteArray newTextures = readWholeFile(ref + "/MyMod - Textures.ba2");
    QVERIFY(!newMain.isEmpty() && !newTextures.isEmpty());
    QVERIFY(writeWholeFile(out + "/MyMod - Main.ba2", "old main"));
    QVERIFY(writeWholeFile(out + "/MyMod - Textures.ba2", "old textures"));

    PackPlan plan = planFor(mod, Game::Fallout4, out);
    const int killValue = int(mod.main.size()) + 1; // the second file of the texture archive
#ifdef Q_OS_WIN
    // Killed from outside (TerminateProcess) once it has reached the step.
    QProcess child;
    QVERIFY2(startChildRole(child, "pack until killed", {mod.folder, out, killAt, QString::number(killValue)}),
             qPrintable(child.errorString()));
    QVERIFY2(waitForLine(child, killAt.toUtf8()), child.readAllStandardError().constData());
    child.kill();
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
#else
    const int status = inChild([&] {
        setPackStepObserver([&](const QString &step) {
            if (step == killAt)
                raise(SIGKILL);
        });
        ProgressHooks hooks;
        hooks.setValue = [&](int v) {
            if (killAt == "writing" && v == killValue)
                raise(SIGKILL);
        };
        PackOutcome o;
        writePack(plan, hooks, 1, o);
        return 0;
    });
    QCOMPARE(status, -1);
#endif
    QCOMPARE(stagingIn(out).size(), 1);
    const bool mainPlaced = killAt.startsWith("placed ");
    QCOMPARE(readWholeFile(out + "/MyMod - Main.ba2"), mainPlaced ? newMain : QByteArray("old main"));
    QCOMPARE(readWholeFile(out + "/MyMod - Textures.ba2"),
             killAt.endsWith("Textures.ba2") ? newTextures : QByteArray("old textures"));

    if (nextIsPack) {
        ProgressRecorder progress;
        plan = planFor(mod, Game::Fallout4, out);
        QCOMPARE(writeCodeNumber(writePack(plan, progress.hooks(), 1, outcome)), 1);
        QCOMPARE(outcome.finishedEarlier, finished);
        const QString text = packResultBox(outcome).informativeText;
        QVERIFY2(text.endsWith("\nPut in place first, from an earlier pack that was stopped while placing: " +
                               finished.join(", ")),
                 qPrintable(text));
    } else {
        PackStaging next;
        QVERIFY2(next.create(out), qPrintable(next.errorString()));
        QCOMPARE(next.finishedEarlier(), finished);
        QCOMPARE(stagingIn(out), QStringList{QFileInfo(next.path()).fileName()}); // its own alone
    }
    QCOMPARE(readWholeFile(out + "/MyMod - Main.ba2"), bothNew ? newMain : QByteArray("old main"));
    QCOMPARE(readWholeFile(out + "/MyMod - Textures.ba2"), bothNew ? newTextures : QByteArray("old textures"));
    QCOMPARE(entriesIn(out), (QStringList{"MyMod - Main.ba2", "MyMod - Textures.ba2"}));
}

// The start of a pack removes the staging folders that stopped packs left
// (those of earlier builds too), but never one that a running pack holds,
// nor one that holds anything but files, nor a folder of another name.
void TestPack::onlyStoppedPacksStagingTouched()
{
    QTemporaryDir dir;
    const QString out = dir.path();
#ifdef Q_OS_WIN
    QProcess child;
    QVERIFY2(startChildRole(child, "hold a staging folder", {out}), qPrintable(child.errorString()));
    QVERIFY2(waitForLine(child, "ready"), child.readAllStandardError().constData());
#else
    Pipe ready;
    Pipe go;
    QVERIFY(ready.fd[0] >= 0 && go.fd[0] >= 0);
    Child child([&] {
        PackStaging running;
        if (!running.create(out) || !writeWholeFile(running.path() + "/Live.ba2", "live"))
            return 1;
        char c = 'r';
        if (::write(ready.fd[1], &c, 1) != 1 || ::read(go.fd[0], &c, 1) != 1)
            return 2;
        return running.beginPlacing() && running.place("Live.ba2") && running.finish() ? 0 : 3;
    });
    char c = 0;
    QCOMPARE(::read(ready.fd[0], &c, 1), ssize_t(1));
#endif
    const QStringList live = stagingIn(out);
    QCOMPARE(live.size(), 1);
    const QString stopped = ".korvo-pack-0123456789abcdef01234567";
    const QString earlierBuild = ".korvo-pack-aB3xY9";
    const QString withFolder = ".korvo-pack-00000000000000000000ffff";
    const QString notOurs = ".korvo-pack-notours";
    QVERIFY(writeWholeFile(out + "/" + stopped + "/Mod - Main.ba2", "stopped"));
    QVERIFY(writeWholeFile(out + "/" + stopped + "/.korvo-save-0123456789abcdef01234567.tmp", "temporary"));
    QVERIFY(writeWholeFile(out + "/" + earlierBuild + "/Mod - Main.ba2", "earlier build"));
    QVERIFY(writeWholeFile(out + "/" + withFolder + "/sub/keep.txt", "keep"));
    QVERIFY(writeWholeFile(out + "/" + notOurs + "/keep.txt", "keep"));

    {
        PackStaging next;
        QVERIFY2(next.create(out), qPrintable(next.errorString()));
        QVERIFY(next.finishedEarlier().isEmpty());
        QCOMPARE(readWholeFile(out + "/" + live[0] + "/Live.ba2"), QByteArray("live"));
        QStringList expected = live + QStringList{withFolder, notOurs, QFileInfo(next.path()).fileName()};
        expected.sort();
        QCOMPARE(stagingIn(out), expected);
    }
    QCOMPARE(readWholeFile(out + "/" + withFolder + "/sub/keep.txt"), QByteArray("keep"));
    QCOMPARE(readWholeFile(out + "/" + notOurs + "/keep.txt"), QByteArray("keep"));
#ifdef Q_OS_WIN
    QCOMPARE(child.write("go\n"), qint64(3));
    child.closeWriteChannel();
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
#else
    QCOMPARE(::write(go.fd[1], &c, 1), ssize_t(1));
    QCOMPARE(child.wait(), 0);
#endif
    QCOMPARE(readWholeFile(out + "/Live.ba2"), QByteArray("live"));
    QCOMPARE(stagingIn(out), (QStringList{withFolder, notOurs}));
}

// The staging folder is moved away during the pack and a symbolic link to
// another folder put in its place: the archives are still written in the
// folder the pack made and put in place from there, and nothing goes into
// the other folder.
void TestPack::stagingSwappedForALinkWritesNothingElsewhere()
{
    SKIP_WITHOUT_SYMBOLIC_LINKS();
    QTemporaryDir dir;
    const ModFixture mod = writeModFixture(dir.path() + "/MyMod", false);
    const QString ref = dir.path() + "/ref";
    const QString out = dir.path() + "/out";
    const QString elsewhere = dir.path() + "/elsewhere";
    QVERIFY(QDir().mkpath(ref) && QDir().mkpath(out) && QDir().mkpath(elsewhere));
    PackPlan plan = planFor(mod, Game::Fallout4, ref);
    PackOutcome outcome;
    QCOMPARE(writeCodeNumber(writePack(plan, ProgressHooks(), 1, outcome)), 1);

    plan = planFor(mod, Game::Fallout4, out);
    bool swapped = false;
    ProgressHooks hooks;
    hooks.setValue = [&](int v) {
        const QStringList staging = stagingIn(out);
        if (v != 2 || swapped || staging.size() != 1)
            return;
        swapped = QDir().rename(out + "/" + staging[0], dir.path() + "/moved") &&
                  QFile::link(elsewhere, out + "/" + staging[0]);
    };
    QCOMPARE(writeCodeNumber(writePack(plan, hooks, 1, outcome)), 1);
    QVERIFY(swapped);
    QCOMPARE(entriesIn(elsewhere), QStringList());
    for (const QString &name : {QString("MyMod - Main.ba2"), QString("MyMod - Textures.ba2")})
        QCOMPARE(readWholeFile(out + "/" + name), readWholeFile(ref + "/" + name));
}

KORVO_GUILESS_TEST_MAIN(TestPack)
#include "test_pack.moc"

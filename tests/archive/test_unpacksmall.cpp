// Unpacking a Data folder's small archives into loose files and back
// (read/unpacksmall), through korvo-cli unpack-small and, for a kill at
// each step, in a child process that is killed there.
#include "ba2builder.h"
#include "childprocess.h"
#include "cli.h"
#include "files.h"

#include "read/unpackmanifest.h"
#include "read/unpacksmall.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Every file and folder below root, hidden ones too, with each file's
// content: "meshes/" for a folder.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    // Folders are added to the map beside the files because a leftover empty folder would
    // otherwise go unseen when two snapshots are compared. The trailing slash keeps a folder's key
    // apart from that of a file with the same name.
    QMap<QString, QByteArray> all = fileContentsBelow(root);
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        all.insert(QDir(root).relativeFilePath(it.next()) + "/", QByteArray());
    return all;
}

// A Data folder: a loose file in a folder an archive also uses, two small
// archives (one loaded by its plugin, putting files into new folders; one
// that no plugin loads) and a large one whose plugin loads after, which
// wins an entry over the first.
QString makeDataFolder(const QTemporaryDir &dir, const QString &name)
{
    const QString data = dir.filePath(name);
    // The base name is what ties a plugin to its archive: Small.esp goes with "Small - Main.ba2".
    // Nothing of the kind is written for Other, and the round trip expects the program to report
    // that.
    writeFixture(dir, name + "/Small.esp", QByteArray("TES4", 4) + QByteArray(20, '\0'));
    writeFixture(dir, name + "/meshes/mine.nif", "mine");
    Ba2Builder a;
    // This content differs from the "zed" that the large archive holds under the same name, so a
    // test can tell whose entry ended up on disk. The next two entries spell their common folder
    // in different case.
    a.addFile("meshes/small.nif", QByteArray(200, 's'), Codec::Zlib);
    a.addFile("Textures/New/deep/x.txt", "deep");
    a.addFile("textures/new/y.txt", "y");
    writeFixture(dir, name + "/Small - Main.ba2", a.build());
    Ba2Builder b;
    b.addFile("sound/b.wav", "b");
    writeFixture(dir, name + "/Other - Main.ba2", b.build());
    Ba2Builder big;
    // With no codec named, 5000 bytes keep this archive above the 1K limit the tests pass, so it
    // stays packed and can still compete for meshes/small.nif.
    big.addFile("meshes/big.nif", QByteArray(5000, 'b'));
    big.addFile("meshes/small.nif", "zed");
    writeFixture(dir, name + "/Zed - Main.ba2", big.build());
    writeFixture(dir, name + "/Zed.esp", QByteArray("TES4", 4) + QByteArray(20, '\0'));
    return data;
}

} // namespace

// Tests that share m_dir each use a folder name of their own, so what one leaves behind cannot
// change the snapshot of another.
class UnpackSmallTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // A failure in initTestCase makes Qt Test skip the test functions, so a missing program
        // gives this one message instead of a failure in each test that runs it.
        QVERIFY2(QFileInfo(korvoCliPath()).isExecutable(), "korvo-cli was not built beside the tests");
    }

    void unpackThenRestoreGivesTheFolderBack()
    {
        const QString data = makeDataFolder(m_dir, "roundtrip");
        const QMap<QString, QByteArray> before = snapshot(data);
        CliRun r = runKorvoCli({"unpack-small", data, "--below", "1K"});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        // The whole output is compared, so the order of the archives counts as well: Other comes
        // before Small. Zed is only named as the archive that loses an entry, since it is too
        // large to be unpacked itself.
        QCOMPARE(r.out, QStringLiteral("unpacked: Other - Main.ba2 (74 B, 1 file)\n"
                                       "  no plugin loaded it (no plugin Other.esp, Other.esm or Other.esl); as loose "
                                       "files its entries now load\n"
                                       "unpacked: Small - Main.ba2 (212 B, 3 files)\n"
                                       "  meshes/small.nif now wins over Zed - Main.ba2 as a loose file\n"));
        QMap<QString, QByteArray> after = fileContentsBelow(data);
        // value() gives an empty array for a missing key, so comparing with content that is not
        // empty also proves that the file exists.
        QCOMPARE(after.value("meshes/small.nif"), QByteArray(200, 's'));
        QCOMPARE(after.value("Textures/New/deep/x.txt"), QByteArray("deep"));
        QCOMPARE(after.value("sound/b.wav"), QByteArray("b"));
        QCOMPARE(after.value(".korvo-unpacked/Small - Main.ba2"), before.value("Small - Main.ba2"));
        QVERIFY(after.contains(".korvo-unpacked/Small - Main.ba2.manifest.json"));
        QVERIFY(after.contains("Zed - Main.ba2"));
        QVERIFY(!after.contains("Small - Main.ba2"));
        // Nothing is staged any more.
        QCOMPARE(entriesIn(data + "/.korvo-unpacked").filter(".staging"), QStringList());

        r = runKorvoCli({"unpack-small", data, "--restore"});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        // Equal snapshots mean that the folders made for the entries, such as sound/, and
        // .korvo-unpacked itself are gone, while meshes/ is still there with mine.nif in it.
        QCOMPARE(snapshot(data), before);
    }

    void looseFilesThereBeforeAreNeverOverwritten()
    {
        const QString data = makeDataFolder(m_dir, "inTheWay");
        // One of the three entries of the small archive is now in the way. That is enough to have
        // the whole archive skipped, not just this entry.
        writeFixture(m_dir, "inTheWay/textures/new/y.txt", "mine too");
        const QMap<QString, QByteArray> before = snapshot(data);
        const CliRun r = runKorvoCli({"unpack-small", data, "--below", "1K"});
        // The exit code is 1 although Other was unpacked: one skipped archive marks the run, but
        // does not stop it from handling the rest.
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, QStringLiteral("korvo-cli: skipped Small - Main.ba2: loose files there already: "
                                       "textures/new/y.txt\n"));
        QVERIFY2(r.out.startsWith("unpacked: Other - Main.ba2 (74 B, 1 file)\n"), qPrintable(r.out));
        QVERIFY2(!r.out.contains("Small"), qPrintable(r.out));
        const QMap<QString, QByteArray> after = snapshot(data);
        QCOMPARE(after.value("textures/new/y.txt"), QByteArray("mine too"));
        QCOMPARE(after.value("Small - Main.ba2"), before.value("Small - Main.ba2"));
        // Nothing is in the way of this entry, so its absence shows that a skipped archive leaves
        // none of its files behind.
        QVERIFY(!after.contains("meshes/small.nif"));
    }

    void restoreKeepsChangedFiles()
    {
        const QString data = makeDataFolder(m_dir, "changed");
        QCOMPARE(runKorvoCli({"unpack-small", "-q", data, "--below", "1K"}).exitCode, 0);
        // The unpacked file held "b". Putting the archive back at this point would lose the edit,
        // so restoring has to notice the change and leave both the file and the kept archive where
        // they are.
        QVERIFY(writeWholeFile(data + "/sound/b.wav", "edited"));
        const CliRun r = runKorvoCli({"unpack-small", data, "--restore"});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, QStringLiteral("korvo-cli: kept Other - Main.ba2 unpacked: loose files changed or gone "
                                       "since: sound/b.wav\n"));
        QCOMPARE(readWholeFile(data + "/sound/b.wav"), QByteArray("edited"));
        QVERIFY(QFileInfo::exists(data + "/.korvo-unpacked/Other - Main.ba2"));
        QVERIFY(QFileInfo::exists(data + "/Small - Main.ba2")); // the other one came back
    }

    void dryRunChangesNothing()
    {
        const QString data = makeDataFolder(m_dir, "dry");
        const QMap<QString, QByteArray> before = snapshot(data);
        const CliRun r = runKorvoCli({"unpack-small", "-n", data, "--below", "1K"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains("would unpack: Small - Main.ba2"), qPrintable(r.out));
        // The snapshot includes hidden folders, so even an empty .korvo-unpacked made by the dry
        // run would fail here.
        QCOMPARE(snapshot(data), before);
    }

    // A kill at each step of an unpacking (or a restore) loses no archive;
    // the next run finishes it, or a restore gives the folder back.
    void killedAtEachStep_data()
    {
        QTest::addColumn<bool>("inRestore"); // killed while restoring, not unpacking
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("occurrence");
        QTest::addColumn<bool>("thenRestore"); // afterwards: restore (else: run again)
        // The names must match what the step observer is told; a misspelt one would never trigger
        // the kill. The second "file moved" stops with two of the archive's three files in place,
        // a state that is neither unpacked nor untouched.
        const QList<QPair<QString, int>> unpackSteps{{"staged", 1},      {"manifest", 1},   {"archive moved", 1},
                                                     {"file moved", 1}, {"file moved", 2}, {"unpacked", 1}};
        for (const auto &s : unpackSteps) {
            // Each of the six stops is tried with both ways to go on, which gives 12 rows; the
            // three restore rows below bring them to 15.
            for (bool restore : {true, false}) {
                QTest::addRow("%s %d, then %s", qPrintable(s.first), s.second, restore ? "restore" : "run again")
                    << false << s.first << s.second << restore;
            }
        }
        for (const auto &s : QList<QPair<QString, int>>{{"restoring", 1}, {"file removed", 2}, {"archive back", 1}})
            QTest::addRow("restore: %s %d", qPrintable(s.first), s.second) << true << s.first << s.second << true;
    }

    void killedAtEachStep()
    {
        QFETCH(bool, inRestore);
        QFETCH(QString, step);
        QFETCH(int, occurrence);
        QFETCH(bool, thenRestore);
#if defined(Q_OS_WIN)
        QSKIP("a run killed at a step needs fork and SIGKILL");
#else
        // Each row gets a fresh folder, because a killed run leaves a half-finished one behind.
        QTemporaryDir dir;
        const QString data = makeDataFolder(dir, "Data");
        const QString archive = "Small - Main.ba2";
        const QByteArray archiveBytes = readWholeFile(data + "/" + archive);
        const QMap<QString, QByteArray> before = snapshot(data);
        // For a restore row the unpacking is done here in the parent, before an observer is set,
        // so it runs to its end and the kill can only fall in the restore.
        if (inRestore)
            QVERIFY(unpackArchive(data, archive).done);
        const QMap<QString, QByteArray> unpacked = inRestore ? snapshot(data) : QMap<QString, QByteArray>();

        // The observer is set inside the child only, so the calls the parent makes later to settle
        // the folder are not killed as well.
        const int status = inChild([&] {
            int seen = 0;
            setUnpackStepObserver([&](const QString &s) {
                // The count goes up only when the name matches. For "file moved" and 2, the first
                // move sets seen to 1 and goes on, and the second sets it to 2 and kills. SIGKILL
                // cannot be caught, so no destructor or other cleanup gets to tidy the folder.
                if (s == step && ++seen == occurrence)
                    raise(SIGKILL);
            });
            if (inRestore)
                restoreArchive(data, archive);
            else
                unpackArchive(data, archive);
            return 0;
        });
        // A child that never met its step would return 0, so this also catches a row whose step or
        // occurrence does not happen.
        QCOMPARE(status, -1);
        // The archive is whole, in the Data folder or kept beside its manifest.
        const bool inPlace = QFileInfo::exists(data + "/" + archive);
        const bool kept = QFileInfo::exists(keptArchivePath(data, archive));
        // Exactly one of the two must hold: both would mean a duplicate archive, neither a lost
        // one.
        QVERIFY(inPlace != kept);
        QCOMPARE(readWholeFile(inPlace ? data + "/" + archive : keptArchivePath(data, archive)), archiveBytes);
        // A kept archive needs its manifest, since the restore below finds its work by manifests.
        // The reverse is not required: after the "manifest" step the archive is still in the Data
        // folder.
        if (kept)
            QVERIFY(QFileInfo::exists(manifestPath(data, archive)));

        if (thenRestore) {
            // Interrupted work is settled first, then whatever still has a manifest is restored.
            // The list of archives is fetched once, before the loop starts, so restoring one does
            // not disturb the walk.
            for (const InterruptedWork &w : settleInterrupted(data, true))
                QVERIFY2(w.settled, qPrintable(w.outcome));
            for (const QString &a : archivesWithManifests(data))
                QVERIFY(restoreArchive(data, a).done);
            // Calling restoreArchive directly leaves this step to the caller, and an empty folder
            // left over would make the snapshots differ.
            removeUnpackedFolderIfEmpty(data);
            QCOMPARE(snapshot(data), before);
        } else {
            for (const InterruptedWork &w : settleInterrupted(data, false))
                QVERIFY2(w.settled, qPrintable(w.outcome));
            // Either undone or finished; a run from there completes it.
            if (QFileInfo::exists(data + "/" + archive))
                QVERIFY(unpackArchive(data, archive).done);
            QMap<QString, QByteArray> now = snapshot(data);
            QMap<QString, QByteArray> expected = unpacked;
            // With no snapshot from before the kill, the expected state comes from an
            // uninterrupted run on an identical folder. The comparison covers the manifest's bytes
            // too, so a manifest must not depend on where the folder lies or when it was written.
            if (expected.isEmpty()) {
                QTemporaryDir other;
                const QString reference = makeDataFolder(other, "Data");
                QVERIFY(unpackArchive(reference, archive).done);
                expected = snapshot(reference);
            }
            QCOMPARE(now, expected);
        }
#endif
    }
};

QTEST_GUILESS_MAIN(UnpackSmallTest)
#include "test_unpacksmall.moc"

// Extraction options and the run's report: output files that exist already
// (replaced, skipped, kept when newer), runs that go on past failing
// entries, the counts of what was written, skipped and not written, and
// the count of existing outputs that the window asks about.
#include "read/ba2archive.h"
#include "report/extractbox.h"
#include "ba2builder.h"
#include "extractreport.h"
#include "read/existingoutputs.h"
#include "format/extractresult.h"
#include "files.h"
#include "progressrecorder.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Runs a Ba2Archive over small archives built on the spot and compares what lands on disk with the
// code, the texts and the report of the run. Each test assembles entries with Ba2Builder, writes
// them with writeFixture into a temporary folder shared by the whole class, opens the result with
// readArchive and then extracts or counts. Extraction goes into a numbered folder from freshOut,
// so leftovers of an earlier row cannot pass for new output. The _data functions feed their rows
// to the test of the same name, and the declaration here lets the enum travel through such a
// table.
Q_DECLARE_METATYPE(ExtractOptions::Existing)

namespace {

// Changes only the time, so call it after the content is written: a later write would set the time
// anew.
void setModified(const QString &path, const QDateTime &when)
{
    // A failed QVERIFY in here returns from this helper only; the calling test is marked as failed
    // but runs on.
    QFile f(path);
    // ReadWrite keeps the content, where WriteOnly alone would truncate the file.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
}

} // namespace

class ExtractOptionsTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Counts up through all tests and rows of the program, since one object runs them all.
    int m_run = 0;

    // The returned path ends in "/", which lets the tests append entry names by plain
    // concatenation.
    QString freshOut()
    {
        const QString out = m_dir.filePath(QStringLiteral("out%1/").arg(++m_run));
        QDir().mkpath(out);
        return out;
    }

private slots:
    // Two files are there before the run: "newer.txt" modified after the
    // archive file, "older/b.txt" before it.
    void existingFiles_data()
    {
        QTest::addColumn<ExtractOptions::Existing>("existing");
        QTest::addColumn<bool>("newerReplaced");
        QTest::addColumn<bool>("olderReplaced");
        QTest::addRow("replace") << ExtractOptions::Existing::Replace << true << true;
        QTest::addRow("skip") << ExtractOptions::Existing::Skip << false << false;
        QTest::addRow("keep newer") << ExtractOptions::Existing::KeepNewer << false << true;
    }
    void existingFiles()
    {
        QFETCH(ExtractOptions::Existing, existing);
        QFETCH(bool, newerReplaced);
        QFETCH(bool, olderReplaced);
        Ba2Builder b;
        b.addFile("newer.txt", "from the archive: newer");
        b.addFile("older/b.txt", QByteArray(5000, 'b'), Codec::Zlib);
        b.addFile("fresh/c.txt", "from the archive: c");
        const QString path = writeFixture(m_dir, QStringLiteral("a.ba2"), b.build());
        // Taken from the file just written, as each row writes a.ba2 again; the two output files
        // are dated relative to it.
        const QDateTime archiveTime = QFileInfo(path).lastModified();
        const QString out = freshOut();
        QVERIFY(writeWholeFile(out + "newer.txt", "edited by hand"));
        QVERIFY(writeWholeFile(out + "older/b.txt", "old b"));
        // 100 seconds to either side leave no doubt about which file is newer, even where a file
        // system stores coarse times.
        setModified(out + "newer.txt", archiveTime.addSecs(100));
        setModified(out + "older/b.txt", archiveTime.addSecs(-100));
        // Read back from the disk instead of reusing the value set above, because the file system
        // may round it.
        const QDateTime newerTime = QFileInfo(out + "newer.txt").lastModified();

        Ba2Archive a;
        QVERIFY(a.readArchive(path, ProgressHooks()));
        ExtractOptions options;
        options.existing = existing;
        ProgressRecorder rec;
        // Skipped files are no failure: the code is 1 in all three rows.
        QCOMPARE(extractCodeNumber(a.extractAll(out, rec.hooks(), options)), 1);
        QCOMPARE(extractResultText(a.extractResult), QStringLiteral("Complete."));
        QCOMPARE(extractResultBox(a.extractResult).informativeText, QStringLiteral("Complete."));

        QCOMPARE(readWholeFile(out + "newer.txt"),
                 newerReplaced ? QByteArray("from the archive: newer") : QByteArray("edited by hand"));
        // The unchanged time shows that the file was left alone, not merely written again with the
        // same bytes.
        if (!newerReplaced)
            QCOMPARE(QFileInfo(out + "newer.txt").lastModified(), newerTime);
        QCOMPARE(readWholeFile(out + "older/b.txt"), olderReplaced ? QByteArray(5000, 'b') : QByteArray("old b"));
        QCOMPARE(readWholeFile(out + "fresh/c.txt"), QByteArray("from the archive: c"));
        // Each bool adds 0 or 1: replace gives 0 skipped and 3 written, skip gives 2 and 1, keep
        // newer gives 1 and 2. The fresh entry is written in every row.
        const uint64_t skipped = uint64_t(!newerReplaced) + uint64_t(!olderReplaced);
        QCOMPARE(a.extractReport.skipped, skipped);
        QCOMPARE(a.extractReport.written, 3 - skipped);
        QCOMPARE(a.extractReport.notWritten, uint64_t(0));
        QVERIFY(a.extractReport.failures.empty());
    }

    // Something that is not a file where a file goes is not skipped: the
    // entry fails as it does without the option.
    void skipDoesNotHideAFolderInTheWay()
    {
        Ba2Builder b;
        b.addFile("clash", "x");
        const QString path = writeFixture(m_dir, QStringLiteral("clash.ba2"), b.build());
        const QString out = freshOut();
        // The folder takes the very path that the entry "clash" needs for its file.
        QVERIFY(QDir().mkpath(out + "clash"));
        Ba2Archive a;
        QVERIFY(a.readArchive(path, ProgressHooks()));
        ExtractOptions options;
        options.existing = ExtractOptions::Existing::Skip;
        QCOMPARE(extractCodeNumber(a.extractAll(out, ProgressHooks(), options)), int(ExtractCode::OpenError));
        QCOMPARE(a.extractReport.skipped, uint64_t(0));
        QCOMPARE(a.extractReport.failures.size(), size_t(1));
    }

    // Entries 1 and 3 of five fail. Without keepGoing the run ends at entry
    // 1; with it every other entry is written and both failures are
    // listed, the run's result being the first one's. The same with one
    // job and with several.
    void failingEntries_data()
    {
        QTest::addColumn<bool>("keepGoing");
        QTest::addColumn<int>("jobs");
        QTest::addRow("stop, one job") << false << 1;
        QTest::addRow("stop, all jobs") << false << 0;
        QTest::addRow("keep going, one job") << true << 1;
        QTest::addRow("keep going, all jobs") << true << 0;
    }
    void failingEntries()
    {
        QFETCH(bool, keepGoing);
        QFETCH(int, jobs);
        QByteArray big(300000, '\0');
        // A fixed pattern, the same in every run, so the extracted bytes can be compared exactly.
        for (int i = 0; i < big.size(); ++i)
            big[i] = char((i * 7) ^ (i >> 9));
        Ba2Builder b;
        b.addFile("a/first.bin", big, Codec::Zlib);
        // The stream is intact and inflates to 300000 bytes, but the entry declares 300001, so
        // only the size check can fail it.
        b.addFile("a/damaged.bin", big, Codec::Zlib).declaredSize(uint32_t(big.size()) + 1);
        b.addFile("b/third.txt", "third");
        b.addFile("../escape.txt", "refused");
        b.addFile("b/last.bin", big.left(70000), Codec::Zlib);
        const QString path = writeFixture(m_dir, QStringLiteral("failing.ba2"), b.build());
        const QString out = freshOut();
        Ba2Archive a;
        QVERIFY(a.readArchive(path, ProgressHooks()));
        ExtractOptions options;
        options.keepGoing = keepGoing;
        options.jobs = jobs;
        ProgressRecorder rec;
        // Also with keepGoing the result is that of entry 1, although entry 3 fails later with
        // another code.
        QCOMPARE(extractCodeNumber(a.extractAll(out, rec.hooks(), options)), int(ExtractCode::ZlibError));
        QCOMPARE(extractResultText(a.extractResult), QStringLiteral("Decompress(zlib) Error."));
        QCOMPARE(a.extractResult.detail, QStringLiteral("a/damaged.bin: does not inflate (zlib) to its size of 300001 bytes"));
        QCOMPARE(extractResultBox(a.extractResult).informativeText,
                 QStringLiteral("Extract All Error.\n Decompress(zlib) Error.\n") + a.extractResult.detail);

        // A line holds the entry's index, its code number and text, then the detail after the bar.
        QStringList failures{"1 -6 Decompress(zlib) Error. | " + a.extractResult.detail};
        if (keepGoing)
            failures << "3 -7 Unsafe Entry Name: ../escape.txt | ../escape.txt: the name leads outside the output folder";
        QCOMPARE(failureLines(a.extractReport), failures);
        QCOMPARE(readWholeFile(out + "a/first.bin"), big);
        QCOMPARE(QFileInfo::exists(out + "b/third.txt"), keepGoing);
        QCOMPARE(QFileInfo::exists(out + "b/last.bin"), keepGoing);
        if (keepGoing)
            QCOMPARE(readWholeFile(out + "b/last.bin"), big.left(70000));
        // From the output folder, "../escape.txt" would land directly in m_dir.
        QVERIFY(!QFileInfo::exists(m_dir.filePath("escape.txt")));
        // A failed entry is in neither count. Going on: 3 written and 2 failed make 5. Stopping: 1
        // written, 1 failed and entries 2 to 4 not written make 5.
        QCOMPARE(a.extractReport.written, uint64_t(keepGoing ? 3 : 1));
        QCOMPARE(a.extractReport.notWritten, uint64_t(keepGoing ? 0 : 3));
        QCOMPARE(a.extractReport.skipped, uint64_t(0));
        // Going on, the run ends as a complete one does.
        QCOMPARE(rec.values.last(), keepGoing ? 100 : 1);
    }

    // Cancel before entry k: k entries written, the rest not.
    void cancelCountsWhatWasNotWritten()
    {
        Ba2Builder b;
        for (int i = 0; i < 5; ++i)
            b.addFile("f" + QByteArray::number(i), "data");
        const QString path = writeFixture(m_dir, QStringLiteral("cancel.ba2"), b.build());
        Ba2Archive a;
        QVERIFY(a.readArchive(path, ProgressHooks()));
        ProgressRecorder rec;
        // Value 2 is reported before entry 2, so entries 0 and 1 are done and 2 to 4 remain.
        rec.cancelAtValue(2);
        ExtractOptions options;
        // keepGoing covers failing entries only; Cancel still ends the run.
        options.keepGoing = true;
        QCOMPARE(extractCodeNumber(a.extractAll(freshOut(), rec.hooks(), options)), 0);
        QCOMPARE(a.extractReport.written, uint64_t(2));
        QCOMPARE(a.extractReport.notWritten, uint64_t(3));
        QVERIFY(a.extractReport.failures.empty());
        // The next run starts a report of its own.
        QCOMPARE(extractCodeNumber(a.extractEntries(freshOut(), {4}, ProgressHooks(), options)), 1);
        // Would be 3 if the counts of the cancelled run were carried over.
        QCOMPARE(a.extractReport.written, uint64_t(1));
        QCOMPARE(a.extractReport.notWritten, uint64_t(0));
    }

    void countExisting_data()
    {
        QTest::addColumn<QList<uint>>("selection");
        QTest::addColumn<int>("count");
        // Entries: 0 there.txt (exists), 1 d/there.txt (exists), 2 new.txt,
        // 3 folder (a folder is there), 4 ../up.txt (exists beside the
        // output folder), 5 d/link (a link is there).
        QTest::addRow("all") << QList<uint>{0, 1, 2, 3, 4, 5} << 3;
        // Entry 1 counts once despite its repeat, entry 0 adds one, and 99 is ignored since the
        // archive has six entries.
        QTest::addRow("repeats and past the end") << QList<uint>{1, 1, 0, 99} << 2;
        // A folder is no existing output file, and a name leading outside is not counted even
        // though its file exists.
        QTest::addRow("none there") << QList<uint>{2, 3, 4} << 0;
        QTest::addRow("nothing chosen") << QList<uint>{} << 0;
    }
    void countExisting()
    {
        QFETCH(QList<uint>, selection);
        QFETCH(int, count);
        Ba2Builder b;
        for (const char *name : {"there.txt", "d/there.txt", "new.txt", "folder", "../up.txt", "d/link"})
            b.addFile(name, "x");
        const QString path = writeFixture(m_dir, QStringLiteral("count.ba2"), b.build());
        // One level deeper than m_dir, so that "../up.txt" has a place of its own in "counted/".
        const QString out = m_dir.filePath(QStringLiteral("counted/out/"));
        QVERIFY(writeWholeFile(out + "there.txt", "1"));
        QVERIFY(writeWholeFile(out + "d/there.txt", "2"));
        QVERIFY(QDir().mkpath(out + "folder"));
        QVERIFY(writeWholeFile(m_dir.filePath(QStringLiteral("counted/up.txt")), "outside"));
        // The target "gone" is never created. A plain existence check follows the link and finds
        // nothing, yet "all" expects 3: entries 0, 1 and this link.
        QFile::link(out + "gone", out + "d/link");
        Ba2Archive a;
        QVERIFY(a.readArchive(path, ProgressHooks()));
        const std::vector<uint32_t> chosen(selection.begin(), selection.end());
        QCOMPARE(countExistingOutputs(a, out, chosen), uint64_t(count));
        // The folder named without its "/" is the same folder.
        QCOMPARE(countExistingOutputs(a, out.chopped(1), chosen), uint64_t(count));
    }
};

// Creates a QCoreApplication only, so the tests need no display; the box texts are compared as
// plain strings.
QTEST_GUILESS_MAIN(ExtractOptionsTest)
#include "test_extract_options.moc"

// Extraction failures name what failed and why: the entry (or the folder)
// and the system's reason, below the code's own text.
#include "read/ba2archive.h"
#include "ba2builder.h"
#include "format/extractresult.h"
#include "files.h"
#include "smalldisk.h"
#include "unprivileged.h"

#include <QDataStream>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Extracts small archives into places prepared to fail and compares the code, the text and the
// detail of the failure with the expected ones. Each run is condensed into an Outcome by
// runExtraction, so that it can also come back from a child process: as lines of text where
// another user is needed, through a QDataStream where a small disk is needed. The tests share one
// temporary directory and reuse names in it, so freshOut empties the output folder before the rows
// that put obstacles or permissions there.
struct Outcome {
    int code = 0;
    QString text;
    QString detail;
};

Outcome runExtraction(const QString &archivePath, const QString &out, int jobs = 0)
{
    Ba2Archive a;
    // The code -100 marks an archive that could not be read, with the reader's reason as the text,
    // so that it cannot pass for the extraction failure a test expects.
    if (!a.readArchive(archivePath, ProgressHooks()))
        return {-100, a.readError, QString()};
    Outcome o;
    o.code = extractCodeNumber(a.extractAll(out, ProgressHooks(), jobs));
    o.text = extractResultText(a.extractResult);
    o.detail = a.extractResult.detail;
    return o;
}

#ifdef Q_OS_UNIX
// Extracts with no right to write into out. The superuser ignores
// permissions, so then the extraction runs in a child process that has
// become the user "nobody" first.
Outcome extractWithoutWriteRights(const QString &root, const QString &archivePath, const QString &out)
{
    // For an ordinary user the permission bits are binding, so the extraction can run in this
    // process.
    if (geteuid() != 0) {
        QFile::setPermissions(out, QFile::ReadOwner | QFile::ExeOwner);
        Outcome o = runExtraction(archivePath, out);
        // The write right comes back after the run, since nothing in the folder could be removed
        // without it.
        QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return o;
    }
    // "nobody" must reach the archive and the folder, not write to them.
    for (QString p = out; p.size() >= root.size(); p = QFileInfo(p).path())
        ::chmod(QFile::encodeName(p).constData(), 0755);
    // Only bytes come back from the child, so the three fields are joined by line breaks. That
    // holds as long as neither the text nor the detail contains one.
    const ChildRun run = runUnprivileged([&] {
        const Outcome o = runExtraction(archivePath, out);
        return QByteArray::number(o.code) + '\n' + o.text.toUtf8() + '\n' + o.detail.toUtf8();
    });
    // The code -102 marks a child that did not end normally; its status goes into the text, where
    // a failed comparison can be traced to it.
    if (run.status != 0)
        return {-102, QStringLiteral("child status %1").arg(run.status), QString()};
    const QList<QByteArray> lines = run.output.split('\n');
    // value() gives an empty array for a line that is absent, so short output turns into code 0
    // and empty texts instead of an access past the end.
    return {lines.value(0).toInt(), QString::fromUtf8(lines.value(1)), QString::fromUtf8(lines.value(2))};
}
#endif

} // namespace

class ExtractErrorsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString archive(const QList<QByteArray> &names, const QByteArray &data = "bytes")
    {
        Ba2Builder b;
        for (const QByteArray &n : names)
            b.addFile(n, data);
        return writeFixture(m_dir, "a.ba2", b.build());
    }

    // The path ends in a slash because callers append entry names to it directly. Removing the
    // folder first keeps the obstacle of one row out of the next.
    QString freshOut()
    {
        const QString out = m_dir.filePath("out");
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        return out + "/";
    }

private slots:
    void somethingInTheWay_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("obstacle"); // below out/: "dir" makes a folder, else a file
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("detail");
        // Folder a is no problem here; only the last part is blocked, so the detail names the
        // entry itself, without the word "folder".
        QTest::addRow("a folder where the file goes")
            << QByteArray("a/b.txt") << "a/b.txt"
            << "dir" << QStringLiteral("a/b.txt: %1").arg(qt_error_string(EISDIR));
        QTest::addRow("a file where a folder goes")
            << QByteArray("a/b/c.txt") << "a"
            << "file" << QStringLiteral("folder a: %1").arg(qt_error_string(EEXIST));
        // Folder a can exist, and a/b is the first part that cannot be a folder. The detail names
        // that part, neither the whole entry nor its top folder.
        QTest::addRow("a file where a deeper folder goes")
            << QByteArray("a/b/c.txt") << "a/b"
            << "file" << QStringLiteral("folder a/b: %1").arg(qt_error_string(EEXIST));
    }
    void somethingInTheWay()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, obstacle);
        QFETCH(QString, kind);
        QFETCH(QString, detail);
        const QString path = archive({entry});
        const QString out = freshOut();
        if (kind == QLatin1String("dir"))
            QVERIFY(QDir().mkpath(out + obstacle));
        else
            QVERIFY(writeWholeFile(out + obstacle, "in the way"));
        const Outcome o = runExtraction(path, out);
        // The code and text are the same for each row, so the detail alone tells a blocked file
        // from a blocked folder.
        QCOMPARE(o.code, int(ExtractCode::OpenError));
        QCOMPARE(o.text, QStringLiteral("File Open Error."));
#ifdef Q_OS_UNIX
        QCOMPARE(o.detail, detail);
#else
        // The system's own words differ; the subject is the same.
        QVERIFY2(o.detail.startsWith(detail.section(QLatin1String(": "), 0, 0) + ": "), qPrintable(o.detail));
#endif
    }

    void noRightToWrite_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("detail");
        // f.txt lies directly in the output folder, so creating the file fails. sub/f.txt needs
        // its folder first, so there the folder is what gets reported.
        QTest::addRow("a file") << QByteArray("f.txt") << QStringLiteral("f.txt: %1").arg(qt_error_string(EACCES));
        QTest::addRow("a folder") << QByteArray("sub/f.txt")
                                  << QStringLiteral("folder sub: %1").arg(qt_error_string(EACCES));
    }
    void noRightToWrite()
    {
#ifndef Q_OS_UNIX
        QSKIP("needs POSIX permissions");
#else
        QFETCH(QByteArray, entry);
        QFETCH(QString, detail);
        const QString path = archive({entry});
        const QString out = freshOut();
        // The temporary directory is passed as the root, where the climb through the parents ends;
        // folders above it keep their permissions.
        const Outcome o = extractWithoutWriteRights(m_dir.path(), path, out);
        QCOMPARE(o.code, int(ExtractCode::OpenError));
        QCOMPARE(o.text, QStringLiteral("File Open Error."));
        QCOMPARE(o.detail, detail);
#endif
    }

    // A disk that fills up while an entry is written: the system's reason
    // is the detail, with one job and with several; the file that was
    // under the entry's name is still there, whole, and nothing of the
    // entry is left under any name.
    void fullDisk_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::addRow("one job") << 1;
        QTest::addRow("all jobs") << 0;
    }
    void fullDisk()
    {
        QFETCH(int, jobs);
        QByteArray big(600000, '\0');
        for (int i = 0; i < big.size(); ++i)
            big[i] = char((i * 7) ^ (i >> 9));
        Ba2Builder b;
        b.addFile("ok.txt", QByteArray(20000, 'f'));
        b.addFile("full.bin", big, Codec::Zlib);
        const QString path = writeFixture(m_dir, "full.ba2", b.build());
        const QString disk = m_dir.filePath("disk");
        QVERIFY(QDir().mkpath(disk));
        const QByteArray old(96000, 'o');
        // The disk has 256 << 10 = 262144 bytes. The old file and ok.txt take 96000 + 20000 =
        // 116000 and fit; the 600000 bytes of the new full.bin do not, whatever else is stored.
        const ChildRun run = runOnSmallDisk(disk, 256 << 10, [&] {
            const QString out = disk + "/out/";
            if (!writeWholeFile(out + "full.bin", old))
                return QByteArray("cannot write the old file");
            const Outcome o = runExtraction(path, out, jobs);
            QByteArray report;
            QDataStream stream(&report, QIODevice::WriteOnly);
            // The order and types written here must match those read back below. The old file is
            // compared in the child, so that a single bool is sent instead of its 96000 bytes.
            stream << o.code << o.text << o.detail << entriesIn(out) << readWholeFile(out + "ok.txt")
                   << (readWholeFile(out + "full.bin") == old);
            return report;
        });
        // This check has to come before the one for status 0, which would turn a system that
        // offers no small disk into a failure.
        if (run.status == kNoSmallDisk)
            QSKIP(run.output.constData());
        QVERIFY2(run.status == 0, run.output.constData());
        Outcome o;
        QStringList left;
        QByteArray ok;
        bool oldWhole = false;
        QDataStream stream(run.output);
        stream >> o.code >> o.text >> o.detail >> left >> ok >> oldWhole;
        QCOMPARE(o.code, int(ExtractCode::WriteError));
        QCOMPARE(o.text, QStringLiteral("File Write Error."));
        QCOMPARE(o.detail, QStringLiteral("full.bin: %1").arg(qt_error_string(ENOSPC)));
        QCOMPARE(left, (QStringList{"full.bin", "ok.txt"}));
        QCOMPARE(ok, QByteArray(20000, 'f'));
        QVERIFY(oldWhole);
    }

    void missingOutputFolder()
    {
        const QString path = archive({"x.txt"});
        const QString missing = m_dir.filePath("missing/");
        // The path is passed with its trailing slash, and the expected detail repeats it
        // unchanged, slash included.
        Outcome o = runExtraction(path, missing);
        QCOMPARE(o.code, int(ExtractCode::NoOutputFolder));
        QCOMPARE(o.text, QStringLiteral("Output Folder Not Found."));
        QCOMPARE(o.detail, missing + ": does not exist");
        QVERIFY(writeWholeFile(m_dir.filePath("plain"), "a file"));
        o = runExtraction(path, m_dir.filePath("plain"));
        QCOMPARE(o.code, int(ExtractCode::NoOutputFolder));
        QCOMPARE(o.detail, m_dir.filePath("plain") + ": not a folder");
    }
};

QTEST_GUILESS_MAIN(ExtractErrorsTest)
#include "test_extract_errors.moc"

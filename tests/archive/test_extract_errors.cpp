// Extraction failures name what failed and why: the entry (or the folder)
// and the system's reason, below the code's own text.
#include "read/ba2archive.h"
#include "ba2builder.h"
#include "format/extractresult.h"
#include "files.h"
#include "unprivileged.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

struct Outcome {
    int code = 0;
    QString text;
    QString detail;
};

Outcome runExtraction(const QString &archivePath, const QString &out)
{
    Ba2Archive a;
    if (!a.readArchive(archivePath, ProgressHooks()))
        return {-100, a.readError, QString()};
    Outcome o;
    o.code = a.extractAll(out, ProgressHooks());
    o.text = a.extractMessage;
    o.detail = a.extractDetail;
    return o;
}

#ifdef Q_OS_UNIX
// Extracts with no right to write into out. The superuser ignores
// permissions, so then the extraction runs in a child process that has
// become the user "nobody" first.
Outcome extractWithoutWriteRights(const QString &root, const QString &archivePath, const QString &out)
{
    if (geteuid() != 0) {
        QFile::setPermissions(out, QFile::ReadOwner | QFile::ExeOwner);
        Outcome o = runExtraction(archivePath, out);
        QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return o;
    }
    // "nobody" must reach the archive and the folder, not write to them.
    for (QString p = out; p.size() >= root.size(); p = QFileInfo(p).path())
        ::chmod(QFile::encodeName(p).constData(), 0755);
    const ChildRun run = runUnprivileged([&] {
        const Outcome o = runExtraction(archivePath, out);
        return QByteArray::number(o.code) + '\n' + o.text.toUtf8() + '\n' + o.detail.toUtf8();
    });
    if (run.status != 0)
        return {-102, QStringLiteral("child status %1").arg(run.status), QString()};
    const QList<QByteArray> lines = run.output.split('\n');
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
        QTest::addRow("a folder where the file goes")
            << QByteArray("a/b.txt") << "a/b.txt"
            << "dir" << QStringLiteral("a/b.txt: %1").arg(qt_error_string(EISDIR));
        QTest::addRow("a file where a folder goes")
            << QByteArray("a/b/c.txt") << "a"
            << "file" << QStringLiteral("folder a: %1").arg(qt_error_string(EEXIST));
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
        QCOMPARE(o.code, int(extract::kOpenError));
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
        const Outcome o = extractWithoutWriteRights(m_dir.path(), path, out);
        QCOMPARE(o.code, int(extract::kOpenError));
        QCOMPARE(o.text, QStringLiteral("File Open Error."));
        QCOMPARE(o.detail, detail);
#endif
    }

    // A device that is always full (the character device 1,7) stands for
    // a full disk.
    void fullDisk()
    {
#ifndef Q_OS_UNIX
        QSKIP("needs POSIX device nodes");
#else
        const QString path = archive({"ok.txt", "full.bin"}, QByteArray(100000, 'f'));
        const QString out = freshOut();
        if (::mknod(QFile::encodeName(out + "full.bin").constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
            QSKIP(qPrintable(QStringLiteral("cannot make a device node here: ") + qt_error_string(errno)));
        const Outcome o = runExtraction(path, out);
        QCOMPARE(o.code, int(extract::kWriteError));
        QCOMPARE(o.text, QStringLiteral("File Write Error."));
        QCOMPARE(o.detail, QStringLiteral("full.bin: %1").arg(qt_error_string(ENOSPC)));
        QCOMPARE(readWholeFile(out + "ok.txt"), QByteArray(100000, 'f'));
#endif
    }

    void missingOutputFolder()
    {
        const QString path = archive({"x.txt"});
        const QString missing = m_dir.filePath("missing/");
        Outcome o = runExtraction(path, missing);
        QCOMPARE(o.code, int(extract::kNoOutputFolder));
        QCOMPARE(o.text, QStringLiteral("Output Folder Not Found."));
        QCOMPARE(o.detail, missing + ": does not exist");
        QVERIFY(writeWholeFile(m_dir.filePath("plain"), "a file"));
        o = runExtraction(path, m_dir.filePath("plain"));
        QCOMPARE(o.code, int(extract::kNoOutputFolder));
        QCOMPARE(o.detail, m_dir.filePath("plain") + ": not a folder");
    }
};

QTEST_GUILESS_MAIN(ExtractErrorsTest)
#include "test_extract_errors.moc"

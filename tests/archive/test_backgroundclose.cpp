// An archive whose file lost its last name while it was open (packed again
// or deleted meanwhile) is closed on another thread, where the system frees
// its blocks; any other file is closed there and then. Either way nothing
// of it stays open.
#include "system/backgroundclose.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Whether this process still has a descriptor open on path ("path
// (deleted)" once its name is gone).
bool openHere(const QString &path)
{
    const QFileInfoList fds = QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files);
    for (const QFileInfo &fd : fds) {
        const QString target = fd.symLinkTarget();
        if (target == path || target == path + QStringLiteral(" (deleted)"))
            return true;
    }
    return false;
}

} // namespace

class TestBackgroundClose : public QObject {
    Q_OBJECT
private slots:
    void closes_data();
    void closes();
};

void TestBackgroundClose::closes_data()
{
    QTest::addColumn<bool>("removed");
    QTest::addRow("file with its name") << false;
    QTest::addRow("file whose name was removed") << true;
}

void TestBackgroundClose::closes()
{
#if !defined(Q_OS_LINUX)
    QSKIP("open descriptors are looked up in /proc");
#else
    QFETCH(bool, removed);
    QTemporaryDir dir;
    const QString path = dir.filePath("a.ba2");
    {
        QFile w(path);
        QVERIFY(w.open(QIODevice::WriteOnly));
        QVERIFY(w.write(QByteArray(1 << 20, 'x')) == (1 << 20));
    }
    QFile f(QFileInfo(path).absoluteFilePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (removed)
        QVERIFY(QFile::remove(path));
    QVERIFY(openHere(canonical));
    closeInBackground(f);
    QVERIFY(!f.isOpen());
    if (!removed)
        QVERIFY(!openHere(canonical)); // closed here, at once
    QTRY_VERIFY_WITH_TIMEOUT(!openHere(canonical), 20000);
#endif
}

QTEST_GUILESS_MAIN(TestBackgroundClose)
#include "test_backgroundclose.moc"

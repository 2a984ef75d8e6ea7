// The archive-name index beside a long loose-file list: the duplicate test
// through it gives the same list as the test over every record.
#include "files.h"
#include "loosefiles.h"
#include "records.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestLooseFilesIndex : public QObject {
    Q_OBJECT
private slots:
    void sameListWithAndWithoutIndex()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString a = dir.path() + "/a/Mod";
        const QString b = dir.path() + "/b/Mod";
        for (const char *f : {"x.txt", "Sub/y.TXT", "Sub/z.txt"})
            QVERIFY(writeWholeFile(a + "/" + f, "x"));
        for (const char *f : {"X.txt", "sub/y.txt", "new.txt"})
            QVERIFY(writeWholeFile(b + "/" + f, "x"));
        // Each load names its files from its own root, as the window does.
        const QStringList loads{a, a, b, a + "/x.txt", b + "/new.txt"};

        std::vector<PathRecord> plain, indexed;
        ArchiveNameIndex index;
        for (const QString &path : loads) {
            LooseFileRoot r1, r2;
            QCOMPARE(scanLooseFolder(plain, path, false, r1, crcTable(), {}),
                     scanLooseFolder(indexed, path, false, r2, crcTable(), {}, nullptr, &index));
        }
        QCOMPARE(archiveNames(indexed), archiveNames(plain));
        QCOMPARE(archiveNames(indexed),
                 QList<QByteArray>({"mod/sub/y.txt", "mod/sub/z.txt", "mod/x.txt", "mod/new.txt", "x.txt", "new.txt"}));
        QCOMPARE(index, archiveNameIndex(indexed));
        QCOMPARE(index.size(), int(indexed.size()));
    }
};

QTEST_MAIN(TestLooseFilesIndex)
#include "test_loosefiles_index.moc"

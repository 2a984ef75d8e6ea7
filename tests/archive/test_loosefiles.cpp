// Naming and scanning loose files: archive names below the scanned folder,
// duplicates, hidden entries, single files, Cancel and refused paths.
#include "files.h"
#include "loosefiles.h"
#include "records.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestLooseFiles : public QObject {
    Q_OBJECT
private slots:
    void archiveNames_data();
    void archiveNames();
    void scanNamesFromFolder();
    void rescanAddsNothing();
    void sameNamedFolders();
    void hiddenOrEmptyFolder();
    void singleFileBareName();
    void rootSetOnlyOnce();
    void cancelStopsScan();
    void refusedPathsReported();
};

void TestLooseFiles::archiveNames_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("prefix");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("below the root") << QByteArray("c:/mods/mymod/a.dds") << 8 << QByteArray("mymod/a.dds");
    QTest::newRow("no root: bare name") << QByteArray("c:/mods/mymod/a.dds") << 0 << QByteArray("a.dds");
    QTest::newRow("drive root") << QByteArray("c:/textures/a.dds") << 3 << QByteArray("textures/a.dds");
}

void TestLooseFiles::archiveNames()
{
    QFETCH(QByteArray, path);
    QFETCH(int, prefix);
    QFETCH(QByteArray, name);
    QCOMPARE(looseArchiveName(path, uint8_t(prefix)), name);
}

void TestLooseFiles::scanNamesFromFolder()
{
    QTemporaryDir dir;
    QVERIFY(writeWholeFile(dir.path() + "/MyMod/Textures/Rock.DDS", "rock"));
    QVERIFY(writeWholeFile(dir.path() + "/MyMod/readme.txt", "x"));
    QVERIFY(writeWholeFile(dir.path() + "/MyMod/sub/a.dds", "x"));
    std::vector<PathRecord> list;
    LooseFileRoot root;
    QCOMPARE(scanLooseFolder(list, dir.path() + "/MyMod", false, root, crcTable(), {}), 1);
    QCOMPARE(root.rootName, QString("mymod"));
    QCOMPARE(int(root.rootPrefixLen), (dir.path() + "/").toLocal8Bit().size());
    sortPathRecords(list);
    QCOMPARE(::archiveNames(list),
             QList<QByteArray>({"mymod/readme.txt", "mymod/sub/a.dds", "mymod/textures/rock.dds"}));
    // The record keeps the lower-cased path and remembers the real one.
    const PathRecord &rock = list[2];
    QCOMPARE(rock.path, (dir.path() + "/MyMod/Textures/Rock.DDS").toLower().toLocal8Bit());
    QCOMPARE(rock.sourcePath, dir.path() + "/MyMod/Textures/Rock.DDS");
    QCOMPARE(rock.extension, uint32_t('d' | 'd' << 8 | 's' << 16));
    QFile f(rock.sourcePath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("rock"));
}

void TestLooseFiles::rescanAddsNothing()
{
    QTemporaryDir dir;
    QVERIFY(writeWholeFile(dir.path() + "/mod/a.dds", "x"));
    QVERIFY(writeWholeFile(dir.path() + "/mod/sub/a.dds", "x"));
    std::vector<PathRecord> list;
    LooseFileRoot root;
    QCOMPARE(scanLooseFolder(list, dir.path() + "/mod", false, root, crcTable(), {}), 1);
    QCOMPARE(int(list.size()), 2);
    QCOMPARE(scanLooseFolder(list, dir.path() + "/mod", false, root, crcTable(), {}), 1);
    QCOMPARE(int(list.size()), 2);
    QVERIFY(containsArchiveName(list, "mod/sub/a.dds"));
    QVERIFY(!containsArchiveName(list, "mod/sub/a.dd"));
    QVERIFY(!containsArchiveName({}, "mod/a.dds"));
}

void TestLooseFiles::sameNamedFolders()
{
    QTemporaryDir dir;
    QVERIFY(writeWholeFile(dir.path() + "/one/mod/a.txt", "first"));
    QVERIFY(writeWholeFile(dir.path() + "/two/mod/a.txt", "second"));
    QVERIFY(writeWholeFile(dir.path() + "/two/mod/b.txt", "second"));
    std::vector<PathRecord> list;
    for (const QString &folder : {dir.path() + "/one/mod", dir.path() + "/two/mod"}) {
        LooseFileRoot root; // each folder named from its own name
        QCOMPARE(scanLooseFolder(list, folder, false, root, crcTable(), {}), 1);
    }
    QCOMPARE(::archiveNames(list), QList<QByteArray>({"mod/a.txt", "mod/b.txt"}));
    QVERIFY(list[0].path.startsWith((dir.path() + "/one/").toLower().toLocal8Bit()));
}

void TestLooseFiles::hiddenOrEmptyFolder()
{
    QTemporaryDir dir;
    QVERIFY(writeWholeFile(dir.path() + "/mod/.hidden", "x"));
    QDir().mkpath(dir.path() + "/empty");
    std::vector<PathRecord> list;
    LooseFileRoot root;
    QCOMPARE(scanLooseFolder(list, dir.path() + "/mod", false, root, crcTable(), {}), 1);
    QCOMPARE(scanLooseFolder(list, dir.path() + "/empty", false, root, crcTable(), {}), 1);
    QVERIFY(list.empty());
    QVERIFY(root.rootName.isEmpty());
}

void TestLooseFiles::singleFileBareName()
{
    QTemporaryDir dir;
    QVERIFY(writeWholeFile(dir.path() + "/Some Folder/Single.TXT", "x"));
    std::vector<PathRecord> list;
    LooseFileRoot root;
    QCOMPARE(scanLooseFolder(list, dir.path() + "/Some Folder/Single.TXT", false, root, crcTable(), {}), 1);
    QCOMPARE(::archiveNames(list), QList<QByteArray>({"single.txt"}));
    QCOMPARE(list[0].dirHash, 0u);
}

void TestLooseFiles::rootSetOnlyOnce()
{
    // Within one load the first folder fixes the root; a later folder of the
    // same parent is named from that root too.
    QTemporaryDir dir;
    QVERIFY(writeWholeFile(dir.path() + "/a/x.txt", "x"));
    QVERIFY(writeWholeFile(dir.path() + "/b/y.txt", "x"));
    std::vector<PathRecord> list;
    LooseFileRoot root;
    QCOMPARE(scanLooseFolder(list, dir.path() + "/a", false, root, crcTable(), {}), 1);
    QCOMPARE(scanLooseFolder(list, dir.path() + "/b", false, root, crcTable(), {}), 1);
    QCOMPARE(root.rootName, QString("a"));
    QCOMPARE(::archiveNames(list), QList<QByteArray>({"a/x.txt", "b/y.txt"}));
}

void TestLooseFiles::cancelStopsScan()
{
    QTemporaryDir dir;
    for (int i = 0; i < 5; ++i)
        QVERIFY(writeWholeFile(dir.path() + QStringLiteral("/mod/f%1.txt").arg(i), "x"));
    std::vector<PathRecord> list;
    LooseFileRoot root;
    int calls = 0;
    // The hook runs when the scan starts and before every entry ("." and ".."
    // come first); answer Cancel before the third file.
    auto hook = [&calls] { return ++calls < 6; };
    QCOMPARE(scanLooseFolder(list, dir.path() + "/mod", false, root, crcTable(), hook), 0);
    QCOMPARE(::archiveNames(list), QList<QByteArray>({"mod/f0.txt", "mod/f1.txt"}));
}

void TestLooseFiles::refusedPathsReported()
{
    QTemporaryDir dir;
    const QString longName = QString(250, 'n') + ".txt";
    QVERIFY(writeWholeFile(dir.path() + "/mod/ok.txt", "x"));
    QVERIFY(writeWholeFile(dir.path() + "/mod/" + longName, "x"));
    QVERIFY(writeWholeFile(dir.path() + "/mod/zz.txt", "x"));
    std::vector<PathRecord> list;
    LooseFileRoot root;
    QStringList refused;
    // The refused file is not the last entry, so the scan itself succeeds.
    QCOMPARE(scanLooseFolder(list, dir.path() + "/mod", false, root, crcTable(), {}, &refused), 1);
    QCOMPARE(refused, QStringList({dir.path() + "/mod/" + longName}));
    QCOMPARE(::archiveNames(list), QList<QByteArray>({"mod/ok.txt", "mod/zz.txt"}));

    // A path beyond the 16-bit length is refused before any record is built.
    refused.clear();
    const QString huge = dir.path() + "/" + QString(70000, 'h');
    QCOMPARE(addLooseFile(list, huge, root, crcTable(), &refused), loosecode::kNotAdded);
    QCOMPARE(refused, QStringList({huge}));
    QCOMPARE(int(list.size()), 2);
}

QTEST_GUILESS_MAIN(TestLooseFiles)
#include "test_loosefiles.moc"

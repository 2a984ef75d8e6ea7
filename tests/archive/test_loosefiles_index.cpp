// The loose-file list's name index agrees with its records through every
// change the list allows: appends, a refused second record of a name, the
// sort that moves every record, and clearing.
#include "write/loosefiles.h"
#include "records.h"

#include <QtTest>

namespace {

PathRecord record(const QByteArray &path)
{
    // The archive name begins after "c:/mods/".
    auto rec = buildPathRecord(path.constData(), uint16_t(path.size()), 8, crcTable());
    return rec ? *rec : PathRecord();
}

// Every record is found by its own name, at its own place.
void verifyIndex(const LooseFileList &list)
{
    for (size_t i = 0; i < list.size(); ++i) {
        const PathRecord *found = list.find(list[i].archiveName());
        QVERIFY2(found == &list[i], list[i].archiveName().constData());
    }
}

} // namespace

class TestLooseFilesIndex : public QObject {
    Q_OBJECT
private slots:
    void indexFollowsTheRecords()
    {
        LooseFileList list;
        const QList<QByteArray> added{"mod/sub/z.txt", "mod/b.txt", "mod/a_b.txt", "mod/sub/a.txt", "mod/ab.txt"};
        for (const QByteArray &name : added)
            QVERIFY(list.append(record("c:/mods/" + name)));
        verifyIndex(list);

        // A second record of a name is refused; the first one stays.
        QVERIFY(!list.append(record("c:/else/mod/b.txt")));
        QCOMPARE(list.size(), size_t(added.size()));
        QCOMPARE(list.find("mod/b.txt")->path, QByteArray("c:/mods/mod/b.txt"));

        list.sort();
        QCOMPARE(archiveNames(list.records()),
                 QList<QByteArray>({"mod/ab.txt", "mod/a_b.txt", "mod/b.txt", "mod/sub/a.txt", "mod/sub/z.txt"}));
        verifyIndex(list);
        QVERIFY(!list.find("mod/sub"));

        // A file and a folder of one name are never both in the list, before
        // the sort and after it.
        QVERIFY(!list.append(record("c:/mods/mod/sub")));
        QVERIFY(!list.append(record("c:/mods/mod/b.txt/c.txt")));
        QVERIFY(list.append(record("c:/mods/mod/su")));
        bool asFolder = false;
        QVERIFY(list.folderClash("mod/sub", &asFolder)->archiveName().startsWith("mod/sub/"));
        QVERIFY(asFolder);
        QCOMPARE(list.folderClash("mod/ab.txt/x/y.txt", &asFolder)->archiveName(), QByteArray("mod/ab.txt"));
        QVERIFY(!asFolder);
        list.sort();
        verifyIndex(list);
        QVERIFY(list.folderClash("mod/sub"));
        QCOMPARE(list.folderClash("mod/su/x.txt")->archiveName(), QByteArray("mod/su"));

        list.clear();
        QVERIFY(list.empty());
        QVERIFY(!list.contains("mod/b.txt"));
        QVERIFY(!list.folderClash("mod/sub"));
        QVERIFY(list.append(record("c:/mods/mod/b.txt")));
        verifyIndex(list);
    }
};

QTEST_GUILESS_MAIN(TestLooseFilesIndex)
#include "test_loosefiles_index.moc"

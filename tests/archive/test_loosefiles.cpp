// Naming and scanning loose files: archive names below the scanned folder,
// duplicates, hidden entries, single files, Cancel, and every file or folder
// that cannot be added, reported with its reason wherever it sorts.
#include "files.h"
#include "write/loosefiles.h"
#include "records.h"
#include "unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// "path | reason", with "folder " before the path of a folder.
QStringList refusals(const RefusedPaths &refused)
{
    // The order of the refusals is kept, so a test that does not sort them also checks the order
    // in which they were reported.
    QStringList out;
    for (const RefusedPath &r : refused)
        out << (r.folder ? "folder " : "") + r.path + " | " + r.reason;
    return out;
}

// Scans folder from its own root; the sorted archive names, then the
// refusals (sorted, so that a table can list them in any order).
struct ScanResult {
    // Starts as the failing value, so that a result nobody filled in cannot pass for a successful
    // scan.
    LooseCode code = LooseCode::NotAdded;
    QList<QByteArray> names;
    QStringList refused;
};

// Each call starts with an empty list and an unset root, so no earlier scan can cause a duplicate
// or shift the names. Hidden entries are left out, as the default options are used.
ScanResult scan(const QString &folder)
{
    LooseFileList list;
    LooseFileRoot root;
    RefusedPaths refused;
    ScanResult r;
    r.code = scanLooseFolder(list, folder, false, root, crcTable(), {}, &refused);
    // After the sort a folder's own files come before those of its sub-folders: mod/other.txt
    // precedes mod/foo/bar.txt. The expected lists of the tests are written in that order.
    list.sort();
    r.names = archiveNames(list.records());
    r.refused = refusals(refused);
    r.refused.sort();
    return r;
}

#ifdef Q_OS_UNIX
// Files and folders made by raw bytes, which need not decode, and which Qt's
// folder listing (and so QTemporaryDir's clean-up) does not see; removed
// again by the same bytes.
class RawEntries {
public:
    // Removes the entries by the bytes they were made with. The object must be declared after the
    // QTemporaryDir that holds them, so that it is destroyed first and the folder is empty of them
    // when its own clean-up runs.
    ~RawEntries()
    {
        // Goes backwards because rmdir fails on a folder that still holds something: a file made
        // inside a folder was recorded later and so is unlinked first.
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it)
            it->second ? ::rmdir(it->first.constData()) : ::unlink(it->first.constData());
    }
    // Makes one entry and records it for the destructor. Parents must be made before what they
    // hold, and an entry that could not be made is not recorded, so it is not removed either.
    bool make(const QByteArray &path, bool isFolder)
    {
        if (isFolder ? ::mkdir(path.constData(), 0755) != 0 : !makeFile(path))
            return false;
        m_made.emplace_back(path, isFolder);
        return true;
    }

private:
    static bool makeFile(const QByteArray &path)
    {
        // O_EXCL makes an existing file an error, so that the destructor does not delete a file
        // that was there before.
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_EXCL, 0644);
        return fd >= 0 && ::close(fd) == 0;
    }
    // The path as raw bytes, and true for a folder, in the order in which the entries were made.
    std::vector<std::pair<QByteArray, bool>> m_made;
};
#endif

} // namespace

// The tests that touch the disk build their own temporary tree and pass three objects through the
// scan: a list that gathers records over several calls, a root that names are cut from, and the
// refusals with their reasons. Files that are refused do not make a folder scan fail, so most
// tests check names and refusals as well as the code. The member archiveNames() hides the helper
// of that name, hence the calls to ::archiveNames.
class TestLooseFiles : public QObject {
    Q_OBJECT
private slots:
    void archiveNames_data();
    void archiveNames();
    void scanNamesFromFolder();
    void rescanAddsNothing();
    void sameArchiveName_data();
    void sameArchiveName();
    void fileAndFolderOfOneName_data();
    void fileAndFolderOfOneName();
    void fileAndFolderInOneFolder();
    void hiddenOrEmptyFolder();
    void hiddenEntriesWhenAsked_data();
    void hiddenEntriesWhenAsked();
    void namedBelowRoot_data();
    void namedBelowRoot();
    void rootFolderRefusals();
    void singleFileBareName();
    void rootSetOnlyOnce();
    void rootCutFromLowerCase();
    void folderSpellings_data();
    void folderSpellings();
    void cancelStopsScan();
    void refusedWhereverItSorts_data();
    void refusedWhereverItSorts();
    void deepFoldersShortNames_data();
    void deepFoldersShortNames();
    void refusedSingleFiles_data();
    void refusedSingleFiles();
    void backslashNamesRefused_data();
    void backslashNamesRefused();
    void windowsNames_data();
    void windowsNames();
    void windowsFolderNamesRefusedOnce();
    void linkLoopsNotFollowed_data();
    void linkLoopsNotFollowed();
    void unlistedEntriesReported();
    void unreadableFolderReported();
};

void TestLooseFiles::archiveNames_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("prefix");
    QTest::addColumn<QByteArray>("name");
    // The prefix is the number of bytes cut from the front: "c:/mods/" has 8, which leaves
    // mymod/a.dds. Zero does not mean "cut nothing" but "keep what follows the last slash".
    QTest::newRow("below the root") << QByteArray("c:/mods/mymod/a.dds") << 8 << QByteArray("mymod/a.dds");
    QTest::newRow("no root: bare name") << QByteArray("c:/mods/mymod/a.dds") << 0 << QByteArray("a.dds");
    QTest::newRow("drive root") << QByteArray("c:/textures/a.dds") << 3 << QByteArray("textures/a.dds");
}

void TestLooseFiles::archiveNames()
{
    QFETCH(QByteArray, path);
    QFETCH(int, prefix);
    QFETCH(QByteArray, name);
    // The prefix is passed as one byte, so a row with a value over 255 would wrap and test another
    // number than it shows.
    QCOMPARE(looseArchiveName(path, uint8_t(prefix)), name);
}

void TestLooseFiles::scanNamesFromFolder()
{
    QTemporaryDir dir;
    QVERIFY(writeWholeFile(dir.path() + "/MyMod/Textures/Rock.DDS", "rock"));
    QVERIFY(writeWholeFile(dir.path() + "/MyMod/readme.txt", "x"));
    QVERIFY(writeWholeFile(dir.path() + "/MyMod/sub/a.dds", "x"));
    LooseFileList list;
    LooseFileRoot root;
    // The root starts out unset and is filled in by this scan; the next two checks read back what
    // it chose.
    QCOMPARE(scanLooseFolder(list, dir.path() + "/MyMod", false, root, crcTable(), {}), LooseCode::Added);
    QCOMPARE(root.rootName, QString("mymod"));
    // The prefix ends after the slash before MyMod, so the scanned folder's own name stays at the
    // front of each archive name.
    QCOMPARE(int(root.rootPrefixLen), (dir.path() + "/").toLocal8Bit().size());
    list.sort();
    QCOMPARE(::archiveNames(list.records()),
             QList<QByteArray>({"mymod/readme.txt", "mymod/sub/a.dds", "mymod/textures/rock.dds"}));
    // The record keeps the lower-cased path and remembers the real one.
    const PathRecord &rock = list[2];
    QCOMPARE(rock.path, (dir.path() + "/MyMod/Textures/Rock.DDS").toLower().toLocal8Bit());
    QCOMPARE(rock.sourcePath, dir.path() + "/MyMod/Textures/Rock.DDS");
    // The extension is packed with its first letter in the lowest byte, from the lower-cased name:
    // "dds" gives 0x736464, although the file is called Rock.DDS.
    QCOMPARE(rock.extension, uint32_t('d' | 'd' << 8 | 's' << 16));
    // Opening the file proves that the real spelling is used: on a file system that tells case
    // apart, the lower-cased path would lead nowhere.
    QFile f(rock.sourceFile());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("rock"));
}

void TestLooseFiles::rescanAddsNothing()
{
    QTemporaryDir dir;
    QVERIFY(writeWholeFile(dir.path() + "/mod/a.dds", "x"));
    QVERIFY(writeWholeFile(dir.path() + "/mod/sub/a.dds", "x"));
    LooseFileList list;
    LooseFileRoot root;
    RefusedPaths refused;
    QCOMPARE(scanLooseFolder(list, dir.path() + "/mod", false, root, crcTable(), {}, &refused), LooseCode::Added);
    QCOMPARE(int(list.size()), 2);
    // The second scan shares list, root and refusals with the first. It succeeds although it adds
    // nothing, because a file that is listed already is no error.
    QCOMPARE(scanLooseFolder(list, dir.path() + "/mod", false, root, crcTable(), {}, &refused), LooseCode::Added);
    QCOMPARE(int(list.size()), 2);
    QVERIFY(refused.empty()); // the same files again: nothing to report
    QVERIFY(list.contains("mod/sub/a.dds"));
    // A name that is only the beginning of a listed one must not be found.
    QVERIFY(!list.contains("mod/sub/a.dd"));
    QVERIFY(!LooseFileList().contains("mod/a.dds"));
}

void TestLooseFiles::sameArchiveName_data()
{
    // Folders scanned one after the other, each from its own root. A file
    // reached twice under one archive name, through a symbolic link or a
    // hard link alike, is one file archived once; another file of that name
    // is refused.
    QTest::addColumn<QStringList>("links"); // "<s|h> <link> = <target>": symbolic or hard, made for the row
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::addColumn<QStringList>("refused"); // "<file> = <file kept>", relative to the test folder
    const QList<QByteArray> oneMod{"mod/a.txt", "mod/sub/b.txt"};
    QTest::newRow("the same folder twice")
        << QStringList{} << QStringList{"one/Mod", "one/Mod"} << oneMod << QStringList{};
    QTest::newRow("the same folder through a symbolic link")
        << QStringList{"s link/Mod = one/Mod"} << QStringList{"one/Mod", "link/Mod"} << oneMod << QStringList{};
    // Neither path is a link to the other here, so following symbolic links cannot show that they
    // are one file; the test demands that the files themselves are recognised.
    QTest::newRow("the same files through hard links")
        << QStringList{"h link/Mod/a.txt = one/Mod/a.txt", "h link/Mod/sub/b.txt = one/Mod/sub/b.txt"}
        << QStringList{"one/Mod", "link/Mod"} << oneMod << QStringList{};
    // Both entries lower-case to mod/a.txt. The target has no slash, so the link holds the bare
    // name a.txt and is resolved in its own folder.
    QTest::newRow("a symbolic link beside its file, named in other letters")
        << QStringList{"s one/Mod/A.TXT = a.txt"} << QStringList{"one/Mod"} << oneMod << QStringList{};
    QTest::newRow("a hard link beside its file, named in other letters")
        << QStringList{"h one/Mod/A.TXT = one/Mod/a.txt"} << QStringList{"one/Mod"} << oneMod << QStringList{};
    // A.txt and sub/b.txt of the second folder clash with different files of the first and are
    // refused one by one, while c.txt has no rival and is added.
    QTest::newRow("another folder of the same name")
        << QStringList{} << QStringList{"one/Mod", "two/Mod"}
        << QList<QByteArray>{"mod/a.txt", "mod/c.txt", "mod/sub/b.txt"}
        << QStringList{"two/Mod/A.txt = one/Mod/a.txt", "two/Mod/sub/b.txt = one/Mod/sub/b.txt"};
}

void TestLooseFiles::sameArchiveName()
{
    QFETCH(QStringList, links);
    QFETCH(QStringList, folders);
    QFETCH(QList<QByteArray>, names);
    QFETCH(QStringList, refused);
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    QVERIFY(writeWholeFile(d + "one/Mod/a.txt", "first"));
    QVERIFY(writeWholeFile(d + "one/Mod/sub/b.txt", "first"));
    QVERIFY(writeWholeFile(d + "two/Mod/A.txt", "second"));
    QVERIFY(writeWholeFile(d + "two/Mod/sub/b.txt", "second"));
    QVERIFY(writeWholeFile(d + "two/Mod/c.txt", "second"));
    for (const QString &link : links) {
        // The first two characters are the kind of link and a space; what follows is split into
        // the link to make and its target.
        const QStringList parts = link.mid(2).split(" = ");
        const QString made = d + parts[0];
        // The folder of the link may not exist yet, as with link/Mod, and neither kind of link
        // creates it.
        QVERIFY(QDir().mkpath(QFileInfo(made).absolutePath()));
        if (link.startsWith('s')) {
            SKIP_WITHOUT_SYMBOLIC_LINKS();
            // A target with a slash is taken from the test folder and made absolute; a bare name
            // is stored as it is, relative to the link.
            if (!QFile::link(parts[1].contains('/') ? d + parts[1] : parts[1], made))
                QSKIP("symbolic links cannot be made here");
        } else {
#ifdef Q_OS_UNIX
            if (::link(QFile::encodeName(d + parts[1]).constData(), QFile::encodeName(made).constData()) != 0)
                QSKIP("hard links cannot be made here");
#else
            QSKIP("hard links are made with a POSIX call");
#endif
        }
    }

    LooseFileList list;
    RefusedPaths got;
    for (const QString &folder : folders) {
        // A fresh root for each folder makes one/Mod and two/Mod both begin at "mod/", which is
        // what brings their names into conflict.
        LooseFileRoot root;
        QCOMPARE(scanLooseFolder(list, d + folder, false, root, crcTable(), {}, &got), LooseCode::Added);
    }
    list.sort();
    QCOMPARE(::archiveNames(list.records()), names);
    // The files kept are the first folder's.
    for (const PathRecord &rec : list)
        QVERIFY2(!rec.sourceFile().contains("/two/Mod/") || rec.archiveName() == "mod/c.txt",
                 qPrintable(rec.sourceFile()));
    QStringList expected;
    for (const QString &r : refused) {
        const QStringList parts = r.split(" = ");
        // The refusal names both files in their real spelling and in full, so a reader can tell
        // which of the two was kept.
        expected << d + parts[0] + " | the same archive name as " + d + parts[1];
    }
    // Not sorted on either side: the files must be refused in the order the scan meets them.
    QCOMPARE(refusals(got), expected);
}

void TestLooseFiles::fileAndFolderOfOneName_data()
{
    // Files below the test folder; the folders "one/mod" and "two/mod" are
    // scanned in this order, each from its own root. An archive cannot hold
    // a file and a folder of one name: the later one is refused with the
    // path of the file that stands in its way.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::addColumn<QStringList>("refused"); // "<file> <kind> <file kept>", "f" folder of, "d" file as a folder
    QTest::newRow("a folder where a file is")
        << QStringList{"one/mod/Foo", "two/mod/foo/bar.txt"} << QList<QByteArray>{"mod/foo"}
        << QStringList{"two/mod/foo/bar.txt d one/mod/Foo"};
    QTest::newRow("a file where a folder is")
        << QStringList{"one/mod/foo/bar.txt", "two/mod/FOO"} << QList<QByteArray>{"mod/foo/bar.txt"}
        << QStringList{"two/mod/FOO f one/mod/foo/bar.txt"};
    QTest::newRow("a file where a folder is, deeper")
        << QStringList{"one/mod/a/b/c.txt", "two/mod/a/b"} << QList<QByteArray>{"mod/a/b/c.txt"}
        << QStringList{"two/mod/a/b f one/mod/a/b/c.txt"};
    // The blocking file is found two levels above the refused ones, and each file below it is
    // reported by itself, not the folder once.
    QTest::newRow("a file named like a folder two levels up")
        << QStringList{"one/mod/a", "two/mod/a/b/c.txt", "two/mod/a/b/d.txt"} << QList<QByteArray>{"mod/a"}
        << QStringList{"two/mod/a/b/c.txt d one/mod/a", "two/mod/a/b/d.txt d one/mod/a"};
    // A clash needs a whole part of the path to match. foobar, foo.txt and fo share letters with
    // the file foo, yet all of them are added.
    QTest::newRow("names that only begin alike")
        << QStringList{"one/mod/foo", "two/mod/foobar/x.txt", "two/mod/foo.txt", "two/mod/fo/y.txt"}
        << QList<QByteArray>{"mod/foo", "mod/foo.txt", "mod/fo/y.txt", "mod/foobar/x.txt"} << QStringList{};
}

void TestLooseFiles::fileAndFolderOfOneName()
{
    QFETCH(QStringList, files);
    QFETCH(QList<QByteArray>, names);
    QFETCH(QStringList, refused);
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    for (const QString &f : files)
        QVERIFY(writeWholeFile(d + f, f.toUtf8()));
    LooseFileList list;
    RefusedPaths got;
    // The order matters: what one/mod brings in is kept, and what two/mod adds against it is
    // refused.
    for (const QString &folder : QStringList{"one/mod", "two/mod"}) {
        LooseFileRoot root;
        QCOMPARE(scanLooseFolder(list, d + folder, false, root, crcTable(), {}, &got), LooseCode::Added);
    }
    list.sort();
    QCOMPARE(::archiveNames(list.records()), names);
    QStringList expected;
    for (const QString &r : refused) {
        // The three parts are the refused file, the kind of clash and the file kept, so no path in
        // the table may contain a space.
        const QStringList parts = r.split(' ');
        expected << d + parts[0] + " | " +
                        (parts[1] == "f" ? "the archive name of the folder that holds "
                                         : "a folder in its archive name is the file ") +
                        d + parts[2];
    }
    QCOMPARE(refusals(got), expected);
    // The folder index follows the sort: the clash is still found.
    for (const QString &r : refused) {
        // Rebuilds the archive name from the table: "two/mod/FOO f ..." loses what follows the
        // space, then its first folder, and becomes mod/foo in lower case. The clash must still be
        // found after list.sort() has moved the records.
        const QByteArray name = r.section(' ', 0, 0).section('/', 1).toLower().toUtf8();
        QVERIFY2(list.folderClash(name), name.constData());
    }
}

void TestLooseFiles::fileAndFolderInOneFolder()
{
#if defined(Q_OS_WIN)
    QSKIP("Windows' folders ignore letter case: FOO is foo");
#endif
    // "FOO" beside "foo/bar.txt" in one folder of a file system that tells
    // case apart: whichever the listing gives first is kept.
    QTemporaryDir dir;
    const QString mod = dir.path() + "/mod";
    QVERIFY(writeWholeFile(mod + "/FOO", "file"));
    QVERIFY(writeWholeFile(mod + "/foo/bar.txt", "in the folder"));
    QVERIFY(writeWholeFile(mod + "/other.txt", "x"));
    if (!QFileInfo(mod + "/FOO").isFile())
        QSKIP("this file system ignores case");
    const ScanResult r = scan(mod);
    QCOMPARE(r.code, LooseCode::Added);
    // Exactly one of the two is refused, whichever the listing gave first; the branches below tell
    // the cases apart by the name that was kept.
    QCOMPARE(r.refused.size(), 1);
    if (r.names.contains("mod/foo")) {
        QCOMPARE(r.names, QList<QByteArray>({"mod/foo", "mod/other.txt"}));
        QCOMPARE(r.refused[0], mod + "/foo/bar.txt | a folder in its archive name is the file " + mod + "/FOO");
    } else {
        // Here the folder came first. other.txt leads the list because it lies directly in mod,
        // while bar.txt is one level deeper.
        QCOMPARE(r.names, QList<QByteArray>({"mod/other.txt", "mod/foo/bar.txt"}));
        QCOMPARE(r.refused[0], mod + "/FOO | the archive name of the folder that holds " + mod + "/foo/bar.txt");
    }
}

void TestLooseFiles::hiddenOrEmptyFolder()
{
    QTemporaryDir dir;
    QVERIFY(writeWholeFile(dir.path() + "/mod/.hidden", "x"));
    QDir().mkpath(dir.path() + "/empty");
    LooseFileList list;
    LooseFileRoot root;
    RefusedPaths refused;
    // A folder with nothing to add still gives Added; a caller that needs files must look at the
    // list.
    QCOMPARE(scanLooseFolder(list, dir.path() + "/mod", false, root, crcTable(), {}, &refused), LooseCode::Added);
    QCOMPARE(scanLooseFolder(list, dir.path() + "/empty", false, root, crcTable(), {}, &refused), LooseCode::Added);
    QVERIFY(list.empty());
    QVERIFY(refused.empty());
    // Neither scan yielded a file, so the root is still unset and a later folder of the same load
    // can set it.
    QVERIFY(root.rootName.isEmpty());
}

void TestLooseFiles::hiddenEntriesWhenAsked_data()
{
    QTest::addColumn<bool>("includeHidden");
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::addColumn<QStringList>("refused");
    QTest::newRow("left out") << false << QList<QByteArray>{"mod/a.txt"} << QStringList{};
    // With hidden entries asked for, both a hidden folder and a hidden folder inside it are
    // entered, and hidden files lie in the list among the others by the usual order.
    QTest::newRow("archived like any other")
        << true
        << QList<QByteArray>{"mod/.hidden.dds", "mod/a.txt", "mod/.only/b.txt", "mod/.only/.deeper/c.txt", "mod/sub/.x"}
        << QStringList{"mod/.pipe | a pipe, socket or device, not a file"};
}

void TestLooseFiles::hiddenEntriesWhenAsked()
{
    QFETCH(bool, includeHidden);
    QFETCH(QList<QByteArray>, names);
    QFETCH(QStringList, refused);
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    for (const char *f : {"mod/.hidden.dds", "mod/a.txt", "mod/.only/b.txt", "mod/.only/.deeper/c.txt", "mod/sub/.x"})
        QVERIFY(writeWholeFile(d + f, "x"));
#ifdef Q_OS_UNIX
    // A hidden entry that is no file is reported once hidden entries count.
    QVERIFY(::mkfifo(QFile::encodeName(d + "mod/.pipe").constData(), 0644) == 0);
#else
    // Without the POSIX call no pipe is made, so nothing is left to be refused.
    refused.clear();
#endif
    LooseFileList list;
    LooseFileRoot root;
    RefusedPaths got;
    LooseScanOptions options;
    // This is the one setting that differs between the two rows. In the row without it the pipe is
    // there as well, and must be passed over silently.
    options.includeHidden = includeHidden;
    QCOMPARE(scanLooseFolder(list, d + "mod", false, root, crcTable(), {}, &got, nullptr, options), LooseCode::Added);
    list.sort();
    QCOMPARE(::archiveNames(list.records()), names);
    QStringList expected;
    for (const QString &r : refused)
        expected << d + r;
    QCOMPARE(refusals(got), expected);
}

void TestLooseFiles::namedBelowRoot_data()
{
    // Paths given below the root folder "MyMod" of the test folder; "<dir>"
    // stands for the test folder. Refusals are "path | reason" with the path
    // as given.
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::addColumn<QStringList>("refused");
    // The names start below MyMod, not with it, unlike those of a scanned folder. MyMod/.hidden is
    // part of the fixture but not listed, since hidden entries are left out by default.
    const QList<QByteArray> all{"readme.txt", "meshes/a.nif", "meshes/sub/c.nif", "scripts/b.pex"};
    QTest::newRow("all of it") << QStringList{"."} << all << QStringList{};
    QTest::newRow("all of it, in full") << QStringList{"<dir>/MyMod/"} << all << QStringList{};
    QTest::newRow("two folders") << QStringList{"Meshes", "scripts"}
                                 << QList<QByteArray>{"meshes/a.nif", "meshes/sub/c.nif", "scripts/b.pex"}
                                 << QStringList{};
    QTest::newRow("a file keeps its folders")
        << QStringList{"Meshes/Sub/C.nif"} << QList<QByteArray>{"meshes/sub/c.nif"} << QStringList{};
    QTest::newRow("a file directly in the root")
        << QStringList{"readme.txt"} << QList<QByteArray>{"readme.txt"} << QStringList{};
    QTest::newRow("spelt in full") << QStringList{"<dir>/MyMod/Meshes/Sub"} << QList<QByteArray>{"meshes/sub/c.nif"}
                                   << QStringList{};
    // The path is judged by where it leads: ".." is accepted as long as the result lies inside the
    // root.
    QTest::newRow("through a parent inside the root")
        << QStringList{"Meshes/../scripts"} << QList<QByteArray>{"scripts/b.pex"} << QStringList{};
    // A.nif is reached twice, through its folder and by its own path. It is archived once, and the
    // second path counts as added with nothing to report.
    QTest::newRow("a folder and a file in it")
        << QStringList{"Meshes", "Meshes/A.nif"} << QList<QByteArray>{"meshes/a.nif", "meshes/sub/c.nif"}
        << QStringList{};
    // A refused path does not spoil the ones after it: scripts is still added.
    QTest::newRow("outside, relative") << QStringList{"../Other/x.txt", "scripts"} << QList<QByteArray>{"scripts/b.pex"}
                                       << QStringList{"../Other/x.txt | outside the root folder <dir>/MyMod"};
    QTest::newRow("the root's parent") << QStringList{".."} << QList<QByteArray>{}
                                       << QStringList{"folder .. | outside the root folder <dir>/MyMod"};
    QTest::newRow("outside, in full") << QStringList{"<dir>/Other"} << QList<QByteArray>{}
                                      << QStringList{"folder <dir>/Other | outside the root folder <dir>/MyMod"};
    // MyModX begins with the letters of MyMod, so comparing the start of the path without the
    // slash after it would wrongly let these files in.
    QTest::newRow("a folder whose name begins like the root's")
        << QStringList{"<dir>/MyModX/y.txt", "../MyModX"} << QList<QByteArray>{}
        << QStringList{"<dir>/MyModX/y.txt | outside the root folder <dir>/MyMod",
                       "folder ../MyModX | outside the root folder <dir>/MyMod"};
    QTest::newRow("missing") << QStringList{"nothing"} << QList<QByteArray>{}
                             << QStringList{"nothing | no such file or folder"};
}

void TestLooseFiles::namedBelowRoot()
{
    QFETCH(QStringList, paths);
    QFETCH(QList<QByteArray>, names);
    QFETCH(QStringList, refused);
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    for (const char *f : {"MyMod/Meshes/A.nif", "MyMod/Meshes/Sub/C.nif", "MyMod/scripts/b.pex", "MyMod/readme.txt",
                          "MyMod/.hidden", "Other/x.txt", "MyModX/y.txt"})
        QVERIFY(writeWholeFile(d + f, f));
    LooseFileList list;
    RefusedPaths got;
    // Each path is a copy, because the marker in it is replaced by the folder of this run. All
    // paths go into the same list and the same refusals.
    for (QString path : paths) {
        path.replace("<dir>", dir.path());
        // The count before the call, so that the next check can tell whether this very path was
        // refused: NotAdded must come with a new refusal, and Added without one.
        const int expected = refusals(got).size();
        const LooseCode r = addLooseBelowRoot(list, d + "MyMod", path, crcTable(), {}, &got);
        QCOMPARE(r, refusals(got).size() > expected ? LooseCode::NotAdded : LooseCode::Added);
    }
    list.sort();
    QCOMPARE(::archiveNames(list.records()), names);
    for (const PathRecord &rec : list) {
        // Read from where the file is (each fixture holds its own path),
        // hashed by its name below the root.
        QCOMPARE(readWholeFile(rec.sourceFile()), rec.sourceFile().mid(d.size()).toUtf8());
        const QByteArray name = rec.archiveName();
        // The position of the last slash is also the length of the folder part: 10 for
        // meshes/sub/c.nif, so the ten bytes "meshes/sub" are hashed, without the slash. A name
        // with no slash has no folder, and its hash is 0.
        const int slash = name.lastIndexOf('/');
        const uint32_t dirHash =
            slash < 0 ? 0u
                      : crcTable().hash(reinterpret_cast<const uint8_t *>(name.constData()), uint32_t(slash), true);
        QCOMPARE(rec.dirHash, dirHash);
    }
    // The table cannot know the temporary folder, so the marker is replaced in the expected texts
    // too. The relative paths stay as they were given.
    refused.replaceInStrings("<dir>", dir.path());
    QCOMPARE(refusals(got), refused);
}

void TestLooseFiles::rootFolderRefusals()
{
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    QVERIFY(writeWholeFile(d + "file.txt", "x"));
    LooseFileList list;
    RefusedPaths got;
    // The refusal carries the path that was asked for, here ".", while the unusable root appears
    // in the reason.
    QCOMPARE(addLooseBelowRoot(list, d + "file.txt", ".", crcTable(), {}, &got), LooseCode::NotAdded);
    QCOMPARE(refusals(got), QStringList({". | its root folder is not a folder: " + d + "file.txt"}));
    QVERIFY(list.empty());

    // A relative root is taken from the current folder; hidden entries
    // come in when asked for.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    QVERIFY(writeWholeFile(d + "Mod/.hidden/a.txt", "x"));
    LooseScanOptions options;
    options.includeHidden = true;
    // The result is kept and compared after the old folder is restored, since a failing QCOMPARE
    // returns at once and would leave later tests in a temporary folder.
    const LooseCode r = addLooseBelowRoot(list, "Mod", ".", crcTable(), {}, &got, nullptr, options);
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(r, LooseCode::Added);
    QCOMPARE(::archiveNames(list.records()), QList<QByteArray>({".hidden/a.txt"}));
    // The recorded path is absolute although the root was given as "Mod", so the file can still be
    // read after the current folder has changed.
    QCOMPARE(list[0].sourceFile(), d + "Mod/.hidden/a.txt");
}

void TestLooseFiles::singleFileBareName()
{
    QTemporaryDir dir;
    QVERIFY(writeWholeFile(dir.path() + "/Some Folder/Single.TXT", "x"));
    LooseFileList list;
    LooseFileRoot root;
    // Given a file instead of a folder, the scan leaves the root unset, so the name is cut down to
    // its last part, in lower case, and the folder hash is 0.
    QCOMPARE(scanLooseFolder(list, dir.path() + "/Some Folder/Single.TXT", false, root, crcTable(), {}), LooseCode::Added);
    QCOMPARE(::archiveNames(list.records()), QList<QByteArray>({"single.txt"}));
    QCOMPARE(list[0].dirHash, 0u);
}

void TestLooseFiles::rootSetOnlyOnce()
{
    // Within one load the first folder fixes the root; a later folder of the
    // same parent is named from that root too.
    QTemporaryDir dir;
    QVERIFY(writeWholeFile(dir.path() + "/a/x.txt", "x"));
    QVERIFY(writeWholeFile(dir.path() + "/b/y.txt", "x"));
    LooseFileList list;
    LooseFileRoot root;
    QCOMPARE(scanLooseFolder(list, dir.path() + "/a", false, root, crcTable(), {}), LooseCode::Added);
    // The same root object is passed again. Its prefix ends before "a/", in the parent that both
    // folders share, so the second file is named b/y.txt.
    QCOMPARE(scanLooseFolder(list, dir.path() + "/b", false, root, crcTable(), {}), LooseCode::Added);
    QCOMPARE(root.rootName, QString("a"));
    // Compared without a sort, in the order of the two scans.
    QCOMPARE(::archiveNames(list.records()), QList<QByteArray>({"a/x.txt", "b/y.txt"}));
}

void TestLooseFiles::rootCutFromLowerCase()
{
    // The Kelvin sign takes three bytes in UTF-8 and lower-cases to a 'k' of
    // one: a parent folder and a scanned folder with it in their names.
    QTemporaryDir dir;
    const QString kelvin(QChar(0x212A));
    const QString parent = dir.path() + "/" + kelvin + "elvin";
    QVERIFY(writeWholeFile(parent + "/" + kelvin + "Mod/a.txt", "x"));
    QVERIFY(writeWholeFile(parent + "/" + kelvin + "Mod/Sub/b.txt", "x"));
    if (!QFileInfo::exists(parent + "/" + kelvin + "Mod/a.txt"))
        QSKIP("the file system cannot hold the name");
    // The prefix must be counted on the lower-cased bytes. In UTF-8 the parent's name shrinks from
    // 8 bytes to 6 there, so a prefix counted on the original path would cut two bytes too many
    // and leave "od/a.txt" of "kmod/a.txt".
    const ScanResult r = scan(parent + "/" + kelvin + "Mod");
    QCOMPARE(r.code, LooseCode::Added);
    QCOMPARE(r.names, QList<QByteArray>({"kmod/a.txt", "kmod/sub/b.txt"}));
    QVERIFY(r.refused.isEmpty());
}

void TestLooseFiles::folderSpellings_data()
{
    QTest::addColumn<QString>("spelling"); // appended to the test folder's path
    QTest::newRow("plain") << "/MyMod";
    QTest::newRow("trailing slash") << "/MyMod/";
    QTest::newRow("two trailing slashes") << "/MyMod//";
    QTest::newRow("trailing dot") << "/MyMod/.";
    // Needs a real folder Sub, which the test makes, so that the path exists on disk.
    QTest::newRow("through its parent") << "/MyMod/Sub/..";
    QTest::newRow("a doubled slash inside") << "//MyMod";
}

void TestLooseFiles::folderSpellings()
{
    QFETCH(QString, spelling);
    QTemporaryDir dir;
    QVERIFY(writeWholeFile(dir.path() + "/MyMod/a.txt", "x"));
    QVERIFY(writeWholeFile(dir.path() + "/MyMod/Sub/b.txt", "x"));
    LooseFileList list;
    LooseFileRoot root;
    QCOMPARE(scanLooseFolder(list, dir.path() + spelling, false, root, crcTable(), {}), LooseCode::Added);
    // The name must come from the cleaned path: the last part of the spelling may be empty, a dot
    // or "..".
    QCOMPARE(root.rootName, QString("mymod"));
    list.sort();
    QCOMPARE(::archiveNames(list.records()), QList<QByteArray>({"mymod/a.txt", "mymod/sub/b.txt"}));
    // A second spelling of the folder reaches the same files: nothing new.
    RefusedPaths refused;
    // A fresh root, so that this scan works out its own prefix. Only if both spellings give the
    // same names and files does the list stay at two.
    LooseFileRoot again;
    QCOMPARE(scanLooseFolder(list, dir.path() + "/MyMod", false, again, crcTable(), {}, &refused), LooseCode::Added);
    QCOMPARE(list.size(), size_t(2));
    QVERIFY(refused.empty());
}

void TestLooseFiles::cancelStopsScan()
{
    QTemporaryDir dir;
    for (int i = 0; i < 5; ++i)
        QVERIFY(writeWholeFile(dir.path() + QStringLiteral("/mod/f%1.txt").arg(i), "x"));
    LooseFileList list;
    LooseFileRoot root;
    // Counts the calls of the hook; answering false is what cancels.
    int calls = 0;
    // The hook runs when the scan starts and before every entry ("." and ".."
    // come first); answer Cancel before the third file.
    auto hook = [&calls] { return ++calls < 6; };
    QCOMPARE(scanLooseFolder(list, dir.path() + "/mod", false, root, crcTable(), hook), LooseCode::Cancelled);
    // Calls 1 to 3 are the start, "." and "..", calls 4 and 5 let f0 and f1 through, and call 6
    // answers false before f2. What was added before Cancel stays in the list.
    QCOMPARE(::archiveNames(list.records()), QList<QByteArray>({"mod/f0.txt", "mod/f1.txt"}));
}

void TestLooseFiles::refusedWhereverItSorts_data()
{
    // Files of a folder "mod"; "LONG" stands for a name that makes the
    // archive name longer than 255 bytes. Every other file is listed, the long one is
    // reported, and the scan succeeds, wherever the long name sorts.
    QTest::addColumn<QStringList>("files");
    QTest::newRow("first in the folder") << QStringList{"aLONG.txt", "m.txt", "z.txt"};
    QTest::newRow("last in the folder") << QStringList{"a.txt", "m.txt", "zLONG.txt"};
    QTest::newRow("last in a sub-folder, files after it")
        << QStringList{"a.txt", "s/b.txt", "s/zLONG.txt", "t/c.txt", "z.txt"};
    QTest::newRow("the only file") << QStringList{"LONG.txt"};
}

void TestLooseFiles::refusedWhereverItSorts()
{
    QFETCH(QStringList, files);
    QTemporaryDir dir;
    const QString mod = dir.path() + "/mod/";
    // 250 letters suit both limits: "mod/" + 250 + ".txt" makes 258 bytes, over the archive's 255,
    // while the file name with one more letter in front is exactly 255, which common file systems
    // still accept.
    const QString longPart(250, QLatin1Char('n'));
    QList<QByteArray> names;
    QStringList refused;
    for (QString f : files) {
        const bool isLong = f.contains("LONG");
        f.replace("LONG", longPart);
        QVERIFY(writeWholeFile(mod + f, "x"));
        if (isLong)
            refused << mod + f + " | an archive name over 255 bytes";
        else
            names << "mod/" + f.toUtf8();
    }
    const ScanResult r = scan(dir.path() + "/mod");
    QCOMPARE(r.code, LooseCode::Added);
    QCOMPARE(r.names.size(), names.size());
    // The table lists files in its own order, not in that of the sort, so they are compared as
    // sets. The sizes are compared first, because a set would hide a name listed twice.
    QCOMPARE(QSet<QByteArray>(r.names.begin(), r.names.end()), QSet<QByteArray>(names.begin(), names.end()));
    QCOMPARE(r.refused, refused);
}

void TestLooseFiles::deepFoldersShortNames_data()
{
    // Below folders whose path is far over 255 bytes, as a mod manager's
    // may be: the limit is on the archive name alone, of nameBytes here.
    QTest::addColumn<bool>("belowRoot"); // -C .../mod, or the folder mod scanned
    QTest::addColumn<int>("nameBytes");
    QTest::addColumn<bool>("added");
    QTest::newRow("scanned, a short name") << false << 14 << true;
    QTest::newRow("scanned, a name of 255 bytes") << false << 255 << true;
    QTest::newRow("scanned, a name of 256 bytes") << false << 256 << false;
    QTest::newRow("below the root, a short name") << true << 14 << true;
    QTest::newRow("below the root, a name of 255 bytes") << true << 255 << true;
    QTest::newRow("below the root, a name of 256 bytes") << true << 256 << false;
}

void TestLooseFiles::deepFoldersShortNames()
{
    QFETCH(bool, belowRoot);
    QFETCH(int, nameBytes);
    QFETCH(bool, added);
    QTemporaryDir dir;
    // The three parts add 280 letters to the path, but each stays well below the 255 bytes that a
    // single name may have on common file systems.
    const QString deep = dir.path() + "/" + QString(120, 'a') + "/" + QString(120, 'b') + "/" + QString(40, 'c');
    // The archive name: mod/x/NNN.txt for the folder scanned, x/NNN.txt below the root.
    const QString fixed = belowRoot ? "x/" : "mod/x/";
    // Fills the name up to exactly nameBytes: for 255 bytes in a scanned folder, 6 for "mod/x/",
    // 245 letters and 4 for ".txt". Below the root the fixed part is 2 bytes, so the letters are
    // 249.
    const QString file = QString(nameBytes - fixed.size() - 4, 'n') + ".txt";
    const QString path = deep + "/mod/x/" + file;
    QVERIFY(writeWholeFile(path, "x"));
    // Guards the test itself: with a shorter path, a limit wrongly applied to the full path could
    // go unnoticed.
    QVERIFY(path.toUtf8().size() > 300);
    LooseFileList list;
    LooseFileRoot root;
    RefusedPaths refused;
    const LooseCode r = belowRoot ? addLooseBelowRoot(list, deep + "/mod", ".", crcTable(), {}, &refused)
                            : scanLooseFolder(list, deep + "/mod", false, root, crcTable(), {}, &refused);
    // Added is expected even where the single file is refused, because the folder itself could be
    // scanned.
    QCOMPARE(r, LooseCode::Added);
    if (added) {
        QCOMPARE(::archiveNames(list.records()), QList<QByteArray>({(fixed + file).toUtf8()}));
        QCOMPARE(list[0].sourceFile(), path);
        QCOMPARE(refusals(refused), QStringList());
    } else {
        QVERIFY(list.empty());
        QCOMPARE(refusals(refused), QStringList({path + " | an archive name over 255 bytes"}));
    }
}

void TestLooseFiles::refusedSingleFiles_data()
{
    QTest::addColumn<QString>("path"); // "<dir>" stands for the test folder
    QTest::addColumn<QString>("reason");
    QTest::newRow("no path") << ""
                             << "no path";
    QTest::newRow("no folder in the path") << "bare.txt"
                                           << "no folder in its path";
    // The name is bare, as no root is set, so the limit applies to the 256 letters alone. The file
    // is not made: the refusal must come from the path, without the file being there.
    QTest::newRow("a file name over 255 bytes") << "<dir>/" + QString(256, 'l') << "an archive name over 255 bytes";
    // The name breaks both length limits, and the reason expected is the one for the full path, so
    // that limit has to be tested first.
    QTest::newRow("over the 16-bit length") << "<dir>/" + QString(70000, 'h') << "a full path over 65535 bytes";
    QTest::newRow("a backslash in the name") << "<dir>/a\\b.txt"
                                             << "a backslash, which archives read as a folder separator";
#ifdef Q_OS_UNIX
    QTest::newRow("a pipe") << "<dir>/pipe"
                            << "a pipe, socket or device, not a file";
#endif
}

void TestLooseFiles::refusedSingleFiles()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
#if defined(Q_OS_WIN)
    if (path.contains(QLatin1Char('\\')))
        QSKIP("a backslash separates folders on Windows: no file name holds one");
#endif
    QTemporaryDir dir;
    path.replace("<dir>", dir.path());
#ifdef Q_OS_UNIX
    if (path.endsWith("/pipe"))
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
#endif
    LooseFileList list;
    LooseFileRoot root;
    RefusedPaths refused;
    // Unlike a folder scan, a single file that is refused gives NotAdded, since nothing else could
    // have been added.
    QCOMPARE(addLooseFile(list, QFileInfo(path), root, crcTable(), &refused), LooseCode::NotAdded);
    QVERIFY(list.empty());
    QCOMPARE(refusals(refused), QStringList({path + " | " + reason}));
    // Given to the scan, the single file gives the same result.
    refused.clear();
    // The refusals were cleared, so exactly one new entry is expected: the scan must not report
    // the file a second time on its own account.
    QCOMPARE(scanLooseFolder(list, path, false, root, crcTable(), {}, &refused), LooseCode::NotAdded);
    QCOMPARE(refusals(refused), QStringList({path + " | " + reason}));
}

void TestLooseFiles::backslashNamesRefused_data()
{
    // Files below the test folder; the scanned folder is the first part of
    // the first file's path. A backslash in a name would come back as a
    // folder separator when the archive is read.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::addColumn<QStringList>("refused"); // "folder " marks a folder
    // In the archive both files would read as mod/a/b.txt. The one with the backslash is refused,
    // whichever of them is met first.
    QTest::newRow("a file beside the file it would become")
        << QStringList{"mod/a\\b.txt", "mod/a/b.txt"} << QList<QByteArray>{"mod/a/b.txt"}
        << QStringList{"mod/a\\b.txt"};
    // The folder is refused as a whole and not entered, so its two files bring one line and not
    // two.
    QTest::newRow("a sub-folder, reported once") << QStringList{"mod/x\\y/one.txt", "mod/x\\y/two.txt", "mod/z.txt"}
                                                 << QList<QByteArray>{"mod/z.txt"} << QStringList{"folder mod/x\\y"};
    QTest::newRow("the scanned folder") << QStringList{"m\\od/a.txt"} << QList<QByteArray>{}
                                        << QStringList{"folder m\\od"};
}

void TestLooseFiles::backslashNamesRefused()
{
#if defined(Q_OS_WIN)
    QSKIP("a backslash separates folders on Windows: no file name holds one");
#endif
    QFETCH(QStringList, files);
    QFETCH(QList<QByteArray>, names);
    QFETCH(QStringList, refused);
    QTemporaryDir dir;
    for (const QString &f : files)
        QVERIFY(writeWholeFile(dir.path() + "/" + f, "x"));
    if (!QFileInfo::exists(dir.path() + "/" + files[0]))
        QSKIP("the file system does not take a backslash in a name");
    // The part of the path before the first slash is the folder to scan, "mod" or, in the last
    // row, "m\od" itself.
    const ScanResult r = scan(dir.path() + "/" + files[0].section('/', 0, 0));
    QCOMPARE(r.code, LooseCode::Added);
    QCOMPARE(r.names, names);
    QStringList expected;
    for (QString f : refused) {
        const bool folder = f.startsWith("folder ");
        // Takes off the marker, 7 characters with its space, so that the test folder can be put
        // between the marker and the path.
        f.remove(0, folder ? 7 : 0);
        expected << (folder ? "folder " : "") + dir.path() + "/" + f +
                        " | a backslash, which archives read as a folder separator";
    }
    QCOMPARE(r.refused, expected);
}

void TestLooseFiles::windowsNames_data()
{
    // A file below "mod", and whether a Windows game could hold its name.
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("held");
    QTest::newRow("a colon") << "a:b.txt" << false;
    QTest::newRow("a star") << "star*.txt" << false;
    QTest::newRow("a question mark") << "?" << false;
    QTest::newRow("less than") << "a<b" << false;
    QTest::newRow("greater than") << "a>b" << false;
    QTest::newRow("a bar") << "a|b" << false;
    QTest::newRow("a double quote") << "say \"hi\".txt" << false;
    QTest::newRow("a tab") << "a\tb.txt" << false;
    QTest::newRow("a control character") << QString("a") + QChar(0x1f) + ".txt" << false;
    QTest::newRow("a trailing space") << "name " << false;
    QTest::newRow("a trailing dot") << "name." << false;
    QTest::newRow("only dots") << "..." << false;
    QTest::newRow("a device with an extension") << "con.txt" << false;
    QTest::newRow("a device in upper case") << "CON.TXT" << false;
    QTest::newRow("nul") << "nul" << false;
    QTest::newRow("com1 with an extension") << "Com1.dds" << false;
    QTest::newRow("lpt9") << "lpt9" << false;
    QTest::newRow("aux with two extensions") << "aux.tar.gz" << false;
    QTest::newRow("prn") << "PRN" << false;
    // The device name is what stands before the first dot, less the spaces at its end, so "nul
    // .txt" counts as nul.
    QTest::newRow("a device, a space before the dot") << "nul .txt" << false;
    // The superscript one counts as a digit here, so this is com1 in another spelling.
    QTest::newRow("com with a superscript digit") << QString("com") + QChar(0xb9) + ".txt" << false;
    // The rules hold for each folder in the archive name as well as for the file itself, as this
    // row and the next two show.
    QTest::newRow("a device as a folder") << "sub/CON/a.txt" << false;
    QTest::newRow("a trailing dot in a folder") << "sub./a.txt" << false;
    QTest::newRow("a trailing space in a folder") << "sub /a.txt" << false;
    QTest::newRow("a plain name") << "a.txt" << true;
    QTest::newRow("a device name inside a longer one") << "console.txt" << true;
    // Just one digit from 1 to 9 makes a device of com or lpt; two digits, or a zero as in the
    // next row, leave a plain name.
    QTest::newRow("com10") << "com10.dds" << true;
    QTest::newRow("lpt0") << "lpt0" << true;
    QTest::newRow("a device name as an extension") << "x.con" << true;
    // A space or dot is refused at the end of a part of the path, not before an extension.
    QTest::newRow("a space inside") << "a b .txt" << true;
    QTest::newRow("a leading space and dot") << " .hidden" << true;
    QTest::newRow("letters beyond ASCII") << QString::fromUtf8("d\xc3\xa9j\xc3\xa0 vu.txt") << true;
}

void TestLooseFiles::windowsNames()
{
    QFETCH(QString, file);
    QFETCH(bool, held);
#if defined(Q_OS_WIN)
    if (!held)
        QSKIP("Windows makes no file of a name it cannot hold");
#endif
    QTemporaryDir dir;
    const QString path = dir.path() + "/mod/" + file;
    QVERIFY(writeWholeFile(path, "x"));
    LooseFileList list;
    LooseFileRoot root;
    // The root is set by hand because addLooseFile is called without a scan. With a prefix of 0
    // the name would be cut to its last part, and the rows with a bad folder would test nothing
    // but "a.txt". The length is counted on the lower-cased path, like the names.
    root.rootPrefixLen = uint8_t((dir.path() + "/").toLower().toLocal8Bit().size());
    root.rootName = "mod";
    RefusedPaths refused;
    QCOMPARE(addLooseFile(list, QFileInfo(path), root, crcTable(), &refused),
             held ? LooseCode::Added : LooseCode::NotAdded);
    // Added singly, the file is what gets reported, even when the fault lies in one of its
    // folders.
    QCOMPARE(refusals(refused), held ? QStringList() : QStringList{path + " | a name Windows cannot hold"});
    QCOMPARE(list.size(), size_t(held ? 1 : 0));
}

void TestLooseFiles::windowsFolderNamesRefusedOnce()
{
#if defined(Q_OS_WIN)
    QSKIP("Windows makes no folder of a name it cannot hold");
#endif
    // A scan reports such a folder once, and a scanned folder of such a name
    // once, for all the files they hold.
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    // aux and "ok." are refused for different reasons inside mod, keep.txt shows that the scan
    // goes on, and lpt1 is itself the folder scanned.
    for (const char *f : {"mod/aux/a.txt", "mod/aux/b.txt", "mod/ok./c.txt", "mod/keep.txt", "lpt1/d.txt"})
        QVERIFY(writeWholeFile(d + f, "x"));
    ScanResult r = scan(d + "mod");
    QCOMPARE(r.code, LooseCode::Added);
    QCOMPARE(r.names, QList<QByteArray>({"mod/keep.txt"}));
    QCOMPARE(r.refused, QStringList({"folder " + d + "mod/aux | a name Windows cannot hold",
                                     "folder " + d + "mod/ok. | a name Windows cannot hold"}));
    // Here the bad name is that of the scanned folder, which would lead every archive name, so
    // nothing at all can be added.
    r = scan(d + "lpt1");
    QCOMPARE(r.names, QList<QByteArray>());
    QCOMPARE(r.refused, QStringList({"folder " + d + "lpt1 | a name Windows cannot hold"}));
}

void TestLooseFiles::linkLoopsNotFollowed_data()
{
    // Links are "link=target", the target relative to the link's folder.
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::addColumn<QStringList>("refused");
    QTest::newRow("link to the parent") << QStringList{"sub/up=.."} << QList<QByteArray>{"mod/a.txt", "mod/sub/b.txt"}
                                        << QStringList{"sub/up"};
    QTest::newRow("link to itself") << QStringList{"self=."} << QList<QByteArray>{"mod/a.txt", "mod/sub/b.txt"}
                                    << QStringList{"self"};
    QTest::newRow("link to the top from two levels down")
        << QStringList{"sub/deeper/top=../.."} << QList<QByteArray>{"mod/a.txt", "mod/sub/b.txt"}
        << QStringList{"sub/deeper/top"};
    // A link is refused for leading back to a folder it lies in, not for leaving the scanned
    // folder. The file gets its name from the link: mod/out/c.txt.
    QTest::newRow("link to a folder outside is followed")
        << QStringList{"out=../outside"} << QList<QByteArray>{"mod/a.txt", "mod/out/c.txt", "mod/sub/b.txt"}
        << QStringList{};
    // Through out, the scan reaches outside, then sub by toSub, and there toOut would enter
    // outside again, so it stops. Starting from sub it stops at toSub in the same way. Each file
    // is listed twice, as its two archive names differ.
    QTest::newRow("links between two sub-folders")
        << QStringList{"sub/toOut=../out", "out=../outside", "../outside/toSub=../mod/sub"}
        << QList<QByteArray>{"mod/a.txt", "mod/out/c.txt", "mod/out/tosub/b.txt", "mod/sub/b.txt",
                             "mod/sub/toout/c.txt"}
        << QStringList{"out/toSub/toOut", "sub/toOut/toSub"};
}

void TestLooseFiles::linkLoopsNotFollowed()
{
    SKIP_WITHOUT_SYMBOLIC_LINKS();
    QFETCH(QStringList, links);
    QFETCH(QList<QByteArray>, names);
    QFETCH(QStringList, refused);
    QTemporaryDir dir;
    const QString mod = dir.path() + "/mod";
    QVERIFY(writeWholeFile(mod + "/a.txt", "x"));
    QVERIFY(writeWholeFile(mod + "/sub/b.txt", "x"));
    QVERIFY(writeWholeFile(dir.path() + "/outside/c.txt", "x"));
    // The folder is there for the row with a link two levels down. In the other rows it is empty
    // and adds nothing.
    QVERIFY(QDir().mkpath(mod + "/sub/deeper"));
    for (const QString &link : links) {
        const QStringList parts = link.split('=');
        // The target is stored as written and resolved from the folder of the link, so ".." in
        // sub/up means mod.
        if (!QFile::link(parts[1], mod + "/" + parts[0]))
            QSKIP("symbolic links cannot be made here");
    }
    const ScanResult r = scan(mod);
    QCOMPARE(r.code, LooseCode::Added);
    QCOMPARE(r.names, names);
    QStringList expected;
    for (const QString &f : refused)
        expected << "folder " + QDir::cleanPath(mod + "/" + f) + " | a link to a folder that contains it";
    // scan() returns its refusals sorted, so the expected ones are sorted too; the table need not
    // follow the order of the walk.
    expected.sort();
    QCOMPARE(r.refused, expected);
}

void TestLooseFiles::unlistedEntriesReported()
{
#ifndef Q_OS_UNIX
    QSKIP("pipes and undecodable names are made with POSIX calls");
#else
    // Entries that Qt's folder listing leaves out: a pipe, a link to nothing,
    // and names that are not valid UTF-8 (a file, and a folder with a file).
    const QByteArray badFile("\xff\xfe.txt");
    const QByteArray badFolder("d\xe9j\xe0");
    // If the name survives decoding and encoding unchanged, it is valid in this encoding and there
    // would be nothing to refuse.
    if (QFile::encodeName(QFile::decodeName(badFile)) == badFile)
        QSKIP("the file system encoding decodes every name");
    QTemporaryDir dir;
    const QString mod = dir.path() + "/mod";
    QVERIFY(writeWholeFile(mod + "/a.txt", "x"));
    QVERIFY(writeWholeFile(mod + "/sub/z.txt", "x"));
    QVERIFY(::mkfifo(QFile::encodeName(mod + "/pipe").constData(), 0644) == 0);
    QVERIFY(QFile::link("nowhere", mod + "/sub/dangling"));
    // Declared after dir, so that it is destroyed before it and takes away the entries that the
    // temporary folder's clean-up would not see.
    RawEntries raw;
    const QByteArray modBytes = QFile::encodeName(mod);
    QVERIFY(raw.make(modBytes + "/" + badFile, false));
    // The folder has to be made before the file inside it, and it is removed after it for the same
    // reason.
    QVERIFY(raw.make(modBytes + "/sub/" + badFolder, true));
    QVERIFY(raw.make(modBytes + "/sub/" + badFolder + "/inside.txt", false));

    const ScanResult r = scan(mod);
    QCOMPARE(r.code, LooseCode::Added);
    QCOMPARE(r.names, QList<QByteArray>({"mod/a.txt", "mod/sub/z.txt"}));
    // inside.txt is missing on purpose: its folder is reported once and not entered. The
    // undecodable names are expected as decodeName gives them, since a text cannot hold their
    // bytes.
    QStringList expected{
        mod + "/pipe | a pipe, socket or device, not a file",
        mod + "/" + QFile::decodeName(badFile) + " | a name that is not valid in the file system's encoding",
        mod + "/sub/dangling | a link to something that does not exist",
        "folder " + mod + "/sub/" + QFile::decodeName(badFolder) +
            " | a name that is not valid in the file system's encoding",
    };
    expected.sort();
    QCOMPARE(r.refused, expected);
#endif
}

void TestLooseFiles::unreadableFolderReported()
{
#ifndef Q_OS_UNIX
    QSKIP("folder permissions are set with POSIX calls");
#else
    // A folder without read permission. Root reads every folder, so as root
    // the scan runs in a child process that has given up root.
    QTemporaryDir dir;
    const QString mod = dir.path() + "/mod";
    QVERIFY(writeWholeFile(mod + "/a.txt", "x"));
    QVERIFY(writeWholeFile(mod + "/locked/b.txt", "x"));
    QVERIFY(writeWholeFile(mod + "/z.txt", "x"));
    // QTemporaryDir makes its folder for the owner alone. A child process with another user needs
    // this permission to reach mod at all, or the scan would fail too early.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(mod + "/locked").constData(), 0) == 0);

    // The scan runs inside the function passed here, and what comes back is a status and bytes.
    // The result is therefore flattened to one line each: the code first, then the names, then the
    // refusals.
    const ChildRun run = runUnprivileged([&] {
        const ScanResult r = scan(mod);
        QByteArray out = QByteArray(r.code == LooseCode::Added ? "added" : "not added") + '\n';
        for (const QByteArray &n : r.names)
            out += n + '\n';
        for (const QString &f : r.refused)
            out += f.toUtf8() + '\n';
        return out;
    });
    ::chmod(QFile::encodeName(mod + "/locked").constData(), 0755);
    // The permission is given back before this check, because QSKIP and a failing QCOMPARE leave
    // the function at once, and the locked folder could then hinder the clean-up.
    if (run.status == kCannotDropRoot)
        QSKIP("cannot give up root here");
    QCOMPARE(run.status, 0);
    // The output ends with a line break, so the empty part after it is skipped. b.txt is expected
    // nowhere: the folder stands for it, with the system's own error text, while z.txt shows that
    // the scan went on.
    QCOMPARE(
        QString::fromUtf8(run.output).split('\n', Qt::SkipEmptyParts),
        QStringList({"added", "mod/a.txt", "mod/z.txt", "folder " + mod + "/locked | cannot be read: Permission denied"}));
#endif
}

QTEST_GUILESS_MAIN(TestLooseFiles)
#include "test_loosefiles.moc"

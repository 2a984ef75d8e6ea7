// korvo-cli create, run as a program: naming, the settings chosen for
// options left out, explicit options, and failures that write nothing.
#include "cli.h"
#include "read/ba2archive.h"
#include "ddsbuilder.h"
#include "filenodes.h"
#include "files.h"
#include "patterns.h"
#include "test_writer_support.h"

#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

using namespace wt;

namespace {

// For tests that give their paths in full. Those that depend on the working folder, or that want
// short paths in the messages, call runKorvoCli() themselves with "create" as the first argument.
CliRun runCreate(const QStringList &args)
{
    return runKorvoCli(QStringList{"create"} + args);
}

// Keeps the order of the archive, which namesAndOrder() compares. The other tests that compare
// names use sortedNames() below, so that a change of order does not fail them.
QList<QByteArray> entryNames(const Archive &a)
{
    QList<QByteArray> out;
    for (const Entry &e : a.entries)
        out << e.name;
    return out;
}

// The entry names of the archive at path, sorted; empty when it cannot be
// read.
QList<QByteArray> sortedNames(const QString &path)
{
    const Archive a = parse(readWholeFile(path));
    // An archive that cannot be read and one without entries both give an empty list, so a
    // comparison with expected names fails on either.
    QList<QByteArray> names = a.ok ? entryNames(a) : QList<QByteArray>();
    std::sort(names.begin(), names.end());
    return names;
}

// A mod folder: MyMod/meshes/a.nif, MyMod/meshes/sub/b.nif,
// MyMod/scripts/c.pex, MyMod/textures/d.txt and MyMod/readme.txt.
void writeMod(const QString &dir)
{
    // The contents differ from file to file, so that a test can tell whether an entry holds the
    // right file's bytes. QVERIFY returns from this function alone: on a failure the test is
    // marked failed but the caller goes on.
    for (const char *f : {"meshes/a.nif", "meshes/sub/b.nif", "scripts/c.pex", "textures/d.txt", "readme.txt"})
        QVERIFY(writeWholeFile(dir + "/MyMod/" + f, QByteArray("content of ") + f));
}

} // namespace

// The archives made here are read back with parse() and decodeEntry() from the test support, and
// mostly compared with their source files. optionsAreNeverOverridden() and
// versionsBeyondTheWindow() also open them with Ba2Archive, to show that the engine reads them
// too.
class TestCliCreate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void namesBeyondAsciiAreUtf8();
    void chosenSettings_data();
    void chosenSettings();
    void optionsAreNeverOverridden_data();
    void optionsAreNeverOverridden();
    void itemsThatDoNotShrinkAreStored_data();
    void itemsThatDoNotShrinkAreStored();
    void explicitOptions();
    void jobsGiveTheSameArchive();
    void namesAndOrder();
    void failuresWriteNothing_data();
    void failuresWriteNothing();
    void fileAndFolderOfOneNameRefused();
    void usageErrors_data();
    void usageErrors();
    void refusesStandardOutput();
    void outputNotAFileRefused_data();
    void outputNotAFileRefused();
    void hiddenFilesAreArchived();
    void workFilesNeverArchived();
    void namesBelowARoot_data();
    void namesBelowARoot();
    void includeAndExclude_data();
    void includeAndExclude();
    void filesFromAList_data();
    void filesFromAList();
    void theArchiveItselfIsLeftOut();
    void textureFormatNamesTheOtherFiles();
    void aSignalLeavesNoArchive();
    void shareAndStoreByKind();
    void versionsBeyondTheWindow_data();
    void versionsBeyondTheWindow();
};

void TestCliCreate::initTestCase()
{
    QVERIFY2(QFileInfo(korvoCliPath()).isExecutable(), "korvo-cli was not built beside the tests");
}

// Options left out: the format and version from the files; sounds,
// movies, scripts and strings stored by their kind and the rest compressed,
// whatever else is in the folder (a single sound once stored all of it);
// --store-all stores every file.
void TestCliCreate::chosenSettings_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("stored"); // the files whose items are stored; "*" every one
    QTest::newRow("all DDS: texture, v3, LZ4")
        << QStringList{"a.dds", "sub/b.dds"} << QStringList() << QByteArray("DX10") << 3 << QStringList();
    QTest::newRow("some DDS: general, v2, zlib 1")
        << QStringList{"a.dds", "b.txt"} << QStringList() << QByteArray("GNRL") << 2 << QStringList();
    // The wav is stored because of its own kind and has no effect on the DDS file beside it. The
    // pair is not all DDS, so the archive is general and the DDS file is one of its compressed
    // entries.
    QTest::newRow("DDS and wav: the wav stored, the DDS compressed")
        << QStringList{"a.dds", "b.wav"} << QStringList() << QByteArray("GNRL") << 2 << QStringList{"b.wav"};
    QTest::newRow("no DDS: zlib 1") << QStringList{"a.nif", "b.txt"} << QStringList() << QByteArray("GNRL") << 2
                                    << QStringList();
    // Three kinds are stored, .pex, .xwm and .strings, while the text and the mesh in the same
    // archive are compressed: the choice is made file by file and not for the archive.
    QTest::newRow("mixed kinds: each stored by its own")
        << QStringList{"scripts/a.pex", "b.txt", "sound/c.xwm", "strings/d_en.strings", "e.nif"} << QStringList()
        << QByteArray("GNRL") << 2 << QStringList{"scripts/a.pex", "sound/c.xwm", "strings/d_en.strings"};
    QTest::newRow(".ddsx is not DDS") << QStringList{"a.ddsx"} << QStringList() << QByteArray("GNRL") << 2
                                      << QStringList();
    QTest::newRow("--store-all: the old whole-archive choice")
        << QStringList{"a.nif", "b.wav"} << QStringList{"--store-all"} << QByteArray("GNRL") << 2 << QStringList{"*"};
    // --store-all changes neither format nor version: textures alone still give a DX10 archive of
    // version 3, with its chunks uncompressed.
    QTest::newRow("--store-all of textures")
        << QStringList{"a.dds"} << QStringList{"--store-all"} << QByteArray("DX10") << 3 << QStringList{"*"};
}

void TestCliCreate::chosenSettings()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, type);
    QFETCH(int, version);
    QFETCH(QStringList, stored);
    QTemporaryDir dir;
    // A real DDS file is needed for a texture archive: 256 x 256 DXT5 at 16 bytes a block takes
    // 65536 bytes for level 0 and 87408 for its 9 levels. The other files get bytes that compress
    // well, because an item that does not shrink would be stored whatever its kind and spoil the
    // comparison below.
    for (const QString &f : files)
        writeWholeFile(dir.path() + "/mod/" + f,
                       f.endsWith(".dds")
                           ? DdsBuilder().size(256, 256).mips(9).fourCC("DXT5").data(patternBytes(87408, 265)).build()
                           : patternBytes(4000, 9, true));
    const QString out = dir.path() + "/out.ba2";
    // With -C and "." the entries are named below mod, so an entry's name is the same string as in
    // files and stored.
    const CliRun r = runCreate(QStringList{"-o", out} + options + QStringList{"-C", dir.path() + "/mod", "."});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.startsWith("Save Archive: Complete.\n"), qPrintable(r.out));
    const Archive a = parse(readWholeFile(out));
    QVERIFY(a.ok);
    // The four bytes after the magic and the version name the archive's type: "DX10" for textures,
    // "GNRL" for a general archive.
    QCOMPARE(a.bytes.mid(8, 4), type);
    QCOMPARE(int(a.version), version);
    QCOMPARE(a.entries.size(), files.size());
    for (const Entry &e : a.entries) {
        // In the row that stores b.wav, b.wav gives true and a.dds false. A packed size of 0 is
        // how an item says that its bytes are stored as they are, so it must be 0 exactly where
        // true is expected.
        const bool isStored = stored == QStringList{"*"} || stored.contains(QString::fromUtf8(e.name));
        for (const Item &it : e.items)
            QVERIFY2((it.packed == 0) == isStored, e.name.constData());
        QVERIFY(!decodeEntry(a, e).isNull());
    }
}

// An explicit option is never overridden, and options that contradict each
// other are refused with both named: the version follows the compression
// asked for, the compression the version.
void TestCliCreate::optionsAreNeverOverridden_data()
{
    QTest::addColumn<bool>("textures"); // every file a DDS file, else a DDS file and a mesh
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("version"); // 0: refused as a usage error
    QTest::addColumn<QString>("compression"); // "zlib", "lz4" or "stored"; or what the error says
    // Version and compression pull each other. A zlib level on textures gives up version 3, which
    // writes LZ4, for version 1; on mixed files the version stays 2. An LZ4 mode takes version 3
    // in turn, and a version alone brings its own compression.
    QTest::addRow("--zlib 6 of textures: a zlib version") << true << QStringList{"--zlib", "6"} << 1 << "zlib";
    QTest::addRow("--zlib 6 of mixed files") << false << QStringList{"--zlib", "6"} << 2 << "zlib";
    QTest::addRow("--zlib 0 of textures: stored, not LZ4") << true << QStringList{"--zlib", "0"} << 1 << "stored";
    QTest::addRow("--lz4 2 of textures") << true << QStringList{"--lz4", "2"} << 3 << "lz4";
    QTest::addRow("--lz4 1 --format general")
        << false << QStringList{"--lz4", "1", "--format", "general"} << 3 << "lz4";
    QTest::addRow("--version 1 of textures: zlib 1") << true << QStringList{"--version", "1"} << 1 << "zlib";
    QTest::addRow("--version 8 --zlib 9") << false << QStringList{"--version", "8", "--zlib", "9"} << 8 << "zlib";
    QTest::addRow("--format general of textures: version 2")
        << true << QStringList{"--format", "general"} << 2 << "zlib";
    // From here on the rows are refused, so version is 0 and the last column is the start of the
    // error message. Mode 0 in the next row contradicts version 2 just as mode 2 contradicts
    // version 1 here: it is the option being given that counts, not its value.
    QTest::addRow("--version 1 --lz4 2") << true << QStringList{"--version", "1", "--lz4", "2"} << 0
                                         << "--lz4 2 is for version 3; --version 1 writes zlib";
    QTest::addRow("--version 2 --lz4 0") << true << QStringList{"--version", "2", "--lz4", "0"} << 0
                                         << "--lz4 0 is for version 3; --version 2 writes zlib";
    QTest::addRow("--version 3 --zlib 6") << true << QStringList{"--version=3", "--zlib=6"} << 0
                                          << "--zlib 6 is for versions 1, 2, 7 and 8; --version 3 writes LZ4";
    QTest::addRow("--zlib and --lz4") << true << QStringList{"--zlib", "1", "--lz4", "1"} << 0
                                      << "--zlib 1 and --lz4 1 do not go together";
    QTest::addRow("--store-all with a level")
        << false << QStringList{"--store-all", "--zlib", "3"} << 0 << "--store-all and --zlib 3 do not go together";
    QTest::addRow("--store-all --store-by-kind") << false << QStringList{"--store-all", "--store-by-kind"} << 0
                                                 << "--store-all and --store-by-kind do not go together";
    QTest::addRow("--store-all and the former name --store-kinds")
        << false << QStringList{"--store-all", "--store-kinds"} << 0
        << "--store-all and --store-kinds do not go together";
    QTest::addRow("--lz4 of mixed files without --format general")
        << false << QStringList{"--lz4", "1"} << 0 << "--lz4 1 writes version 3, whose archives hold textures only";
}

void TestCliCreate::optionsAreNeverOverridden()
{
    QFETCH(bool, textures);
    QFETCH(QStringList, options);
    QFETCH(int, version);
    QFETCH(QString, compression);
    QTemporaryDir dir;
    // 64 x 64 DXT1 at 8 bytes a block: 2048 + 512 + 128 + 32 and three levels of 8 make the 2744
    // bytes of the 7 mips.
    const QByteArray dds = DdsBuilder().size(64, 64).mips(7).fourCC("DXT1").data(patternBytes(2744, 71)).build();
    QVERIFY(writeWholeFile(dir.path() + "/mod/textures/a.dds", dds));
    if (!textures)
        QVERIFY(writeWholeFile(dir.path() + "/mod/meshes/b.nif", patternBytes(6000, 9, true)));
    const QString out = dir.path() + "/out.ba2";
    const CliRun r = runCreate(QStringList{"-o", out} + options + QStringList{"-C", dir.path() + "/mod", "."});
    // A refused row ends here: status 2 for the contradiction, the message from its start, and no
    // file at the output path. The checks below need an archive.
    if (version == 0) {
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.startsWith("korvo-cli: " + compression), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(out));
        return;
    }
    QCOMPARE(r.exitCode, 0);
    const Archive a = parse(readWholeFile(out));
    QVERIFY(a.ok);
    QCOMPARE(int(a.version), version);
    QCOMPARE(a.method, compression == "lz4" ? 3u : 0u);
    for (const Entry &e : a.entries) {
        for (const Item &it : e.items)
            QVERIFY2((it.packed == 0) == (compression == "stored"), e.name.constData());
        const QByteArray source = readWholeFile(dir.path() + "/mod/" + e.name);
        // A texture archive keeps the pixels and not the DDS header, which is 128 bytes for a DXT1
        // file (the 4-byte magic and a header of 124), so those are cut from the source before
        // comparing. A general archive holds the file whole.
        QCOMPARE(decodeEntry(a, e), a.type == ba2::kTypeTexture ? source.mid(128) : source);
    }
    // The archive is read by the engine, LZ4 or zlib as its header says.
    Ba2Archive engine;
    QVERIFY2(engine.readArchive(out, ProgressHooks()), qPrintable(engine.readError));
    QCOMPARE(engine.usesLz4(), compression == "lz4");
}

// An item whose compressed form is not smaller is stored (a 28-byte file
// would take 35 bytes, noise as much as it is and more), item by item: a
// texture's noisy first chunk stored beside its compressed smaller mips. The
// archive reads back, verifies and extracts to its sources.
void TestCliCreate::itemsThatDoNotShrinkAreStored_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addRow("v2 zlib") << QStringList{"--version", "2"};
    QTest::addRow("v1 zlib 9") << QStringList{"--zlib", "9", "--version", "1"};
    QTest::addRow("v3 LZ4") << QStringList{"--version", "3", "--format", "general"};
    QTest::addRow("v3 LZ4 textures") << QStringList{"--version", "3"};
}

void TestCliCreate::itemsThatDoNotShrinkAreStored()
{
    QFETCH(QStringList, options);
    // Told from the options of the row: "--version 3" without "general" makes a texture archive,
    // the same with "--format general" does not, and the two zlib rows hold no "3". The list is
    // searched for whole strings, not for parts of them.
    const bool textures = !options.contains("general") && options.contains("3");
    QTemporaryDir dir;
    // 512 x 512 BC1, 10 levels: level 0 (noise) is a chunk of its own, the
    // others (compressible) the second.
    const QByteArray pixels = patternBytes(131072, 41, false) + patternBytes(43704, 42, true);
    // At 8 bytes a block, level 0 takes 128 x 128 blocks, 131072 bytes, and the nine smaller
    // levels 43704 together. The two patterns have to meet exactly at that border for the chunks
    // to be one of noise and one that shrinks.
    const QByteArray dds = DdsBuilder().size(512, 512).mips(10).fourCC("DXT1").data(pixels).build();
    QVERIFY(writeWholeFile(dir.path() + "/mod/textures/a.dds", dds));
    // A general archive gets two files that do not shrink, short.txt and noise.bin, and one more
    // that does, text.txt. With the DDS file compressed too, the program must report 2 files.
    if (!textures) {
        QVERIFY(writeWholeFile(dir.path() + "/mod/short.txt", "twenty-eight bytes of text.\n"));
        QVERIFY(writeWholeFile(dir.path() + "/mod/noise.bin", patternBytes(20000, 43, false)));
        QVERIFY(writeWholeFile(dir.path() + "/mod/text.txt", patternBytes(20000, 44, true)));
    }
    const QString out = dir.path() + "/out.ba2";
    const CliRun r = runCreate(QStringList{"-o", out} + options + QStringList{"-C", dir.path() + "/mod", "."});
    QCOMPARE(r.exitCode, 0);
    // The message counts files and not items: the texture has a stored chunk and a compressed one
    // and is counted as 1 file.
    QCOMPARE(r.out, textures
                        ? QString("Save Archive: Complete.\n1 file stored, as compressed it is not smaller\n")
                        : QString("Save Archive: Complete.\n2 files stored, as compressed they are not smaller\n"));
    const Archive a = parse(readWholeFile(out));
    QVERIFY(a.ok);
    uint64_t sources = 0;
    for (const Entry &e : a.entries) {
        const QByteArray source = readWholeFile(dir.path() + "/mod/" + e.name);
        sources += uint64_t(source.size());
        if (e.name == "textures/a.dds" && a.type == ba2::kTypeTexture) {
            // Two chunks, with the stored one first. The second must be both compressed and
            // smaller, since a packed size equal to the unpacked one would mean compression that
            // gained nothing.
            QCOMPARE(e.items.size(), 2);
            QCOMPARE(e.items[0].packed, 0u);
            QVERIFY(e.items[1].packed > 0 && e.items[1].packed < e.items[1].unpacked);
            QCOMPARE(decodeEntry(a, e), source.mid(128));
            continue;
        }
        // A general archive's DDS file is one item: half noise, it shrinks.
        const bool shrinks = e.name == "text.txt" || e.name == "textures/a.dds";
        QVERIFY2((e.items[0].packed != 0) == shrinks, e.name.constData());
        QCOMPARE(decodeEntry(a, e), source);
    }
    // Nothing takes more room than its bytes.
    QVERIFY(uint64_t(a.bytes.size()) < sources);
    const CliRun verify = runKorvoCli({"verify", out});
    QCOMPARE(verify.exitCode, 0);
    QTemporaryDir extracted;
    QCOMPARE(runKorvoCli({"extract", "-q", out, extracted.path()}).exitCode, 0);
    // A texture's DDS header is made anew on extraction and may differ from the source in its
    // fields, so the pixels alone are compared; from a general archive the file must come back
    // whole.
    QCOMPARE(readWholeFile(extracted.filePath("textures/a.dds")).mid(a.type == ba2::kTypeTexture ? 128 : 0),
             a.type == ba2::kTypeTexture ? dds.mid(128) : dds);
}

// Three runs write to the same path, so the second and the third also replace an existing archive.
// The same DDS file goes in as a general entry, as an LZ4 texture of version 3 and as a stored
// texture of version 2.
void TestCliCreate::explicitOptions()
{
    QTemporaryDir dir;
    writeWholeFile(dir.path() + "/mod/a.dds",
                   DdsBuilder().size(64, 64).mips(7).fourCC("DXT1").data(patternBytes(2744, 71)).build());
    const QString out = dir.path() + "/out.ba2";
    CliRun r = runCreate({"-o", out, "--format", "general", "--version", "1", "--zlib", "9", dir.path() + "/mod"});
    QCOMPARE(r.exitCode, 0);
    Archive a = parse(readWholeFile(out));
    QVERIFY(a.ok);
    QCOMPARE(a.type, ba2::kTypeGeneral);
    QCOMPARE(int(a.version), 1);
    QCOMPARE(decodeEntry(a, a.entries[0]), readWholeFile(dir.path() + "/mod/a.dds"));

    r = runCreate({"-o", out, "--lz4", "2", dir.path() + "/mod"});
    QCOMPARE(r.exitCode, 0);
    a = parse(readWholeFile(out));
    QVERIFY(a.ok);
    QCOMPARE(a.type, ba2::kTypeTexture);
    QCOMPARE(int(a.version), 3);
    QCOMPARE(a.method, 3u);
    QCOMPARE(decodeEntry(a, a.entries[0]), readWholeFile(dir.path() + "/mod/a.dds").mid(128));

    // Level 0 with an explicit version 2: the version is kept, and the format still comes from the
    // files, here one DDS file, so it is a texture archive with a packed size of 0.
    r = runCreate({"-o", out, "--version", "2", "--zlib", "0", dir.path() + "/mod"});
    QCOMPARE(r.exitCode, 0);
    a = parse(readWholeFile(out));
    QCOMPARE(a.type, ba2::kTypeTexture);
    QCOMPARE(int(a.version), 2);
    QCOMPARE(a.entries[0].items[0].packed, 0u);
}

void TestCliCreate::jobsGiveTheSameArchive()
{
    QTemporaryDir dir;
    // Sizes of 1000, 91000, 181000 and 271000 bytes in turn, so that with several jobs a short
    // file can be ready before the longer ones ahead of it. The archive has to come out the same
    // all the same.
    for (int i = 0; i < 12; ++i)
        writeWholeFile(dir.path() + QStringLiteral("/mod/f%1.bin").arg(i),
                       patternBytes(1000 + 90000 * (i % 4), uint32_t(i), true));
    QByteArray first;
    // The last, empty list leaves the number of jobs to the program. The first run sets the bytes
    // that the others are compared with.
    for (const QStringList &jobs : {QStringList{"--jobs", "1"}, QStringList{"--jobs", "3"}, QStringList()}) {
        const QString out = dir.path() + "/out.ba2";
        const CliRun r = runCreate(QStringList{"-o", out, "--zlib", "9"} + jobs + QStringList{dir.path() + "/mod"});
        QCOMPARE(r.exitCode, 0);
        const QByteArray bytes = readWholeFile(out);
        QVERIFY(parse(bytes).ok);
        if (first.isEmpty())
            first = bytes;
        QVERIFY2(bytes == first, qPrintable(jobs.join(' ')));
        // Removed so that the next run starts without an archive at the path and cannot be judged
        // by the bytes of the former one.
        QFile::remove(out);
    }
}

void TestCliCreate::namesAndOrder()
{
    QTemporaryDir dir;
    // Mixed-case folders and names: the archive has them in lower case, while the files have to be
    // opened under the names they have on disk, which matters where the file system tells letter
    // case apart.
    writeWholeFile(dir.path() + "/Data/Meshes/Rock_B.NIF", "rock b");
    writeWholeFile(dir.path() + "/Data/Meshes/RockA.nif", "rock a");
    writeWholeFile(dir.path() + "/Data/Meshes/Sub/x.nif", "x");
    writeWholeFile(dir.path() + "/Data/z.txt", "z");
    writeWholeFile(dir.path() + "/Loose/Single.TXT", "single");
    const QString out = dir.path() + "/out.ba2";
    // The same folder twice: its files once, without a word.
    const CliRun r =
        runCreate({"-v", "-o", out, dir.path() + "/Data", dir.path() + "/Loose/Single.TXT", dir.path() + "/Data/"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(!r.err.contains("cannot add"), qPrintable(r.err));
    QVERIFY(r.err.contains("from 5 files"));
    const Archive a = parse(readWholeFile(out));
    QVERIFY(a.ok);
    // Files of a folder come before those of its subfolders, and the path given second comes
    // first. rocka.nif precedes rock_b.nif although '_' sorts before 'a' in plain byte order, so
    // sorting the lower-case names by bytes would not give this list.
    QCOMPARE(entryNames(a), QList<QByteArray>({"single.txt", "data/z.txt", "data/meshes/rocka.nif",
                                               "data/meshes/rock_b.nif", "data/meshes/sub/x.nif"}));
    // Files were read under their real, mixed-case names.
    QCOMPARE(decodeEntry(a, a.entries[3]), QByteArray("rock b"));
    QCOMPARE(decodeEntry(a, a.entries[1]), QByteArray("z"));
}

void TestCliCreate::failuresWriteNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("stderrHas");
    QTest::addColumn<QString>("stdoutHas");
    // The file name is 250 + 4 = 254 bytes, which common file systems take, but with "mod/" before
    // it the archive name is 258 bytes and passes the limit of 255.
    QTest::newRow("archive name too long") << "long"
                                           << "cannot add file <dir>/mod/" + QString(250, 'l') +
                                                  ".txt: an archive name over 255 bytes"
                                           << "";
    QTest::newRow("missing path") << "missing"
                                  << "no such file or folder"
                                  << "";
    QTest::newRow("texture format with a text file")
        << "texture"
        << "korvo-cli: a texture archive holds DDS files only, and 1 of the files is not: <dir>/mod/a.txt\n"
        << "";
    QTest::newRow("empty folder") << "empty"
                                  << "no files found"
                                  << "";
    // Archive names are in lower case, so a.txt and A.txt both become mod/a.txt. The one that
    // comes second is refused, and the message names the first.
    QTest::newRow("two files of one archive name")
        << "twin"
        << "cannot add file <dir>/mod/a.txt: the same archive name as <dir>/mod/A.txt"
        << "";
    QTest::newRow("a backslash in a name")
        << "backslash"
        << "cannot add file <dir>/mod/a\\b.txt: a backslash, which archives read as a folder separator"
        << "";
    QTest::newRow("a name Windows cannot hold") << "windows"
                                                << "cannot add file <dir>/mod/con.txt: a name Windows cannot hold"
                                                << "";
    QTest::newRow("a pipe") << "pipe"
                            << "cannot add file <dir>/mod/pipe: a pipe, socket or device, not a file"
                            << "";
    QTest::newRow("link back into the folder") << "loop"
                                               << "cannot add folder <dir>/mod/up: a link to a folder that contains it"
                                               << "";
}

// a.txt can be archived, so the rows that put a bad file beside it show that one such file stops
// the whole archive, and that none is made from the rest.
void TestCliCreate::failuresWriteNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, stderrHas);
    QFETCH(QString, stdoutHas);
    QTemporaryDir dir;
    writeWholeFile(dir.path() + "/mod/a.txt", "a");
    const QString longFile = dir.path() + "/mod/" + QString(250, 'l') + ".txt";
    if (kind == "long")
        writeWholeFile(longFile, "l");
    if (kind == "empty")
        QDir().mkpath(dir.path() + "/void");
#if defined(Q_OS_WIN)
    if (kind == "loop")
        QSKIP("QFile::link makes a shortcut (.lnk) on Windows, not a symbolic link");
#endif
    // The link's target is ".", which is taken from the folder the link lies in: mod/up leads back
    // to mod, and following it would go round without end.
    if (kind == "loop" && !QFile::link(".", dir.path() + "/mod/up"))
        QSKIP("symbolic links cannot be made here");
#if defined(Q_OS_WIN)
    if (kind == "backslash")
        QSKIP("a backslash separates folders on Windows: no file name holds one");
    if (kind == "twin")
        QSKIP("Windows' folders ignore letter case: A.txt is a.txt");
    if (kind == "windows")
        QSKIP("Windows makes no file named con.txt: it is the console");
#endif
    if (kind == "backslash")
        writeWholeFile(dir.path() + "/mod/a\\b.txt", "b");
    if (kind == "twin")
        writeWholeFile(dir.path() + "/mod/A.txt", "A");
    if (kind == "windows")
        writeWholeFile(dir.path() + "/mod/con.txt", "device");
#ifdef Q_OS_UNIX
    if (kind == "pipe")
        QVERIFY(::mkfifo(QFile::encodeName(dir.path() + "/mod/pipe").constData(), 0644) == 0);
#else
    if (kind == "pipe")
        QSKIP("pipes are made with a POSIX call");
#endif
    // The temporary folder is known only now, so the rows hold "<dir>" in its place.
    stderrHas.replace("<dir>", dir.path());
    const QString out = dir.path() + "/out.ba2";
    QStringList args{"-o", out};
    if (kind == "texture")
        args << "--format"
             << "texture";
    args << (kind == "missing" ? dir.path() + "/nothing"
             : kind == "empty" ? dir.path() + "/void"
                               : dir.path() + "/mod");
    const CliRun r = runCreate(args);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(stderrHas), qPrintable(r.err));
    QVERIFY2(r.out.contains(stdoutHas), qPrintable(r.out));
    if (kind == "long")
        QVERIFY(r.err.contains(longFile));
    QVERIFY(!QFileInfo::exists(out));
    QVERIFY(leftoversIn(dir.path()).isEmpty());
}

void TestCliCreate::fileAndFolderOfOneNameRefused()
{
    // Two source folders give "mod/foo" as a file and as a folder: an
    // archive of both could not be extracted, so nothing is written.
    QTemporaryDir dir;
    // Both source folders are called mod, so their files meet under one name: mod/foo from Foo,
    // put in lower case, and mod/foo/bar.txt, which needs mod/foo to be a folder.
    writeWholeFile(dir.path() + "/one/mod/Foo", "file");
    writeWholeFile(dir.path() + "/two/mod/foo/bar.txt", "in the folder");
    const QString out = dir.path() + "/out.ba2";
    const CliRun r = runCreate({"-o", out, dir.path() + "/one/mod", dir.path() + "/two/mod"});
    QCOMPARE(r.exitCode, 1);
    const QString expected = QStringLiteral("cannot add file %1/two/mod/foo/bar.txt: a folder in its archive name is "
                                            "the file %1/one/mod/Foo")
                                 .arg(dir.path());
    QVERIFY2(r.err.contains(expected), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(out));
}

void TestCliCreate::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no output") << QStringList{"somewhere"};
    QTest::newRow("no paths") << QStringList{"-o", "x.ba2"};
    QTest::newRow("bad version") << QStringList{"-o", "x.ba2", "--version", "4", "p"};
    QTest::newRow("bad zlib level") << QStringList{"-o", "x.ba2", "--zlib", "10", "p"};
    QTest::newRow("bad lz4 mode") << QStringList{"-o", "x.ba2", "--lz4", "x", "p"};
    QTest::newRow("bad format") << QStringList{"-o", "x.ba2", "--format", "dds", "p"};
    QTest::newRow("no jobs") << QStringList{"-o", "x.ba2", "--jobs", "0", "p"};
    QTest::newRow("jobs not a number") << QStringList{"-o", "x.ba2", "--jobs", "all", "p"};
    QTest::newRow("unknown option") << QStringList{"-o", "x.ba2", "--fast", "1", "p"};
    QTest::newRow("missing value") << QStringList{"-o", "x.ba2", "p", "--zlib"};
}

// The paths in the rows do not exist, and a missing path gives status 1 in failuresWriteNothing().
// Status 2 therefore shows that the command line is refused before the paths are looked for.
void TestCliCreate::usageErrors()
{
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    const CliRun r = runKorvoCli(QStringList{"create"} + args, dir.path());
    QCOMPARE(r.exitCode, 2);
    QVERIFY(!r.err.isEmpty());
    QVERIFY(!QFileInfo::exists(dir.path() + "/x.ba2"));
}

// "-" names no file: an archive is written by seeking, so it is refused.
void TestCliCreate::refusesStandardOutput()
{
    QTemporaryDir dir;
    writeWholeFile(dir.path() + "/mod/a.txt", "a");
    // The run is in the temporary folder, so a program that took "-" as a file name would leave a
    // file of that name in the listing below.
    const CliRun r = runKorvoCli({"create", "-o", "-", "mod"}, dir.path());
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.out, QString());
    QCOMPARE(r.err, QStringLiteral("korvo-cli: an archive cannot be written to standard output\n"));
    QCOMPARE(entriesIn(dir.path()), QStringList{"mod"});
}

// Hidden files and folders are archived like any other; --exclude leaves
// out what it names, and --verbose says so.
void TestCliCreate::outputNotAFileRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("what");
    QTest::newRow("a pipe") << "pipe" << "a pipe or a device";
    QTest::newRow("a device") << "device" << "a pipe or a device";
    QTest::newRow("a link to a pipe") << "link" << "a pipe or a device";
    QTest::newRow("a folder") << "folder" << "a folder";
}

// -o naming a pipe, a device or a folder is refused before the scan, and
// it stays what it was: it is never replaced by a regular file.
void TestCliCreate::outputNotAFileRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, what);
#ifdef Q_OS_UNIX
    if (kind == "device" && geteuid() != 0)
        QSKIP("making a device node needs root");
    QTemporaryDir dir;
    writeMod(dir.path());
    const QString out = dir.path() + "/out";
    QVERIFY(makeNode(kind, out));
    const CliRun r = runCreate({"-q", "-o", out, "-C", dir.path() + "/MyMod", "."});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QString("korvo-cli: cannot write %1: the archive must be a regular file, not %2 [not-a-file]\n")
                        .arg(out, what));
    QVERIFY(nodeKept(kind, out));
    QCOMPARE(leftoversIn(dir.path(), {"MyMod", "out", "out.pipe"}), QStringList());
#else
    Q_UNUSED(what);
    QSKIP("pipes and devices are made with POSIX calls");
#endif
}

void TestCliCreate::hiddenFilesAreArchived()
{
    QTemporaryDir dir;
    writeWholeFile(dir.path() + "/mod/.hidden.dds", "hidden");
    writeWholeFile(dir.path() + "/mod/.git/config", "git");
    writeWholeFile(dir.path() + "/mod/a.txt", "a");
    const QString out = dir.path() + "/out.ba2";
    CliRun r = runCreate({"-o", out, dir.path() + "/mod"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(sortedNames(out), (QList<QByteArray>{"mod/.git/config", "mod/.hidden.dds", "mod/a.txt"}));

    // Without -C the names start with "mod/", so the pattern has to allow for a folder before
    // .git. -v writes the name left out to standard output and the count to standard error.
    r = runCreate({"-o", out, "--exclude", "*/.git/*", "-v", dir.path() + "/mod"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(sortedNames(out), (QList<QByteArray>{"mod/.hidden.dds", "mod/a.txt"}));
    QVERIFY2(r.out.startsWith(QStringLiteral("left out by a pattern: %1/mod/.git/config\n").arg(dir.path())),
             qPrintable(r.out));
    QVERIFY2(r.err.contains("from 2 files; 1 file left out by --include/--exclude\n"), qPrintable(r.err));
}

// The staging folders of packs and the temporaries of saves and
// extractions, stopped or running, are never archived with the folder.
void TestCliCreate::workFilesNeverArchived()
{
    QTemporaryDir dir;
    writeWholeFile(dir.path() + "/mod/a.txt", "a");
    // Names as a stopped run may leave them: the staging folders with a suffix of 6 or 24
    // characters, the temporaries with one of 24 or 16, at the top and in a subfolder. The
    // contents are ordinary text, so nothing but the name tells them apart.
    writeWholeFile(dir.path() + "/mod/.korvo-pack-aB3xY9/Mod - Main.ba2", "a stopped pack's archive");
    writeWholeFile(dir.path() + "/mod/.korvo-pack-0123456789abcdef01234567/x.txt", "staged");
    writeWholeFile(dir.path() + "/mod/sub/.korvo-save-0123456789abcdef01234567.tmp", "part of a save");
    writeWholeFile(dir.path() + "/mod/.korvo-extract-0123456789abcdef.tmp", "part of a file");
    writeWholeFile(dir.path() + "/mod/sub/b.txt", "b");
    const QString out = dir.path() + "/out.ba2";
    const CliRun r = runCreate({"-o", out, "-C", dir.path() + "/mod", "."});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(sortedNames(out), (QList<QByteArray>{"a.txt", "sub/b.txt"}));
}

// With -C DIR (--root DIR) every path is named by its path below DIR and
// files keep their folders; paths are taken from DIR.
void TestCliCreate::namesBelowARoot_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::addRow("all of it") << QStringList{"-C", "MyMod", "."}
                               << QList<QByteArray>{"meshes/a.nif", "meshes/sub/b.nif", "readme.txt", "scripts/c.pex",
                                                    "textures/d.txt"};
    QTest::addRow("two folders") << QStringList{"-C", "MyMod", "meshes", "scripts"}
                                 << QList<QByteArray>{"meshes/a.nif", "meshes/sub/b.nif", "scripts/c.pex"};
    QTest::addRow("a file keeps its folders") << QStringList{"--root", "MyMod", "meshes/sub/b.nif", "readme.txt"}
                                              << QList<QByteArray>{"meshes/sub/b.nif", "readme.txt"};
    // "<dir>" becomes the temporary folder, so this path is in full while the root is relative;
    // the two have to be matched before the part below the root is known.
    QTest::addRow("a path in full") << QStringList{"--root=MyMod", "<dir>/MyMod/textures"}
                                    << QList<QByteArray>{"textures/d.txt"};
    // A folder given without a root lends its last name, so scripts/c.pex has no MyMod before it,
    // and a file given by itself is named by its file name alone.
    QTest::addRow("without a root: the folder's own name")
        << QStringList{"MyMod/scripts", "MyMod/readme.txt"} << QList<QByteArray>{"readme.txt", "scripts/c.pex"};
}

void TestCliCreate::namesBelowARoot()
{
    QFETCH(QStringList, args);
    QFETCH(QList<QByteArray>, names);
    QTemporaryDir dir;
    writeMod(dir.path());
    const CliRun r =
        runKorvoCli(QStringList{"create", "-o", "out.ba2"} + args.replaceInStrings("<dir>", dir.path()), dir.path());
    QCOMPARE(r.err.section('\n', 1), QString()); // the line that says what is made, and nothing else
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(sortedNames(dir.path() + "/out.ba2"), names);
    const Archive a = parse(readWholeFile(dir.path() + "/out.ba2"));
    for (const Entry &e : a.entries) {
        if (e.name == "readme.txt")
            QCOMPARE(decodeEntry(a, e), QByteArray("content of readme.txt"));
    }
}

// --include and --exclude choose among the names the files get, in the
// pattern language of extract; a file that could not be archived but that
// they leave out stops nothing.
void TestCliCreate::includeAndExclude_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QList<QByteArray>>("names");
    // The patterns ignore case, since the entries are in lower case, and "*" also matches "/":
    // "*.NIF" reaches meshes/sub/b.nif.
    QTest::addRow("include") << QStringList{"--include", "*.NIF"}
                             << QList<QByteArray>{"meshes/a.nif", "meshes/sub/b.nif"};
    QTest::addRow("exclude a folder") << QStringList{"--exclude=meshes/*", "--exclude", "scripts/*"}
                                      << QList<QByteArray>{"readme.txt", "textures/d.txt"};
    // --include takes both meshes and --exclude then takes away meshes/sub/b.nif, so a name that
    // matches both is left out.
    QTest::addRow("both") << QStringList{"--include", "meshes/*", "--exclude", "*/sub/*"}
                          << QList<QByteArray>{"meshes/a.nif"};
#ifdef Q_OS_UNIX
    // The same kind of pipe stops the run in failuresWriteNothing(). Left out by the pattern, it
    // must not.
    QTest::addRow("a pipe left out") << QStringList{"--exclude", "pipe"}
                                     << QList<QByteArray>{"meshes/a.nif", "meshes/sub/b.nif", "readme.txt",
                                                          "scripts/c.pex", "textures/d.txt"};
#endif
}

void TestCliCreate::includeAndExclude()
{
    QFETCH(QStringList, args);
    QFETCH(QList<QByteArray>, names);
    QTemporaryDir dir;
    writeMod(dir.path());
#ifdef Q_OS_UNIX
    if (args.contains("pipe"))
        QVERIFY(::mkfifo(QFile::encodeName(dir.path() + "/MyMod/pipe").constData(), 0644) == 0);
#endif
    const CliRun r = runKorvoCli(QStringList{"create", "-o", "out.ba2", "-C", "MyMod", "."} + args, dir.path());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(sortedNames(dir.path() + "/out.ba2"), names);
}

// --files-from: the lists find writes, one a line or NUL-ended, from a
// file or standard input; with -C . they name files as tar -T does.
void TestCliCreate::filesFromAList_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<QByteArray>>("names");
    const QList<QByteArray> two{"meshes/sub/b.nif", "readme.txt"};
    QTest::addRow("find | create -C . -T -")
        << QStringList{"-C", ".", "-T", "-"} << QByteArray("./meshes/sub/b.nif\n./readme.txt\n") << two;
    // The length is given because the bytes hold NULs, at which a QByteArray made from a plain C
    // string would stop: 18 + 1 for the first path and 12 + 1 for the second make 32.
    QTest::addRow("find -print0 | create -C . --null -T -")
        << QStringList{"-C", ".", "--null", "--files-from=-"} << QByteArray("./meshes/sub/b.nif\0./readme.txt\0", 32)
        << two;
    QTest::addRow("a list file beside a path") << QStringList{"-C", ".", "-T", "../list.txt", "scripts"} << QByteArray()
                                               << QList<QByteArray>{"meshes/a.nif", "scripts/c.pex"};
}

void TestCliCreate::filesFromAList()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(QList<QByteArray>, names);
    QTemporaryDir dir;
    writeMod(dir.path());
    // Ends in CR LF, as a list written on Windows does, and the CR must not become part of the
    // name.
    QVERIFY(writeWholeFile(dir.path() + "/list.txt", "meshes/a.nif\r\n"));
    CliRunSetup setup;
    // Run inside MyMod, so "-C ." and the paths of the list start there, while the list file and
    // the archive lie one folder up, apart from the files that are packed.
    setup.workingDir = dir.path() + "/MyMod";
    setup.input = input;
    const CliRun r = runKorvoCli(QStringList{"create", "-o", "../out.ba2"} + args, setup);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(sortedNames(dir.path() + "/out.ba2"), names);
}

// Saved into the folder it is made from, over an older copy: the archive
// is not among its own files, and the count says so.
void TestCliCreate::theArchiveItselfIsLeftOut()
{
    QTemporaryDir dir;
    for (int i = 0; i < 4; ++i)
        writeWholeFile(dir.path() + QStringLiteral("/mod/f%1.txt").arg(i), "file");
    const QString out = dir.path() + "/mod/mod.ba2";
    // No archive lies in the folder yet, so the count has nothing to add. The second run finds
    // mod.ba2 there, writes over it and must leave it out, or the archive would hold its older
    // self as a fifth file.
    CliRun r = runCreate({"-v", "-o", out, dir.path() + "/mod"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.endsWith(" from 4 files\n"), qPrintable(r.err));
    r = runCreate({"-v", "-o", out, dir.path() + "/mod"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.endsWith(" from 4 files; the archive itself left out\n"), qPrintable(r.err));
    QCOMPARE(sortedNames(out).size(), 4);
}

// A texture archive of files that are not all DDS files: up to five of
// them are named, with their count, and nothing is written.
void TestCliCreate::textureFormatNamesTheOtherFiles()
{
    QTemporaryDir dir;
    writeWholeFile(dir.path() + "/mod/a.dds", DdsBuilder().size(4, 4).fourCC("DXT1").data(patternBytes(8, 1)).build());
    // Seven files, two more than are named, so the message has both its parts: five paths in order
    // and "2 more". The DDS file is good and not counted.
    for (int i = 1; i <= 7; ++i)
        writeWholeFile(dir.path() + QStringLiteral("/mod/f%1.txt").arg(i), "not a texture");
    const QString out = dir.path() + "/out.ba2";
    const CliRun r = runCreate({"-o", out, "--format", "texture", dir.path() + "/mod"});
    QCOMPARE(r.exitCode, 1);
    QStringList five;
    for (int i = 1; i <= 5; ++i)
        five << QStringLiteral("%1/mod/f%2.txt").arg(dir.path()).arg(i);
    QCOMPARE(r.err, QStringLiteral("korvo-cli: a texture archive holds DDS files only, and 7 of the files are not: "
                                   "%1 and 2 more\nkorvo-cli: nothing written\n")
                        .arg(five.join(", ")));
    QVERIFY(!QFileInfo::exists(out));
}

// SIGTERM while the program waits to write a name of --verbose into a pipe
// nobody reads: the save stops, no archive and no temporary file is left,
// and the program then dies by that signal.
void TestCliCreate::aSignalLeavesNoArchive()
{
    if (!cliRunSetupSupported())
        QSKIP("the run is stopped with POSIX signals");
    QTemporaryDir dir;
    // A name is at least 4 + 29 + 1 + 4 = 38 characters with "mod/", so 3000 of them come to more
    // than 114000 bytes, beyond the 65536 a Linux pipe holds by default. With fewer or shorter
    // names the program could finish before it is stopped.
    for (int i = 0; i < 3000; ++i)
        QVERIFY(writeWholeFile(dir.path() + QStringLiteral("/mod/a file of a fairly long name %1.txt").arg(i),
                               patternBytes(500, uint32_t(i))));
    const CliRun r = interruptWhenOutputBlocks({"create", "-v", "-o", "out.ba2", "mod"}, {SIGTERM}, dir.path());
    // The program must die by the signal and not turn it into an exit status, so that a shell or
    // script that started it can see why it ended.
    QCOMPARE(r.signal, int(SIGTERM));
    QVERIFY2(r.err.endsWith("korvo-cli: interrupted\n"), qPrintable(r.err));
    QVERIFY2(r.out.startsWith("mod/a file of a fairly long name "), qPrintable(r.out.left(200)));
    QCOMPARE(entriesIn(dir.path()), QStringList{"mod"});
}

// --share stores the copy once, --store-by-kind (the default) keeps the sound
// and the strings uncompressed while the rest is compressed; the summary
// counts both.
void TestCliCreate::shareAndStoreByKind()
{
    QTemporaryDir dir;
    const QByteArray mesh = patternBytes(9000, 3, true);
    QVERIFY(writeWholeFile(dir.path() + "/mod/meshes/a.nif", mesh));
    QVERIFY(writeWholeFile(dir.path() + "/mod/meshes/b.nif", mesh));
    // The sound and the strings are made of bytes that compress well, so if they are stored it is
    // for their kind and not because they failed to shrink.
    QVERIFY(writeWholeFile(dir.path() + "/mod/sound/s.wav", patternBytes(5000, 4, true)));
    QVERIFY(writeWholeFile(dir.path() + "/mod/strings/t_en.strings", patternBytes(700, 5, true)));
    QVERIFY(writeWholeFile(dir.path() + "/mod/c.txt", patternBytes(800, 6, true)));
    const QString out = dir.path() + "/out.ba2";
    CliRun r = runCreate({"-o", out, "--version", "1", "--share", "--store-by-kind", "-C", dir.path() + "/mod", "."});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QString("Save Archive: Complete.\n1 file shares data with another\n2 files stored by their kind\n"));
    const Archive shared = parse(readWholeFile(out));
    QVERIFY(shared.ok);
    QMap<QByteArray, Item> items;
    for (const Entry &e : shared.entries) {
        // Kept by name, as the checks below are about particular files and should not depend on
        // the order of the entries.
        items.insert(e.name, e.items[0]);
        QCOMPARE(decodeEntry(shared, e), readWholeFile(dir.path() + "/mod/" + e.name));
    }
    // The same offset means that both meshes point at one copy of the data; the loop above has
    // shown that the copy reads back right for both.
    QCOMPARE(items["meshes/b.nif"].offset, items["meshes/a.nif"].offset);
    QVERIFY(items["meshes/a.nif"].packed != 0);
    QVERIFY(items["c.txt"].packed != 0);
    QCOMPARE(items["sound/s.wav"].packed, 0u);
    QCOMPARE(items["strings/t_en.strings"].packed, 0u);

    // --store-all without --share stores everything, and each copy.
    r = runCreate({"-o", out, "--version", "1", "--store-all", "-C", dir.path() + "/mod", "."});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QString("Save Archive: Complete.\n"));
    const Archive plain = parse(readWholeFile(out));
    QVERIFY(plain.ok);
    for (const Entry &e : plain.entries)
        QCOMPARE(e.items[0].packed, 0u);
    // The plain archive holds the mesh twice at its full 9000 bytes and the shared one holds it
    // once, compressed, so the difference has to be greater than one mesh.
    QVERIFY(plain.bytes.size() > shared.bytes.size() + mesh.size());
}

void TestCliCreate::versionsBeyondTheWindow_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<uint32_t>("version");
    QTest::addColumn<uint32_t>("method");
    QTest::addRow("general version 3, LZ4") << QStringList{"--format", "general", "--version", "3", "--lz4", "1"} << 0
                                             << QByteArray("GNRL") << 3u << 3u;
    QTest::addRow("general version 7") << QStringList{"--version", "7", "--zlib", "6"} << 0 << QByteArray("GNRL")
                                       << 7u << 0u;
    // The folder also holds a mesh, which a texture archive cannot take; --include leaves it out.
    QTest::addRow("texture version 8") << QStringList{"--format", "texture", "--version", "8", "--include", "*.dds"}
                                       << 0 << QByteArray("DX10") << 8u << 0u;
    // As before: version 3 stays the textures' unless a general archive is asked for.
    QTest::addRow("version 3 of mixed files") << QStringList{"--version", "3"} << 2 << QByteArray() << 0u << 0u;
    QTest::addRow("version 5") << QStringList{"--version", "5"} << 2 << QByteArray() << 0u << 0u;
}

void TestCliCreate::versionsBeyondTheWindow()
{
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QByteArray, type);
    QFETCH(uint32_t, version);
    QFETCH(uint32_t, method);
    QTemporaryDir dir;
    const QByteArray dds = DdsBuilder().size(64, 64).mips(7).fourCC("DXT1").data(patternBytes(2744, 8)).build();
    QVERIFY(writeWholeFile(dir.path() + "/mod/textures/a.dds", dds));
    QVERIFY(writeWholeFile(dir.path() + "/mod/meshes/b.nif", patternBytes(6000, 9, true)));
    const QString out = dir.path() + "/out.ba2";
    // The options stand between the root and the path, so the path "." comes last whatever the row
    // adds.
    const CliRun r = runCreate(QStringList{"-o", out, "-C", dir.path() + "/mod"} + options + QStringList{"."});
    QCOMPARE(r.exitCode, status);
    if (status != 0) {
        QVERIFY(r.err.startsWith("korvo-cli: "));
        QVERIFY(!QFileInfo::exists(out));
        return;
    }
    const Archive a = parse(readWholeFile(out));
    QVERIFY(a.ok);
    QCOMPARE(a.bytes.mid(8, 4), type);
    QCOMPARE(a.version, version);
    // A version 3 archive has a header of 36 bytes and the other versions tried here one of 24.
    // The method is 3 where LZ4 is used and 0 elsewhere.
    QCOMPARE(a.headerSize, version == 3 ? 36 : 24);
    QCOMPARE(a.method, method);
    for (const Entry &e : a.entries) {
        QVERIFY(e.items[0].packed != 0);
        const QByteArray source = readWholeFile(dir.path() + "/mod/" + e.name);
        QCOMPARE(decodeEntry(a, e), type == "DX10" ? source.mid(128) : source);
    }
    Ba2Archive engine;
    QVERIFY(engine.readArchive(out, ProgressHooks()));
    QCOMPARE(engine.version, version);
}

// main() stands before the last test body, which does no harm: the class is declared above, and
// the .moc file at the end supplies the code that calls its slots. That file has to be included
// because the Q_OBJECT class is in a .cpp file.
QTEST_GUILESS_MAIN(TestCliCreate)
// Names of any letters, in folders of any letters: stored as their UTF-8
// bytes (what Linux stores too), whatever the system's 8-bit code page, and
// extracted back under the same names, into an output folder of such a
// name as well.
void TestCliCreate::namesBeyondAsciiAreUtf8()
{
    // Written as UTF-8 bytes in escapes, so the names do not depend on the encoding in which the
    // compiler reads this file. One has such letters in its folder as well as in its file name.
    const QStringList names{QString::fromUtf8("\xd0\xb6.txt"), QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac.txt"),
                            QString::fromUtf8("caf\xc3\xa9/na\xc3\xafve.txt"), QStringLiteral("plain.txt")};
    QTemporaryDir dir;
    // Each file holds its own name, so that after extraction a file under the wrong name shows up
    // as wrong contents.
    for (const QString &n : names)
        QVERIFY(writeWholeFile(dir.path() + "/mod/" + n, n.toUtf8()));
    const QString out = dir.path() + "/a.ba2";
    CliRun r = runCreate({"-o", out, "-C", dir.path() + "/mod", "."});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QList<QByteArray> want;
    for (const QString &n : names)
        want << n.toUtf8();
    // sortedNames() sorts by bytes, so the expected names are sorted as QByteArrays too; sorting
    // the QStrings could give another order.
    std::sort(want.begin(), want.end());
    QCOMPARE(sortedNames(out), want);

    const QString folder = dir.path() + QString::fromUtf8("/\xd0\xb2\xd1\x8b\xd1\x85\xd0\xbe\xd0\xb4");
    r = runKorvoCli({"extract", out, folder});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("Complete.\n"));
    for (const QString &n : names)
        QCOMPARE(readWholeFile(folder + "/" + n), n.toUtf8());
}

#include "test_cli_create.moc"

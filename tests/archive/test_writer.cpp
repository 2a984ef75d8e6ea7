// The archive writer: header and entry bytes, stored and compressed items,
// texture chunks, the result codes and boxes, Cancel, and what is left on
// disk after success and after every kind of failure.
#include "childprocess.h"
#include "report/writebox.h"
#include "ddsbuilder.h"
#include "files.h"
#include "patterns.h"
#include "peakmemory.h"
#include "progressrecorder.h"
#include "joblimit.h"
#include "records.h"
#include "sanitizer.h"
#include "selfchild.h"
#include "tempfilemode.h"
#include "test_writer_support.h"
#include "testdata.h"

#include "write/ddsimport.h"
#include "write/loosefiles.h"
#include "system/savefile.h"
#include "write/writer.h"
#include "format/writeresult.h"

#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

using namespace wt;

namespace {

// One input file of a test: its path below the temporary folder, with forward slashes, and its
// content. The tests compare name, as UTF-8, with the entry names read back from an archive, so
// for files below mod the path must begin with "mod/", as the archived name does.
struct Files {
    QString name;
    QByteArray bytes;
};

// Six files, one of them empty, one of a single byte and two larger than 64 KiB. The count matters
// elsewhere: hooks that act at progress value 3 rely on it being half of these, and the Windows
// child role does the same. Adding or removing a file shifts those points.
QList<Files> sampleFiles()
{
    // The empty file takes the writer through its zero-length path: generalRoundTrip expects a
    // one-byte block for it under LZ4, and an empty result after decoding in every row.
    return {
        {"mod/readme.txt", QByteArray("hello korvo\n")},       {"mod/empty.bin", QByteArray()},
        {"mod/meshes/big.nif", patternBytes(200000, 1, true)}, {"mod/meshes/noise.bin", patternBytes(70000, 2, false)},
        {"mod/meshes/sub/tiny.txt", QByteArray("x")},          {"mod/sounds/a_b.wav", patternBytes(3000, 3, true)},
    };
}

// Lays the files out below dir and returns the sorted list for dir/mod.
std::vector<PathRecord> layOut(const QTemporaryDir &dir, const QList<Files> &files)
{
    // The files are written before the scan, so a test that needs a file to change or vanish
    // afterwards does so on the returned list's back: the records still name it.
    for (const Files &f : files)
        writeWholeFile(dir.path() + "/" + f.name, f.bytes);
    // A file laid out beside mod rather than below it is not part of the list. That lets the tests
    // put archives, old files and bait names directly in the temporary folder without packing
    // them.
    return sortedLooseList(dir.path() + "/mod");
}

// Files a save left beside its archive.
QStringList leftovers(const QString &folder)
{
    // The archive's own name is passed as expected, so a test whose destination has another name
    // has to call leftoversIn itself with that name, as destinationWithAnyName does.
    return leftoversIn(folder, {"out.ba2"});
}

#ifdef Q_OS_UNIX
// The mode bits a file created by open(..., 0666) gets here.
mode_t createdMode()
{
    // The mask can be read only by setting another one, so it is set and put straight back. It
    // belongs to the whole process: a file created between the two calls would get the 022. With a
    // mask of 022 the result is 0666 & ~022 = 0644.
    const mode_t mask = umask(022);
    umask(mask);
    return mode_t(0666 & ~mask);
}
#endif

#ifdef Q_OS_WIN
// The children of the tests on Windows, which forks no process: each is
// this program started again (selfchild.h).

// A save of the loose files below args[0] into args[1] (version 2, zlib 1)
// that stops, until it is killed, at the save's step args[2], or ("files")
// once half the files are written.
const ChildRole saveFilesUntilKilled("save files until killed", [](const QStringList &args) {
    // The child scans the folder again, because the parent's list cannot be handed over on a
    // command line; args carries strings alone.
    auto list = sortedLooseList(args.value(0));
    const QString killAt = args.value(2);
    // The observer has to be in place before writeArchive starts, and "files" equals none of the
    // step names the tests list ("sync file", "link", "rename", "sync folder"), so for that value
    // the progress hook below does the stopping.
    setSaveStepObserver([&](const QString &step) {
        if (step == killAt)
            reportAndWaitToBeKilled(step.toLatin1());
    });
    ProgressHooks hooks;
    // Value 3 is reached with three of the six sample files written. The role depends on the
    // parent having laid out sampleFiles().
    hooks.setValue = [&](int v) {
        if (v == 3 && killAt == "files")
            reportAndWaitToBeKilled("files");
    };
    // Reached to the end only if the save passed the requested point without stopping. The child
    // then exits by itself, and the parent, which waits for the line and for a crash exit, fails
    // the test.
    writeArchive(list, args.value(1), false, 2, 1, 0, hooks);
    return 0;
});

// A save of the loose files below args[0] into args[1] (texture args[2],
// version args[3], zlib args[4], LZ4 args[5]) in a Job Object that lets it
// commit args[6] bytes more than it has: writes the result's number and
// text. Status kNoAddressLimit, with why, where the limit does not hold.
const ChildRole saveUnderAMemoryLimit("save under a memory limit", [](const QStringList &args) {
    // The limit is set before the scan, so the memory the list takes counts against the allowance
    // as well. A text in return means that no limit holds; going on would test nothing, so the
    // role ends with a status that the test turns into a skip.
    const QString why = limitCommittedMemory(args.value(6).toLongLong());
    if (!why.isEmpty()) {
        reportToParent(why.toUtf8());
        return kNoAddressLimit;
    }
    auto list = sortedLooseList(args.value(0));
    const WriteResult result = writeArchive(list, args.value(1), args.value(2) == "1", args.value(3).toInt(),
                                            args.value(4).toInt(), args.value(5).toInt(), ProgressHooks());
    const QString text = writeResultBox(result.code, result.detail).informativeText;
    // The number comes first, ended by a newline, because the box text has newlines of its own.
    // The parent cuts at the first one, so the number must not be moved behind the text.
    reportToParent(QByteArray::number(writeCodeNumber(result.code)) + '\n' + text.toUtf8());
    return 0;
});
#endif

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name with _data first,
// whose rows QFETCH then reads by column name and type. The tests make their own QTemporaryDir, so
// no files pass from one to the next. What they can leave behind is process-wide: the save step
// observer, the resource limit and the signal handler have to be put back by the test that changes
// them.
class TestWriter : public QObject {
    Q_OBJECT
private slots:
    void headerBytes_data();
    void headerBytes();
    void storedLayout();
    void bareZlibStreams();
    void generalRoundTrip_data();
    void generalRoundTrip();
    void textureArchive_data();
    void textureArchive();
    void cubeMapLikePeerArchive();
    void emptyList();
    void cancelBeforeSecondFile();
    void saveOverExisting();
    void failureKeepsExisting_data();
    void failureKeepsExisting();
    void sourceTurnedPipeIsNamed_data();
    void sourceTurnedPipeIsNamed();
    void userFilesNamedLikeTemporariesSurvive_data();
    void userFilesNamedLikeTemporariesSurvive();
    void destinationWithAnyName_data();
    void destinationWithAnyName();
    void interleavedSavesIntoOneFolder_data();
    void interleavedSavesIntoOneFolder();
    void killedSaveLeavesNothing();
    void killedSaveLeftoverRemovedByNextSave_data();
    void killedSaveLeftoverRemovedByNextSave();
    void replacedArchiveKeepsModeAndGroup_data();
    void replacedArchiveKeepsModeAndGroup();
    void savedThroughSymbolicLink_data();
    void savedThroughSymbolicLink();
    void linkLoopRefused();
    void destinationNotAFileRefused_data();
    void destinationNotAFileRefused();
    void destinationAmongTheFilesLeftOut();
    void summaryOfEachSave();
    void durableReplacement_data();
    void durableReplacement();
    void replaceFailureReported_data();
    void replaceFailureReported();
    void fileOf4GiBRefused();
    void shortWriteInDataCopy();
    void savesUnderAnAddressSpaceLimit_data();
    void savesUnderAnAddressSpaceLimit();
};

// The rows cover the three header lengths, and version 1 with both archive types, since the type
// tag changes while the length stays. A general archive of version 3 is covered by
// generalRoundTrip.
void TestWriter::headerBytes_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("texture");
    QTest::newRow("v1 general") << 1 << false;
    QTest::newRow("v2 general") << 2 << false;
    QTest::newRow("v3 texture") << 3 << true;
    QTest::newRow("v1 texture") << 1 << true;
}

// Reads the header at fixed byte positions first and through parse() afterwards. A mistake shared
// by the writer and the test's parser would pass the second check but not the first.
void TestWriter::headerBytes()
{
    QFETCH(int, version);
    QFETCH(bool, texture);
    QTemporaryDir dir;
    // A 4 by 4 DXT1 image is a single block of 8 bytes, the smallest pixel data that fills a whole
    // block, which gives one mip level and one chunk.
    const QByteArray content =
        texture ? DdsBuilder().size(4, 4).fourCC("DXT1").data(patternBytes(8, 5)).build() : QByteArray("abc");
    auto list = layOut(dir, {{texture ? "mod/a.dds" : "mod/a.txt", content}});
    ProgressRecorder rec;
    const QString out = dir.path() + "/out.ba2";
    QCOMPARE(writeCodeNumber(writeArchive(list, out, texture, version, 0, 0, rec.hooks()).code), 1);
    const QByteArray bytes = readWholeFile(out);
    // Version 1 ends at byte 24. Version 2 adds the eight bytes checked at 24, giving 32, and
    // version 3 adds four more at 32, giving 36.
    const int headerSize = version == 1 ? 24 : version == 2 ? 32 : 36;
    QCOMPARE(bytes.left(4), QByteArray("BTDX"));
    QCOMPARE(int(ba2::readU32(bytes.constData() + 4)), version);
    QCOMPARE(bytes.mid(8, 4), texture ? QByteArray("DX10") : QByteArray("GNRL"));
    // The entry count, a little-endian 32-bit number at byte 12. The list holds one file.
    QCOMPARE(int(ba2::readU32(bytes.constData() + 12)), 1);
    // In version 1 the entries already begin at byte 24, so these bytes may be compared only from
    // version 2 on.
    if (version >= 2)
        QCOMPARE(bytes.mid(24, 8).toHex(), QByteArray("0100000000000000"));
    // These four bytes are expected although this save asks for no compression at all: they follow
    // from the version, not from the LZ4 setting.
    if (version == 3)
        QCOMPARE(bytes.mid(32, 4).toHex(), QByteArray("03000000"));
    const Archive a = parse(bytes);
    QVERIFY(a.ok);
    QCOMPARE(a.headerSize, headerSize);
    // The first entry follows the header directly; the item follows the table.
    QCOMPARE(int(a.entries[0].items[0].offset), a.entriesEnd);
    // A general entry takes 36 bytes. A texture entry takes 24 and each of its chunks 24 more, so
    // one chunk makes 48: the version 3 texture row ends its table at 36 + 48 = 84.
    QCOMPARE(a.entriesEnd, headerSize + (texture ? 48 : 36));
}

// Pins the whole layout of a small stored archive to literal positions: header, entry table, data,
// name table. With no compression every offset can be worked out by hand from the lengths of the
// contents.
void TestWriter::storedLayout()
{
    QTemporaryDir dir;
    auto list = layOut(dir, {{"mod/a.txt", "first"}, {"mod/b.txt", "second!"}, {"mod/c.txt", "3"}});
    ProgressRecorder rec;
    const QString out = dir.path() + "/out.ba2";
    QCOMPARE(writeCodeNumber(writeArchive(list, out, false, 1, 0, 0, rec.hooks()).code), 1);
    const QByteArray bytes = readWholeFile(out);
    const Archive a = parse(bytes);
    QVERIFY(a.ok);
    // Three general entries of 36 bytes after the 24-byte header: the data begins at 132.
    QCOMPARE(a.entriesEnd, 24 + 108);
    // The contents lie in list order with no padding or separators: 5 + 7 + 1 = 13 bytes.
    QCOMPARE(bytes.mid(132, 13), QByteArray("firstsecond!3"));
    // The name table follows the last data byte at once: 132 + 13 = 145.
    QCOMPARE(int(a.nameTableOffset), 145);
    const QList<QByteArray> names = {"mod/a.txt", "mod/b.txt", "mod/c.txt"};
    // Runs along with the expected start of each item: 132 for the first, 137 after its five
    // bytes, 144 after the next seven.
    uint64_t offset = 132;
    for (int i = 0; i < 3; ++i) {
        const Entry &e = a.entries[i];
        QCOMPARE(e.name, names[i]);
        // A packed size of 0 is how an entry says that its data is stored as it is. The length to
        // read is then the unpacked size.
        QCOMPARE(e.items[0].packed, 0u);
        QCOMPARE(e.items[0].offset, offset);
        QCOMPARE(e.fileFlags, 0x00100100u);
        QCOMPARE(e.items[0].sentinel, 0xBAADF00Du);
        // The hashes in the entry must be those already held by the file's record, so the check is
        // against the list and not against values worked out a second time here.
        QCOMPARE(e.nameHash, list[size_t(i)].nameHash);
        QCOMPARE(e.dirHash, list[size_t(i)].dirHash);
        // The extension is a four-byte tag without its dot. One of three letters is filled up with
        // a zero byte.
        QCOMPARE(e.extension, ba2::tag("txt\0"));
        offset += e.items[0].unpacked;
    }
    const ResultBox box = writeResultBox(WriteCode::Complete);
    QCOMPARE(box.icon, BoxIcon::Information);
    QCOMPARE(box.text, QString("Save Archive"));
    QCOMPARE(box.informativeText, QString("Complete."));
    // The dialog is closed and events processed at the end, before the
    // caller shows its box; the run ends at 100 of 100.
    QCOMPARE(rec.events.mid(rec.events.size() - 4), QStringList({"range 0 100", "value 100", "close", "events"}));
    // The range is set before anything else is reported, and it is the number of files, so a
    // progress value counts files and not bytes.
    QCOMPARE(rec.events.first(), QString("range 0 3"));
    QVERIFY(leftovers(dir.path()).isEmpty());
}

// Checks the bytes of compressed items, not just that they decode. A reader of these archives gets
// a plain zlib stream, so Qt's size prefix left in front of it would break the item.
void TestWriter::bareZlibStreams()
{
    QTemporaryDir dir;
    // The names are already in sorted order, which is what allows files[i] to be compared with
    // entries[i] below. A file added here has to keep that order.
    const QList<Files> files = {{"mod/a.txt", patternBytes(5000, 4, true)},
                                {"mod/b.txt", "short"},
                                {"mod/c.bin", patternBytes(70000, 9, false)}};
    auto list = layOut(dir, files);
    ProgressRecorder rec;
    const QString out = dir.path() + "/out.ba2";
    // The level, 9, has to match the one given to qCompress below, since another level may yield
    // different bytes for the same content.
    QCOMPARE(writeCodeNumber(writeArchive(list, out, false, 1, 9, 0, rec.hooks()).code), 1);
    const Archive a = parse(readWholeFile(out));
    QVERIFY(a.ok);
    for (int i = 0; i < files.size(); ++i) {
        const Item &it = a.entries[i].items[0];
        const QByteArray raw = rawItem(a, it);
        QVERIFY(it.packed > 0);
        // A zlib header (CMF 0x78, check bits), not a 4-byte length.
        QCOMPARE(uint8_t(raw[0]), uint8_t(0x78));
        // By the zlib format the first two bytes, read as a big-endian number, are a multiple of
        // 31. For the usual level 9 header 0x78 0xDA that is 30938 = 31 * 998.
        QCOMPARE(((uint8_t(raw[0]) << 8) | uint8_t(raw[1])) % 31, 0);
        // The stream is qCompress's output without its size prefix.
        QCOMPARE(raw, qCompress(files[i].bytes, 9).mid(4));
        // The second entry is the five bytes "short". A zlib stream spends two bytes on its header
        // and four on its checksum, so it comes out larger than five before any data is counted,
        // which is what the last check of this test relies on.
        QCOMPARE(decodeItem(a, it), files[i].bytes);
    }
    // The stored packed bytes are used even when larger than the file.
    QVERIFY(a.entries[1].items[0].packed > a.entries[1].items[0].unpacked);
}

// Some stored rows set the level of the method their version does not use: LZ4 1 and 2 in versions
// 1 and 2, zlib 9 in version 3. They show that such a level is ignored and does not switch
// compression on.
void TestWriter::generalRoundTrip_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("zlib");
    QTest::addColumn<int>("lz4");
    QTest::newRow("v1 stored") << 1 << 0 << 1;
    QTest::newRow("v1 zlib 1") << 1 << 1 << 0;
    QTest::newRow("v1 zlib 9") << 1 << 9 << 0;
    QTest::newRow("v2 stored") << 2 << 0 << 2;
    QTest::newRow("v2 zlib 1") << 2 << 1 << 0;
    QTest::newRow("v2 zlib 6") << 2 << 6 << 0;
    QTest::newRow("v3 stored") << 3 << 9 << 0;
    QTest::newRow("v3 lz4 default") << 3 << 0 << 1;
    QTest::newRow("v3 lz4 high-memory") << 3 << 0 << 2;
}

// Packs the sample files, reads the archive back and compares every file. On the way it checks
// that the items fill the space between the entry table and the name table without a gap or an
// overlap.
void TestWriter::generalRoundTrip()
{
    QFETCH(int, version);
    QFETCH(int, zlib);
    QFETCH(int, lz4);
    QTemporaryDir dir;
    const QList<Files> files = sampleFiles();
    auto list = layOut(dir, files);
    // If the scan missed a file, the later checks would still agree with each other, because they
    // compare the archive with the list. This ties the list to the files laid out.
    QCOMPARE(int(list.size()), files.size());
    ProgressRecorder rec;
    const QString out = dir.path() + "/out.ba2";
    QCOMPARE(writeCodeNumber(writeArchive(list, out, false, version, zlib, lz4, rec.hooks()).code), 1);
    const Archive a = parse(readWholeFile(out));
    QVERIFY(a.ok);
    QCOMPARE(int(a.count), files.size());
    // Version 3 heeds the LZ4 setting and versions 1 and 2 the zlib level. The row of version 3
    // with zlib 9 and LZ4 0 is therefore expected to be stored.
    const bool stored = version == 3 ? lz4 == 0 : zlib == 0;
    uint64_t next = uint64_t(a.entriesEnd);
    for (int i = 0; i < a.entries.size(); ++i) {
        const Entry &e = a.entries[i];
        QCOMPARE(e.name, list[size_t(i)].archiveName());
        QByteArray expected;
        // The archive follows the sorted list, not the order of sampleFiles(), so the content is
        // found by name. An unknown name would leave expected empty, which the size check then
        // catches for anything but an empty entry.
        for (const Files &f : files)
            if (f.name.toUtf8() == e.name)
                expected = f.bytes;
        const Item &it = e.items[0];
        QCOMPARE(int(it.unpacked), expected.size());
        QCOMPARE(it.offset, next); // items back to back, in entry order
        // The space an item takes in the file: its packed size, or the unpacked one when packed is
        // 0.
        next += it.packed ? it.packed : it.unpacked;
        // An empty file under zlib meets none of these branches: its packed size is left open, and
        // decoding it to nothing is the whole check.
        if (stored)
            QCOMPARE(it.packed, 0u);
        else if (version == 3 && expected.isEmpty())
            QCOMPARE(it.packed, 1u); // an empty LZ4 block is one byte
        else if (!expected.isEmpty())
            QVERIFY(it.packed > 0);
        QCOMPARE(decodeItem(a, it), expected);
    }
    // After the loop next is the end of the last item, so equality means nothing lies between the
    // data and the name table.
    QCOMPARE(next, a.nameTableOffset);
    QVERIFY(leftovers(dir.path()).isEmpty());
}

// Both general compression methods and the stored form, each with the versions that use them. The
// zlib and LZ4 columns are not set together, as the version decides which of them counts.
void TestWriter::textureArchive_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("zlib");
    QTest::addColumn<int>("lz4");
    QTest::newRow("v1 stored") << 1 << 0 << 0;
    QTest::newRow("v1 zlib 1") << 1 << 1 << 0;
    QTest::newRow("v2 zlib 9") << 2 << 9 << 0;
    QTest::newRow("v3 stored") << 3 << 0 << 0;
    QTest::newRow("v3 lz4 default") << 3 << 0 << 1;
    QTest::newRow("v3 lz4 high-memory") << 3 << 0 << 2;
}

// Packs three textures that differ in header length, mip count and number of chunks, then checks
// each entry's description and that its chunks joined together give back the pixel data.
void TestWriter::textureArchive()
{
    QFETCH(int, version);
    QFETCH(int, zlib);
    QFETCH(int, lz4);
    QTemporaryDir dir;
    struct Tex {
        QString name;
        QByteArray dds;
        // What the entry is expected to say about the DDS file. dataStart is where the pixels
        // begin: 4 bytes of magic and a 124-byte header make 128, and the extended header of a
        // dx10() file adds 20, making 148.
        int dataStart, width, height, mips, format, chunks;
    };
    // The data sizes are exact. In DXT1, 1024 by 1024 takes 524288 bytes, and with ten smaller
    // levels, the last three of one 8-byte block each, 699064. The dx10 image has one byte for
    // each pixel, 256 * 128 = 32768, and the 4 by 4 one has three levels of one block, 24. A size
    // off by a byte would turn a row into a test of damaged files.
    const QList<Tex> texs = {
        {"mod/textures/a_d.dds",
         DdsBuilder().size(1024, 1024).mips(11).fourCC("DXT1").data(patternBytes(699064, 1035)).build(), 128, 1024,
         1024, 11, 71, 3},
        {"mod/textures/b.dds", DdsBuilder().size(256, 128).dx10(98).data(patternBytes(32768, 257)).build(), 148, 256,
         128, 1, 98, 1},
        {"mod/c.dds", DdsBuilder().size(4, 4).mips(3).fourCC("DXT1").data(patternBytes(24, 7)).build(), 128, 4, 4, 3,
         71, 1},
    };
    QList<Files> files;
    for (const Tex &t : texs)
        files << Files{t.name, t.dds};
    auto list = layOut(dir, files);
    ProgressRecorder rec;
    const QString out = dir.path() + "/out.ba2";
    QCOMPARE(writeCodeNumber(writeArchive(list, out, true, version, zlib, lz4, rec.hooks()).code), 1);
    const Archive a = parse(readWholeFile(out));
    QVERIFY(a.ok);
    // The position checked next is the header plus 3 entries and 1 + 3 + 1 chunk records of 24
    // bytes each: 24 + 72 + 120 = 216 in version 1. Chunk records lie in the table with their
    // entries, and no pixel data comes before the last of them.
    QCOMPARE(a.type, ba2::kTypeTexture);
    // The first chunk starts right after the header and all texture entries.
    QCOMPARE(int(a.entries[0].items[0].offset), a.headerSize + 3 * 24 + (1 + 3 + 1) * 24);
    uint64_t next = uint64_t(a.entriesEnd);
    for (const Entry &e : a.entries) {
        // A pointer into texs, found by name because the entries are sorted and texs is not. It
        // stays valid because texs is const and outlives the loop.
        const Tex *t = nullptr;
        for (const Tex &c : texs)
            if (c.name.toUtf8() == e.name)
                t = &c;
        QVERIFY(t);
        QCOMPARE(int(e.width), t->width);
        QCOMPARE(int(e.height), t->height);
        QCOMPARE(int(e.mipCount), t->mips);
        QCOMPARE(int(e.dxgiFormat), t->format);
        QCOMPARE(int(e.chunkCount), t->chunks);
        QCOMPARE(int(e.chunkRecordSize), 24);
        // Plain two-dimensional images. The texture in cubeMapLikePeerArchive gets 0x0801, which
        // differs in the lowest bit.
        QCOMPARE(int(e.textureFlags), 0x0800);
        // Mip numbers count from 0, so the last chunk of an 11-level texture must end at 10. With
        // a lower number the smallest levels would be missing from the description.
        QCOMPARE(int(e.items.last().lastMip), t->mips - 1);
        // next is not reset between entries, so the chunks must be contiguous across the whole
        // archive and not just within one texture.
        for (const Item &it : e.items) {
            QCOMPARE(it.offset, next);
            QCOMPARE(it.sentinel, 0xBAADF00Du);
            next += it.packed ? it.packed : it.unpacked;
        }
        // The pixel data, without the DDS header, in chunk order.
        QCOMPARE(decodeEntry(a, e), t->dds.mid(t->dataStart));
    }
}

// Saves a cube map and compares the entry, field by field, with the same texture in an archive
// from the test data. The packed bytes are not compared, since two compressors may give different
// streams for the same pixels.
void TestWriter::cubeMapLikePeerArchive()
{
    KORVO_REQUIRE_TESTDATA("peer-archives/fo4_cubemap_test/in.ba2");
    QTemporaryDir dir;
    const QString src = dir.path() + "/blacksky_e.dds";
    QVERIFY(QFile::copy(testDataPath("peer-archives/fo4_cubemap_test/blacksky_e.dds"), src));
    LooseFileList list;
    LooseFileRoot root; // a single file: named by its bare name
    // The path given is that of the file itself, not of a folder, so the entry's name has no
    // folder part and can equal the one in the peer archive.
    QCOMPARE(scanLooseFolder(list, src, false, root, crcTable(), {}), LooseCode::Added);
    ProgressRecorder rec;
    const QString out = dir.path() + "/out.ba2";
    QCOMPARE(writeCodeNumber(writeArchive(list.recordsForWriter(), out, true, 1, 1, 0, rec.hooks()).code), 1);
    QCOMPARE(int(list[0].flags & 1), 1);

    const Archive mine = parse(readWholeFile(out));
    const Archive peer = parse(readWholeFile(testDataPath("peer-archives/fo4_cubemap_test/in.ba2")));
    QVERIFY(mine.ok);
    QVERIFY(peer.ok);
    const Entry &m = mine.entries[0];
    const Entry &p = peer.entries[0];
    QCOMPARE(m.name, p.name);
    QCOMPARE(m.nameHash, p.nameHash);
    QCOMPARE(m.dirHash, p.dirHash);
    QCOMPARE(m.extension, p.extension);
    QCOMPARE(int(m.textureFlags), 0x0801);
    QCOMPARE(m.textureFlags, p.textureFlags);
    QCOMPARE(m.width, p.width);
    QCOMPARE(m.height, p.height);
    QCOMPARE(m.mipCount, p.mipCount);
    QCOMPARE(m.dxgiFormat, p.dxgiFormat);
    QCOMPARE(m.chunkCount, p.chunkCount);
    QCOMPARE(m.items[0].unpacked, p.items[0].unpacked);
    QCOMPARE(m.items[0].firstMip, p.items[0].firstMip);
    QCOMPARE(m.items[0].lastMip, p.items[0].lastMip);
    // The faces are compared twice: with the peer's decoded data, and with the source file after
    // its 128-byte header. The second check holds even if decodeEntry treated both archives
    // wrongly in the same way.
    const QByteArray faces = decodeEntry(mine, m);
    QCOMPARE(faces, decodeEntry(peer, p));
    QCOMPARE(faces, readWholeFile(src).mid(128));
}

// An empty list is refused before the writer touches anything: its own code, no call of a progress
// hook and no file. The listing includes hidden entries, because the temporaries of a save have
// names that begin with a dot.
void TestWriter::emptyList()
{
    QTemporaryDir dir;
    std::vector<PathRecord> list;
    ProgressRecorder rec;
    QCOMPARE(writeCodeNumber(writeArchive(list, dir.path() + "/out.ba2", false, 2, 1, 0, rec.hooks()).code), -1);
    QVERIFY(rec.events.isEmpty());
    QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

// Cancels once one file is done. The result is 0, apart from success and from the negative error
// codes, and the box is an information, not a warning.
void TestWriter::cancelBeforeSecondFile()
{
    QTemporaryDir dir;
    auto list = layOut(dir, sampleFiles());
    ProgressRecorder rec;
    // rec asks this at each progress value and passes the answer on through its hooks. Value 1
    // means that one file is finished, so there is data in a temporary for the save to drop.
    rec.cancelWhen = [](int value) { return value == 1; };
    const QString out = dir.path() + "/out.ba2";
    const WriteResult result = writeArchive(list, out, false, 2, 1, 0, rec.hooks());
    QCOMPARE(writeCodeNumber(result.code), 0);
    QVERIFY(!QFileInfo::exists(out));
    QVERIFY(leftovers(dir.path()).isEmpty());
    const ResultBox box = writeResultBox(result.code, result.detail);
    QCOMPARE(box.icon, BoxIcon::Information);
    QCOMPARE(box.informativeText, QString("Aborted."));
    // A cancelled run still closes the dialog and lets events be processed before it returns, as a
    // finished one does, so the caller's box does not appear over an open progress dialog.
    QCOMPARE(rec.events.mid(rec.events.size() - 2), QStringList({"close", "events"}));
}

// The old file is no archive and is much shorter than the new one. A full parse and the right
// number of entries show that it was replaced as a whole, not written into.
void TestWriter::saveOverExisting()
{
    QTemporaryDir dir;
    auto list = layOut(dir, sampleFiles());
    const QString out = dir.path() + "/out.ba2";
    QVERIFY(writeWholeFile(out, "an older archive"));
    ProgressRecorder rec;
    QCOMPARE(writeCodeNumber(writeArchive(list, out, false, 2, 1, 0, rec.hooks()).code), 1);
    const Archive a = parse(readWholeFile(out));
    QVERIFY(a.ok);
    QCOMPARE(a.entries.size(), sampleFiles().size());
    QVERIFY(leftovers(dir.path()).isEmpty());
}

// One row for each kind of failure, with its code and the full text of the box. The text is
// compared exactly, so a changed wording in the writer or in the box has to be changed here too.
void TestWriter::failureKeepsExisting_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    // %1 stands for the temporary folder.
    QTest::addColumn<QString>("informative");
    // The system's words for a file and a folder that are not there.
#ifdef Q_OS_WIN
    const QString noFile = qt_error_string(ERROR_FILE_NOT_FOUND);
    // Windows has separate errors for a missing file and for a missing folder on the way to it,
    // whereas POSIX systems report both with the same words. That is why there are two variables.
    const QString noFolder = qt_error_string(ERROR_PATH_NOT_FOUND);
#else
    const QString noFile = "No such file or directory";
    const QString noFolder = noFile;
#endif
    // The + binds tighter than <<, so the system's words are joined to the text before the text
    // goes into the row.
    QTest::newRow("file vanished") << "vanish" << -2
                                   << "Save Archive Error.\n File Open Error.\nFile: %1/mod/b.dds\n"
                                      "Reason: " + noFile;
    QTest::newRow("not a DDS file") << "notdds" << -9
                                    << "Save Archive Error.\n DDS File Error.\nFile: %1/mod/b.dds\n"
                                       "Reason: not a DDS file (it does not begin with \"DDS \")";
    // 128 bytes of header and 2048 of pixels make 2176: 64 by 64 in DXT1 is 16 * 16 blocks of 8
    // bytes. The test cuts off the last byte, leaving 2175.
    QTest::newRow("truncated DDS file") << "truncated" << -9
                                        << "Save Archive Error.\n DDS File Error.\nFile: %1/mod/b.dds\n"
                                           "Reason: truncated: the header and pixel data need 2176 bytes, the file "
                                           "has 2175";
    QTest::newRow("unsupported DDS format") << "format" << -10
                                            << "Save Archive Error.\n \nFile: %1/mod/b.dds\n"
                                               "Reason: unsupported pixel format: FourCC \"DXT2\" (premultiplied "
                                               "alpha, which a texture entry cannot record)";
    // Here the box names the folder, not the archive, since the folder is what is missing.
    QTest::newRow("missing folder for the archive") << "nofolder" << -2
                                                    << "Save Archive Error.\n File Open Error.\nFolder: %1/missing\n"
                                                       "Reason: " + noFolder;
}

// Runs a save that fails in one of five ways and checks that the earlier archive is still there
// byte for byte, that no temporary stays, and that the box names the culprit and the reason.
void TestWriter::failureKeepsExisting()
{
    QFETCH(QString, kind);
    QFETCH(int, code);
    QFETCH(QString, informative);
    QTemporaryDir dir;
    const QByteArray good = DdsBuilder().size(64, 64).fourCC("DXT1").data(patternBytes(2048, 65)).build();
    // The second of three files is the bad one, so there is a good file on either side of it and
    // the box has to pick out the right name.
    QList<Files> files = {{"mod/a.dds", good}, {"mod/b.dds", good}, {"mod/c.dds", good}};
    if (kind == "notdds")
        files[1].bytes = "plain text";
    if (kind == "truncated")
        files[1].bytes = good.left(good.size() - 1);
    // The pixel data is complete for this format, 256 blocks of 16 bytes = 4096, so the refusal
    // can come from the format alone and not from a file that is too short.
    if (kind == "format")
        files[1].bytes = DdsBuilder().size(64, 64).fourCC("DXT2").data(patternBytes(4096, 65)).build();
    auto list = layOut(dir, files);
    // Removed after the scan, so the list still names it and the save is the first to notice.
    if (kind == "vanish")
        QVERIFY(QFile::remove(dir.path() + "/mod/b.dds"));
    const QString out = kind == "nofolder" ? dir.path() + "/missing/out.ba2" : dir.path() + "/out.ba2";
    const QByteArray old = "the archive that was here before";
    // writeWholeFile makes the folders it needs, so writing an old archive here would create the
    // very folder whose absence this row is about.
    if (kind != "nofolder")
        QVERIFY(writeWholeFile(out, old));
    ProgressRecorder rec;
    const WriteResult result = writeArchive(list, out, true, 1, 1, 0, rec.hooks());
    QCOMPARE(writeCodeNumber(result.code), code);
    if (kind != "nofolder")
        QCOMPARE(readWholeFile(out), old);
    QVERIFY(leftovers(dir.path()).isEmpty());
    const ResultBox box = writeResultBox(result.code, result.detail);
    QCOMPARE(box.icon, BoxIcon::Warning);
    QCOMPARE(box.text, QString("Save Archive"));
    QCOMPARE(box.informativeText, informative.arg(dir.path()));
}

// Two rows because the two kinds of archive first open a source file at different points of the
// save, and either open could block on a pipe.
void TestWriter::sourceTurnedPipeIsNamed_data()
{
    QTest::addColumn<bool>("texture");
    QTest::newRow("general: read with the data") << false;
    QTest::newRow("texture: its header read for the plan") << true;
}

// A file that became a pipe after the scan is refused by name: its open
// does not wait for a writer that never comes. The save runs in a child
// that an alarm ends should it wait all the same, so that the test fails
// instead of hanging.
void TestWriter::sourceTurnedPipeIsNamed()
{
#ifdef Q_OS_WIN
    QSKIP("a file cannot be replaced by a pipe on Windows: its named pipes are not in the file system");
#else
    QFETCH(bool, texture);
    QTemporaryDir dir;
    const QByteArray dds = DdsBuilder().size(64, 64).fourCC("DXT1").data(patternBytes(2048, 65)).build();
    const QList<Files> files = texture ? QList<Files>{{"mod/a.dds", dds}, {"mod/b.dds", dds}, {"mod/c.dds", dds}}
                                       : sampleFiles();
    auto list = layOut(dir, files);
    // The pipe takes the place of a file that is in the list already. Its path must be one that
    // the row's set of files contains.
    const QString pipe = dir.path() + (texture ? "/mod/b.dds" : "/mod/meshes/noise.bin");
    const QString out = dir.path() + "/out.ba2";
    const ChildRun run = runInChild([&](int &) {
        ::alarm(300);
        // Done in the child, after the parent's scan. The child has its copy of the list, in which
        // this path was an ordinary file.
        QFile::remove(pipe);
        // A failure to make the pipe comes back as output, so the comparison below fails with "no
        // pipe" instead of testing a file that has merely vanished.
        if (::mkfifo(QFile::encodeName(pipe).constData(), 0644) != 0)
            return QByteArray("no pipe");
        ProgressRecorder rec;
        const WriteResult result = writeArchive(list, out, texture, 1, 1, 0, rec.hooks());
        return QByteArray::number(writeCodeNumber(result.code)) + "\n" +
               writeResultBox(result.code, result.detail).informativeText.toUtf8();
    });
    QCOMPARE(run.status, 0); // -1: the alarm ended a save that waited
    // The child's output is the code, a newline and the box text. -2 is the same code that a
    // vanished file gets; the reason is what tells the two apart.
    QCOMPARE(QString::fromUtf8(run.output),
             QString("-2\nSave Archive Error.\n File Open Error.\nFile: %1\nReason: not a regular file but a pipe")
                 .arg(pipe));
    QVERIFY(!QFileInfo::exists(out));
    QVERIFY(leftovers(dir.path()).isEmpty());
#endif
}

// Both ways of making temporaries, each with a save that succeeds and one that fails, because the
// cleaning up after a failure could take the wrong files as easily as the final replacement.
void TestWriter::userFilesNamedLikeTemporariesSurvive_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("failing");
    QTest::newRow("unnamed temporaries, success") << false << false;
    QTest::newRow("unnamed temporaries, failure") << false << true;
    QTest::newRow("named temporaries, success") << true << false;
    QTest::newRow("named temporaries, failure") << true << true;
}

void TestWriter::userFilesNamedLikeTemporariesSurvive()
{
    QFETCH(bool, named);
    QFETCH(bool, failing);
    // Chooses the kind of temporary for the saves of this test, so it has to be made before the
    // first of them.
    TempFileMode mode(named);
    QTemporaryDir dir;
    auto list = layOut(dir, sampleFiles());
    const QString out = dir.path() + "/out.ba2";
    // Files of the user's that carry the names earlier versions gave their
    // temporaries, and names like the ones a save makes now.
    const QMap<QString, QByteArray> theirs = {{"out.ba2.Korvoer", QByteArray(100000, 'z')},
                                              {"___Korvo.dat", QByteArray(100000, 'y')},
                                              {".korvo-save-000000.tmp", "mine"},
                                              {".korvo-save-0000000000000000.tmp", "mine too"}};
    // Two of these names have the prefix and suffix of the hidden temporaries that a later save
    // removes after a killed one (killedSaveLeftoverRemovedByNextSave). They must stay, so the
    // removal cannot go by prefix and suffix alone.
    for (auto it = theirs.begin(); it != theirs.end(); ++it)
        QVERIFY(writeWholeFile(dir.path() + "/" + it.key(), it.value()));
    const QByteArray old = "older archive";
    QVERIFY(writeWholeFile(out, old));
    if (failing)
        QVERIFY(QFile::remove(dir.path() + "/mod/sounds/a_b.wav")); // the last file
    // While the save runs the old archive is untouched.
    ProgressRecorder rec;
    // Starts empty and is filled from inside the save. If the hook were not reached at value 2, it
    // would stay empty and the comparison with the old archive would fail.
    QByteArray seenDuringSave;
    // The hook that normally decides about Cancel is used to look at the disk in the middle of the
    // save. It returns false so that the save goes on.
    rec.cancelWhen = [&](int value) {
        if (value == 2)
            seenDuringSave = readWholeFile(out);
        return false;
    };
    QCOMPARE(writeCodeNumber(writeArchive(list, out, false, 1, 1, 0, rec.hooks()).code), failing ? -2 : 1);
    QCOMPARE(seenDuringSave, old);
    for (auto it = theirs.begin(); it != theirs.end(); ++it)
        QCOMPARE(readWholeFile(dir.path() + "/" + it.key()), it.value());
    // Whatever is neither one of the user's files nor the archive is reported, so a temporary left
    // under any other name shows up here.
    QCOMPARE(leftoversIn(dir.path(), QStringList(theirs.keys()) << "out.ba2"), QStringList());
    if (failing) {
        QCOMPARE(readWholeFile(out), old);
    } else {
        const Archive a = parse(readWholeFile(out));
        QVERIFY(a.ok);
        QCOMPARE(int(a.count), sampleFiles().size());
    }
}

void TestWriter::destinationWithAnyName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("named");
    QTest::newRow("the old data file's name") << "___Korvo.dat" << false;
    QTest::newRow("the old archive temporary's name") << "x.ba2.Korvoer" << false;
    QTest::newRow("the old data file's name, named temporaries") << "___Korvo.dat" << true;
}

// The destination itself bears a name that temporaries once had. The save must treat it as an
// ordinary archive name, and neither clear it away nor collide with it.
void TestWriter::destinationWithAnyName()
{
    QFETCH(QString, name);
    QFETCH(bool, named);
    TempFileMode mode(named);
    QTemporaryDir dir;
    auto list = layOut(dir, sampleFiles());
    const QString out = dir.path() + "/" + name;
    ProgressRecorder rec;
    QCOMPARE(writeCodeNumber(writeArchive(list, out, false, 2, 1, 0, rec.hooks()).code), 1);
    const Archive a = parse(readWholeFile(out));
    QVERIFY(a.ok);
    QCOMPARE(int(a.count), sampleFiles().size());
    QCOMPARE(leftoversIn(dir.path(), {name}), QStringList());
}

void TestWriter::interleavedSavesIntoOneFolder_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<int>("zlib");
    QTest::newRow("unnamed temporaries, stored") << false << 0;
    QTest::newRow("unnamed temporaries, zlib") << false << 1;
    QTest::newRow("named temporaries, stored") << true << 0;
    QTest::newRow("named temporaries, zlib") << true << 1;
}

// Runs one save inside a progress hook of another, on the same thread, which puts the overlap at
// the same point in each run without any timing.
void TestWriter::interleavedSavesIntoOneFolder()
{
    // A second save into the same folder runs to its end while the first
    // is between two files: neither may see the other's data.
    QFETCH(bool, named);
    QFETCH(int, zlib);
    TempFileMode mode(named);
    QTemporaryDir dir;
    QList<Files> first = sampleFiles();
    QList<Files> second;
    // Sizes from 40000 to 40003 and a different seed for each file, so data that ended up in the
    // wrong archive or at the wrong entry would not compare equal.
    for (int i = 0; i < 4; ++i)
        second << Files{QStringLiteral("other/f%1.bin").arg(i), patternBytes(40000 + i, 50 + uint32_t(i), i % 2 == 0)};
    // The sources go below src, which leaves the top folder to the two archives and their
    // temporaries. A leftover search there then sees what the saves made.
    for (const Files &f : first + second)
        QVERIFY(writeWholeFile(dir.path() + "/src/" + f.name, f.bytes));
    auto listA = sortedLooseList(dir.path() + "/src/mod");
    auto listB = sortedLooseList(dir.path() + "/src/other");
    const QString outA = dir.path() + "/a.ba2";
    const QString outB = dir.path() + "/b.ba2";

    ProgressRecorder recA;
    ProgressRecorder recB;
    // No result code the tests know is -100, so it marks that the second save has not run yet.
    int resultB = -100;
    QStringList namesDuringSave;
    recA.cancelWhen = [&](int value) {
        // The check of resultB keeps the second save to one run even if the first reports value 3
        // again.
        if (value == 3 && resultB == -100) {
            // Listed before the second save starts, so the names can come only from the first one.
            namesDuringSave = leftoversIn(dir.path());
            resultB = writeCodeNumber(writeArchive(listB, outB, false, 2, zlib, 0, recB.hooks()).code);
        }
        return false;
    };
    QCOMPARE(writeCodeNumber(writeArchive(listA, outA, false, 2, zlib, 0, recA.hooks()).code), 1);
    QCOMPARE(resultB, 1);
    // The claim holds for unnamed temporaries alone. Where the file system has none, the save has
    // to use names, and then something may be visible.
    if (!named && unnamedTempFilesIn(dir.path()))
        QCOMPARE(namesDuringSave, QStringList()); // nothing visible while a save runs
    // Pairs each archive with the files it was made from, so both go through the same comparison
    // of content.
    const QList<QPair<QString, QList<Files>>> saves = {{outA, first}, {outB, second}};
    for (const auto &save : saves) {
        const Archive a = parse(readWholeFile(save.first));
        QVERIFY(a.ok);
        QCOMPARE(a.entries.size(), save.second.size());
        for (const Entry &e : a.entries) {
            QByteArray expected;
            for (const Files &f : save.second)
                if (f.name.toUtf8() == e.name)
                    expected = f.bytes;
            QCOMPARE(decodeEntry(a, e), expected);
        }
    }
    QCOMPARE(leftoversIn(dir.path(), {"a.ba2", "b.ba2"}), QStringList());
}

void TestWriter::killedSaveLeavesNothing()
{
    QTemporaryDir dir;
    auto list = layOut(dir, sampleFiles());
    // Without unnamed temporaries a killed save does leave a file; that case belongs to
    // killedSaveLeftoverRemovedByNextSave.
    if (!unnamedTempFilesIn(dir.path()))
        QSKIP("this file system has no unnamed temporary files");
    const QString out = dir.path() + "/out.ba2";
    const QByteArray old = "older archive";
    QVERIFY(writeWholeFile(out, old));
    // The listing before the save, with hidden entries, is what the folder must look like after
    // the kill.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
#ifdef Q_OS_UNIX
    // The save runs in a child because SIGKILL cannot be caught: no destructor and no cleanup code
    // runs, just as in a crash or a power cut to the process.
    const int status = inChild([&] {
        ProgressHooks hooks;
        hooks.setValue = [](int v) {
            if (v == 3)
                raise(SIGKILL); // half the files are in the temporaries
        };
        writeArchive(list, out, false, 2, 1, 0, hooks);
        return 0;
    });
    // -1 stands for a child ended by a signal. A status of 0 would mean that the save ran to its
    // end and the kill point was missed.
    QCOMPARE(status, -1);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    QCOMPARE(readWholeFile(out), old);
#endif
}

// Three moments at which a file with a name exists: an unnamed temporary that has just been given
// one for the rename, a named one in the middle of writing, and a named one that is complete but
// not yet in place.
void TestWriter::killedSaveLeftoverRemovedByNextSave_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<QString>("killAt"); // a step of the save, or "files" when half the files are written
    QTest::newRow("unnamed, between placing and the rename") << false << "link";
    QTest::newRow("named, half the files written") << true << "files";
    QTest::newRow("named, the archive complete") << true << "sync file";
}

// Kills a save at the row's point, checks what it left, and then runs a second save into the same
// folder, which has to clear that away.
void TestWriter::killedSaveLeftoverRemovedByNextSave()
{
    QFETCH(bool, named);
    QFETCH(QString, killAt);
    TempFileMode mode(named);
    QTemporaryDir dir;
    auto list = layOut(dir, sampleFiles());
    // The skip concerns the unnamed row alone; named temporaries need nothing special from the
    // file system.
    if (!named && !unnamedTempFilesIn(dir.path()))
        QSKIP("this file system has no unnamed temporary files");
    const QString out = dir.path() + "/out.ba2";
    // The old archive is needed for the "link" row: in durableReplacement an unnamed temporary
    // goes through a link and then a rename only when there is an archive to replace. For a new
    // archive the link is already the last move.
    const QByteArray old = "older archive";
    QVERIFY(writeWholeFile(out, old));
#ifdef Q_OS_WIN
    // Killed from outside (TerminateProcess) once it has reached the step.
    QProcess child;
    QVERIFY(startChildRole(child, "save files until killed", {dir.path() + "/mod", out, killAt}));
    // Waits until the child says that it has reached the point. Killed sooner, it might not have
    // made its temporary yet, and the count of one below would fail.
    QVERIFY2(waitForLine(child, killAt.toLatin1()), child.readAllStandardError().constData());
    child.kill();
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
#else
    const int status = inChild([&] {
        // Set in the forked child, so the observer ends with it and the saves of the parent are
        // not affected.
        setSaveStepObserver([&](const QString &step) {
            if (step == killAt)
                raise(SIGKILL);
        });
        ProgressHooks hooks;
        hooks.setValue = [&](int v) {
            if (v == 3 && killAt == "files")
                raise(SIGKILL);
        };
        writeArchive(list, out, false, 2, 1, 0, hooks);
        return 0;
    });
    QCOMPARE(status, -1);
#endif
    // The killed save left its hidden temporary; the old archive is whole.
    const QStringList left = leftovers(dir.path());
    // Exactly one file: with more, the save would be leaving several temporaries; with none, the
    // kill would have come at the wrong time and the rest of the test would prove nothing.
    QCOMPARE(left.size(), 1);
    QVERIFY2(left[0].startsWith(".korvo-save-") && left[0].endsWith(".tmp"), qPrintable(left[0]));
    QCOMPARE(readWholeFile(out), old);

    // The next save into the folder removes it.
    ProgressRecorder rec;
    // The destination has another name than that of the killed save, so the removal is shown to
    // work for the folder and not just for a repeated save of the same archive.
    QCOMPARE(writeCodeNumber(writeArchive(list, dir.path() + "/next.ba2", false, 2, 1, 0, rec.hooks()).code), 1);
    QCOMPARE(leftoversIn(dir.path(), {"out.ba2", "next.ba2"}), QStringList());
    QCOMPARE(readWholeFile(out), old);
    QVERIFY(parse(readWholeFile(dir.path() + "/next.ba2")).ok);
}

void TestWriter::replacedArchiveKeepsModeAndGroup_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<int>("mode");
    QTest::newRow("unnamed, 0600") << false << 0600;
    QTest::newRow("named, 0600") << true << 0600;
    QTest::newRow("unnamed, 0640") << false << 0640;
    QTest::newRow("named, 0755") << true << 0755;
    // A read-only archive is replaced all the same: a rename needs write permission for the
    // folder, not for the file it replaces.
    QTest::newRow("unnamed, 0444") << false << 0444;
}

void TestWriter::replacedArchiveKeepsModeAndGroup()
{
#ifdef Q_OS_WIN
    QSKIP("files have no POSIX mode or group on Windows");
#else
    QFETCH(bool, named);
    QFETCH(int, mode);
    TempFileMode temps(named);
    QTemporaryDir dir;
    auto list = layOut(dir, sampleFiles());
    const QString out = dir.path() + "/out.ba2";
    // The calls below take the name as the bytes the file system uses, so it is encoded once here.
    const QByteArray outName = QFile::encodeName(out);
    QVERIFY(writeWholeFile(out, "older archive"));
    QVERIFY(::chmod(outName.constData(), mode_t(mode)) == 0);
    // A group of the user's other than the one new files get: any group
    // for the superuser, else a supplementary group when there is one.
    gid_t group = getegid();
    // The superuser may give a file to any group number, whether or not a group of that number
    // exists, so an arbitrary one will do.
    if (geteuid() == 0) {
        group = 4321;
    } else {
        // With more than 64 groups getgroups fails with -1, the loop does not run and the group
        // stays the process's own. The test then still checks the mode, though the group check no
        // longer tells a kept group from a default one.
        gid_t groups[64];
        const int n = getgroups(64, groups);
        for (int i = 0; i < n; ++i)
            if (groups[i] != getegid())
                group = groups[i];
    }
    // An owner of uid_t(-1) leaves the owner as it is. Changing to the group the file has already
    // is allowed too, so this succeeds without a second group.
    QVERIFY(::chown(outName.constData(), uid_t(-1), group) == 0);

    ProgressRecorder rec;
    QCOMPARE(writeCodeNumber(writeArchive(list, out, false, 2, 1, 0, rec.hooks()).code), 1);
    QVERIFY(parse(readWholeFile(out)).ok);
    struct stat st;
    QCOMPARE(::stat(outName.constData(), &st), 0);
    // Compares the permission bits alone; the rest of st_mode holds the file type.
    QCOMPARE(int(st.st_mode & 0777), mode);
    QCOMPARE(st.st_gid, group);
    QCOMPARE(leftovers(dir.path()), QStringList());
#endif
}

void TestWriter::savedThroughSymbolicLink_data()
{
    // Links are made in the folder "links"; "target" is where the link
    // leads, relative to that folder or in full ("<dir>").
    QTest::addColumn<bool>("named");
    QTest::addColumn<QStringList>("links"); // "name=target", made in order
    QTest::addColumn<QString>("archive"); // the file that gets the new archive, below the test folder
    QTest::addColumn<bool>("existed");
    QTest::newRow("unnamed, beside the link") << false << QStringList{"out.ba2=real.ba2"} << "links/real.ba2" << true;
    QTest::newRow("named, beside the link") << true << QStringList{"out.ba2=real.ba2"} << "links/real.ba2" << true;
    QTest::newRow("unnamed, in another folder")
        << false << QStringList{"out.ba2=../archives/real.ba2"} << "archives/real.ba2" << true;
    QTest::newRow("named, in another folder")
        << true << QStringList{"out.ba2=../archives/real.ba2"} << "archives/real.ba2" << true;
    QTest::newRow("unnamed, in full") << false << QStringList{"out.ba2=<dir>/archives/real.ba2"} << "archives/real.ba2"
                                      << true;
    QTest::newRow("unnamed, a link to a link")
        << false << QStringList{"middle.ba2=../archives/real.ba2", "out.ba2=middle.ba2"} << "archives/real.ba2" << true;
    QTest::newRow("unnamed, to nothing yet")
        << false << QStringList{"out.ba2=../archives/new.ba2"} << "archives/new.ba2" << false;
    QTest::newRow("named, to nothing yet")
        << true << QStringList{"out.ba2=../archives/new.ba2"} << "archives/new.ba2" << false;
}

// Builds the row's links, saves to links/out.ba2 and checks three things: the file at the end of
// the links is the new archive, the links are unchanged, and neither folder holds a temporary.
void TestWriter::savedThroughSymbolicLink()
{
    SKIP_WITHOUT_SYMBOLIC_LINKS();
    QFETCH(bool, named);
    QFETCH(QStringList, links);
    QFETCH(QString, archive);
    QFETCH(bool, existed);
    TempFileMode mode(named);
    QTemporaryDir dir;
    auto list = layOut(dir, sampleFiles());
    const QString d = dir.path() + "/";
    // An old archive is put in both folders, though a row leads to one at most. The other one
    // shows at the end whether the save went to the wrong place.
    QVERIFY(writeWholeFile(d + "links/real.ba2", "older archive"));
    QVERIFY(writeWholeFile(d + "archives/real.ba2", "older archive"));
    QMap<QString, QString> made;
    // A copy of each text, since <dir> is replaced in it. That folder is known only at run time,
    // so the rows cannot hold it.
    for (QString link : links) {
        link.replace("<dir>", dir.path());
        const QString name = link.section('=', 0, 0);
        // Everything after the first "=", so a target may contain that character itself.
        made[name] = link.section('=', 1);
        if (!QFile::link(made[name], d + "links/" + name))
            QSKIP("symbolic links cannot be made here");
    }
    // Checks the set-up: the rows that lead "to nothing yet" really have no file there, and the
    // others do.
    QVERIFY(QFileInfo::exists(d + archive) == existed);
    ProgressRecorder rec;
    QCOMPARE(writeCodeNumber(writeArchive(list, d + "links/out.ba2", false, 2, 1, 0, rec.hooks()).code), 1);
    // The file the links lead to is the new archive; the links stay links.
    const Archive a = parse(readWholeFile(d + archive));
    QVERIFY(a.ok);
    QCOMPARE(int(a.count), sampleFiles().size());
    // Qt gives the target as an absolute path, so the relative text of the row is resolved in the
    // same way: from the folder links, "../archives/real.ba2" becomes <dir>/archives/real.ba2.
    for (auto it = made.begin(); it != made.end(); ++it)
        QCOMPARE(QFile::symLinkTarget(d + "links/" + it.key()),
                 QDir::cleanPath(QDir(d + "links").absoluteFilePath(it.value())));
    // Both folders are searched because a temporary could be made beside the link or beside its
    // target. The links' own names count as expected.
    for (const QString &folder : {QString("links"), QString("archives")}) {
        QStringList keep{"real.ba2", "new.ba2"};
        keep << made.keys();
        QCOMPARE(leftoversIn(d + folder, keep), QStringList());
    }
    // The other old archive is untouched.
    const QString other = archive == "links/real.ba2" ? "archives/real.ba2" : "links/real.ba2";
    QCOMPARE(readWholeFile(d + other), QByteArray("older archive"));
}

void TestWriter::linkLoopRefused()
{
    SKIP_WITHOUT_SYMBOLIC_LINKS();
    QTemporaryDir dir;
    auto list = layOut(dir, sampleFiles());
    const QString out = dir.path() + "/out.ba2";
    // The two links lead to each other, so following them from out.ba2 never arrives at a file.
    if (!QFile::link("loop.ba2", out) || !QFile::link("out.ba2", dir.path() + "/loop.ba2"))
        QSKIP("symbolic links cannot be made here");
    ProgressRecorder rec;
    const WriteResult result = writeArchive(list, out, false, 2, 1, 0, rec.hooks());
    // A loop is reported as a failure to replace and not to open, unlike a pipe or a folder that
    // is there before the save.
    QCOMPARE(result.code, WriteCode::ReplaceError);
    QCOMPARE(writeResultBox(result.code, result.detail).informativeText,
             QString("Save Archive Error.\n File Rename Error.\nFile: %1\nReason: Too many levels of symbolic links")
                 .arg(out));
    // The link must still be the same link: a rename onto its name would have put a regular file
    // in its place.
    QCOMPARE(QFile::symLinkTarget(out), dir.path() + "/loop.ba2");
    QCOMPARE(leftoversIn(dir.path(), {"out.ba2", "loop.ba2"}), QStringList());
}

void TestWriter::destinationNotAFileRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("duringSave"); // made while the files are written, not before the save
    QTest::addColumn<QString>("what");
    QTest::newRow("a pipe") << "pipe" << false << "a pipe or a device";
    QTest::newRow("a link to a pipe") << "link" << false << "a pipe or a device";
    QTest::newRow("a device") << "device" << false << "a pipe or a device";
    QTest::newRow("a folder") << "folder" << false << "a folder";
    QTest::newRow("a pipe made during the save") << "pipe" << true << "a pipe or a device";
    QTest::newRow("a device made during the save") << "device" << true << "a pipe or a device";
}

// Nothing but a regular file or nothing is replaced: a pipe, a device or a
// folder at the destination is refused before any work (no progress range
// is set), and one that appears while the save runs before the rename; it
// is still there, of its kind, afterwards.
void TestWriter::destinationNotAFileRefused()
{
    QFETCH(QString, kind);
    QFETCH(bool, duringSave);
    QFETCH(QString, what);
#ifdef Q_OS_WIN
    // A folder is the one kind of these that Windows keeps in a folder.
    if (kind != "folder")
        QSKIP("Windows has no pipes or devices among the files of a folder");
#else
    if (kind == "device" && geteuid() != 0)
        QSKIP("making a device node needs root");
#endif
    QTemporaryDir dir;
    auto list = layOut(dir, sampleFiles());
    const QString out = dir.path() + "/out.ba2";
    // The object whose kind is checked at the end. For a link that is the pipe it leads to; for
    // the other kinds it is the destination itself.
    const QByteArray node = QFile::encodeName(kind == "link" ? dir.path() + "/pipe" : out);
#ifdef Q_OS_WIN
    const auto make = [&] { return QDir().mkdir(out); };
#else
    // Returns whether the object was made, so the same steps serve before the save and from inside
    // the progress hook.
    const auto make = [&] {
        if (kind == "folder")
            return ::mkdir(node.constData(), 0755) == 0;
        if (kind == "device") // the null device's numbers
            return ::mknod(node.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
        // For "link" the pipe is made first and out then leads to it by a relative name. For a
        // plain pipe, node is already out and no link is needed.
        return ::mkfifo(node.constData(), 0644) == 0 && (kind != "link" || QFile::link("pipe", out));
    };
#endif
    bool made = false;
    // The assignment inside the check is meant: made also tells the hook below that there is
    // nothing left to make.
    if (!duringSave)
        QVERIFY(made = make());
    ProgressRecorder rec;
    auto hooks = rec.hooks();
    // The recorder's own hook is kept and called first, so its record stays complete although
    // setValue is replaced.
    const auto recordValue = hooks.setValue;
    hooks.setValue = [&](int v) {
        recordValue(v);
        // Without the test of made, a second report of value 3 would try again, fail because the
        // name exists, and set made back to false.
        if (duringSave && v == 3 && !made)
            made = make();
    };
    const WriteResult result = writeArchive(list, out, false, 2, 1, 0, hooks);
    QVERIFY(made);
    // The moment decides the code: found before the work it is an open error, found just before
    // the rename a replace error. The reason is worded the same in both.
    QCOMPARE(result.code, duringSave ? WriteCode::ReplaceError : WriteCode::OpenError);
    QCOMPARE(writeResultBox(result.code, result.detail).informativeText,
             QString("Save Archive Error.\n %1\nFile: %2\nReason: the archive must be a regular file, not %3 "
                     "[not-a-file]")
                 .arg(duringSave ? "File Rename Error." : "File Open Error.", out, what));
    // No range was set, so the refusal came before any file was read. During a save the range has
    // been set long before, and the check would not hold.
    if (!duringSave)
        QVERIFY(rec.ranges.isEmpty());
#ifdef Q_OS_WIN
    QVERIFY(QFileInfo(out).isDir());
#else
    struct stat st;
    QCOMPARE(::stat(node.constData(), &st), 0);
    // stat follows links, but node is not a link in any row, so this is the kind of the object
    // itself.
    QVERIFY(kind == "folder" ? S_ISDIR(st.st_mode) : kind == "device" ? S_ISCHR(st.st_mode) : S_ISFIFO(st.st_mode));
#endif
    QCOMPARE(leftoversIn(dir.path(), {"out.ba2", "pipe"}), QStringList());
}

void TestWriter::destinationAmongTheFilesLeftOut()
{
    // An archive saved into the folder it is made from, a second time: the
    // earlier archive is among the files but is not packed into its
    // successor.
    QTemporaryDir dir;
    QList<Files> files = sampleFiles();
    for (const Files &f : files)
        QVERIFY(writeWholeFile(dir.path() + "/" + f.name, f.bytes));
    const QString out = dir.path() + "/mod/out.ba2";
    // Scanned before the archive exists, so the first list holds the sample files and nothing
    // more.
    auto first = sortedLooseList(dir.path() + "/mod");
    ProgressRecorder rec;
    QCOMPARE(writeCodeNumber(writeArchive(first, out, false, 2, 1, 0, rec.hooks()).code), 1);
    auto second = sortedLooseList(dir.path() + "/mod");
    // Shows that the scan does pick up the archive. Without this the count below could be right
    // merely because the list never contained it, and the writer's own check would go untested.
    QCOMPARE(int(second.size()), files.size() + 1);
    QCOMPARE(writeCodeNumber(writeArchive(second, out, false, 2, 1, 0, rec.hooks()).code), 1);
    const Archive a = parse(readWholeFile(out));
    QVERIFY(a.ok);
    QCOMPARE(int(a.count), files.size());
    for (const Entry &e : a.entries)
        QVERIFY(e.name != "mod/out.ba2");
}

void TestWriter::summaryOfEachSave()
{
    // What a save did, as its caller learns it: the entries written, the
    // destination left out, the bytes read and the size of the archive.
    QTemporaryDir dir;
    const QList<Files> files = sampleFiles();
    // Added up from the contents, independently of the writer: the bytes before compression.
    qint64 sourceBytes = 0;
    for (const Files &f : files) {
        QVERIFY(writeWholeFile(dir.path() + "/" + f.name, f.bytes));
        sourceBytes += f.bytes.size();
    }
    const QString out = dir.path() + "/mod/out.ba2";
    // The same settings as in the separate-arguments call further down: general, version 2, zlib
    // 1. If one is changed the other has to follow, or the comparison of bytes fails.
    WriteOptions options;
    options.version = ArchiveVersion::V2;
    options.zlibLevel = 1;
    auto first = sortedLooseList(dir.path() + "/mod");
    WriteSummary summary;
    summary.filesWritten = 99; // filled afresh
    QCOMPARE(writeCodeNumber(writeArchive(first, out, options, ProgressHooks(), &summary).code), 1);
    QCOMPARE(summary.filesWritten, uint64_t(files.size()));
    QCOMPARE(summary.filesLeftOut, uint64_t(0));
    QCOMPARE(summary.filesSharingData, uint64_t(0));
    QCOMPARE(summary.sourceBytes, uint64_t(sourceBytes));
    QCOMPARE(summary.archiveBytes, uint64_t(QFileInfo(out).size()));
    const QByteArray firstBytes = readWholeFile(out);

    // The same save through the overload of separate settings: the same bytes.
    QVERIFY(QFile::remove(out));
    // The earlier archive has been removed, so both saves start with nothing at the destination.
    // The same list is used again, which also shows that a save leaves it fit for another one.
    QCOMPARE(writeCodeNumber(writeArchive(first, out, false, 2, 1, 0, ProgressHooks()).code), 1);
    QCOMPARE(readWholeFile(out), firstBytes);

    auto second = sortedLooseList(dir.path() + "/mod");
    QCOMPARE(writeCodeNumber(writeArchive(second, out, options, ProgressHooks(), &summary).code), 1);
    // The second list is longer by one, the archive itself, yet the number written is unchanged.
    // The extra file shows up in filesLeftOut and its size is not in sourceBytes.
    QCOMPARE(summary.filesWritten, uint64_t(files.size()));
    QCOMPARE(summary.filesLeftOut, uint64_t(1));
    QCOMPARE(summary.sourceBytes, uint64_t(sourceBytes));

    // A failure: how far the save got, and no archive.
    QVERIFY(QFile::remove(dir.path() + "/mod/meshes/sub/tiny.txt"));
    const QString other = dir.path() + "/other.ba2";
    // first still names the file just removed, so the save fails when it gets to it. summary is
    // the one the earlier save filled, so the counts below also show that nothing is carried over
    // from there.
    QCOMPARE(writeArchive(first, other, options, ProgressHooks(), &summary).code, WriteCode::OpenError);
    QVERIFY(summary.filesWritten < uint64_t(files.size()));
    QCOMPARE(summary.archiveBytes, uint64_t(0));
}

// The order is the point. The data is synced before the archive gets its name, so that the name
// does not lead to incomplete data after a power failure, and the folder is synced afterwards so
// that the new name lasts. A link cannot replace an existing file, hence the extra rename when an
// unnamed temporary goes over an archive.
void TestWriter::durableReplacement_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("unnamed, new archive") << false << false << QStringList{"sync file", "link", "sync folder", "box"};
    QTest::newRow("unnamed, over an archive")
        << false << true << QStringList{"sync file", "link", "rename", "sync folder", "box"};
    QTest::newRow("named, new archive") << true << false << QStringList{"sync file", "rename", "sync folder", "box"};
    QTest::newRow("named, over an archive") << true << true << QStringList{"sync file", "rename", "sync folder", "box"};
}

// Records the steps a save reports and compares the whole sequence, so a step that is missing,
// added or out of order fails the test.
void TestWriter::durableReplacement()
{
    QFETCH(bool, named);
    QFETCH(bool, existing);
    QFETCH(QStringList, steps);
    TempFileMode mode(named);
    QTemporaryDir dir;
    auto list = layOut(dir, sampleFiles());
    if (!named && !unnamedTempFilesIn(dir.path()))
        QSKIP("this file system has no unnamed temporary files");
    const QString out = dir.path() + "/out.ba2";
    if (existing)
        QVERIFY(writeWholeFile(out, "older archive"));
    QStringList seen;
    // Holds a reference to the local list, so the observer must not outlive this function.
    setSaveStepObserver([&seen](const QString &step) { seen << step; });
    const WriteResult written = writeArchive(list, out, false, 2, 1, 0, ProgressHooks());
    // The result, for the box that the caller shows after every step.
    seen << (written.code == WriteCode::Complete ? "box" : "failure");
    const int result = writeCodeNumber(written.code);
    // Taken away before the first check: a failing QCOMPARE returns at once, and a later save
    // would then write through a dangling reference.
    setSaveStepObserver({});
    QCOMPARE(result, 1);
    QCOMPARE(seen, steps);
    QVERIFY(parse(readWholeFile(out)).ok);
    QCOMPARE(leftovers(dir.path()), QStringList());
#ifdef Q_OS_UNIX
    // The archive gets the mode of any new file, not a temporary's 0600.
    struct stat st;
    QCOMPARE(stat(QFile::encodeName(out).constData(), &st), 0);
    // The row that replaces an archive expects the same, because the older file was itself created
    // under the current mask.
    QCOMPARE(int(st.st_mode & 0777), int(createdMode()));
#endif
}

void TestWriter::replaceFailureReported_data()
{
    QTest::addColumn<bool>("named");
    QTest::newRow("unnamed temporaries") << false;
    QTest::newRow("named temporaries") << true;
}

// The destination is free when the save starts and a folder with a file in it stands there when
// the archive is to be put in place. The save must give way and leave the folder's content alone.
void TestWriter::replaceFailureReported()
{
    QFETCH(bool, named);
    TempFileMode mode(named);
    QTemporaryDir dir;
    auto list = layOut(dir, sampleFiles());
    // A folder made where the archive should go while the save runs is
    // not replaced: the save began with nothing there.
    const QString out = dir.path() + "/out.ba2";
    ProgressRecorder rec;
    auto hooks = rec.hooks();
    // Replaces the recorder's hook without calling it, so no values are recorded here. The other
    // events still are, and the last check relies on the range.
    hooks.setValue = [&](int v) {
        // writeWholeFile makes the missing folder of its path, so writing keep.txt creates out.ba2
        // as a folder. The test for existence keeps this to a single time.
        if (v == 3 && !QFileInfo::exists(out))
            writeWholeFile(out + "/keep.txt", "keep");
    };
    const WriteResult result = writeArchive(list, out, false, 2, 1, 0, hooks);
    QCOMPARE(result.code, WriteCode::ReplaceError);
    QCOMPARE(readWholeFile(out + "/keep.txt"), QByteArray("keep"));
    QVERIFY(leftovers(dir.path()).isEmpty());
    const ResultBox box = writeResultBox(result.code, result.detail);
    QCOMPARE(box.icon, BoxIcon::Warning);
    QCOMPARE(box.informativeText,
             QString("Save Archive Error.\n File Rename Error.\nFile: %1\nReason: the archive must be a regular "
                     "file, not a folder [not-a-file]")
                 .arg(out));
    // The range 0 to 100 belongs to the end of a successful run, as storedLayout shows, so a
    // failed one must not have set it.
    QVERIFY(!rec.events.contains("range 0 100"));
}

void TestWriter::fileOf4GiBRefused()
{
    QTemporaryDir dir;
    // big.bin is empty when the list is made and grows afterwards. The size that is refused is
    // therefore the one found during the save, not one from the time of the scan.
    auto list = layOut(dir, {{"mod/a.txt", "a"}, {"mod/big.bin", ""}});
    {
        // A sparse file: no disk space is used.
        QFile big(dir.path() + "/mod/big.bin");
        QVERIFY(big.open(QIODevice::ReadWrite));
        // 1 << 32 is 4294967296, the smallest size that a 32-bit size field cannot hold: it would
        // wrap to 0. The number is widened to 64 bits before the shift.
        if (!big.resize(qint64(1) << 32))
            QSKIP("the file system cannot hold a sparse 4 GiB file");
    }
    const QString out = dir.path() + "/out.ba2";
    ProgressRecorder rec;
    // Stored, with no compression, so the file's own length is what counts.
    const WriteResult result = writeArchive(list, out, false, 2, 0, 0, rec.hooks());
    QCOMPARE(result.code, WriteCode::FileTooLarge);
    QVERIFY(!QFileInfo::exists(out));
    QVERIFY(leftovers(dir.path()).isEmpty());
    QCOMPARE(writeResultBox(result.code, result.detail).informativeText, QString("Save Archive Error.\n File Too Large (4 GiB or more).\n"
                                                   "File: %1/mod/big.bin\nReason: 4294967296 bytes")
                                               .arg(dir.path()));
}

void TestWriter::shortWriteInDataCopy()
{
#ifdef Q_OS_WIN
    QSKIP("Windows has no limit on the size of a file a process writes (a Job Object limits memory and time only)");
#else
    // 2000 tiny files: the entry table (72 KB) and the data (20 KB) each fit
    // under the file-size limit, the archive with its data appended does not.
    QTemporaryDir dir;
    QList<Files> files;
    // The table takes 24 + 2000 * 36 = 72024 bytes and the data 2000 * 10 = 20000. Together that
    // is 92024 before any names, over the limit of 80000 that each part alone stays below. Another
    // count or content length has to keep all three relations.
    for (int i = 0; i < 2000; ++i)
        files << Files{QStringLiteral("mod/f%1.txt").arg(i, 4, 10, QLatin1Char('0')),
                       QByteArray(10, char('a' + i % 26))};
    auto list = layOut(dir, files);
    const QString out = dir.path() + "/out.ba2";
    const QByteArray old = "older archive";
    // Written before the limit is lowered, so that the set-up cannot run into it.
    QVERIFY(writeWholeFile(out, old));

    struct rlimit saved;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error, which is
    // what the writer has to handle.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Just the soft limit is lowered. The hard one stays, so the old value can be put back without
    // privileges.
    limited.rlim_cur = 80000;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    ProgressRecorder rec;
    const WriteResult result = writeArchive(list, out, false, 1, 0, 0, rec.hooks());
    // Put back before the checks, because a failing check returns at once and every later test
    // would be left with the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    // A write that fails midway counts as a write error, and the archive that was there is not
    // touched, since the limit struck a temporary.
    QCOMPARE(result.code, WriteCode::WriteError);
    QCOMPARE(readWholeFile(out), old);
    QVERIFY(leftovers(dir.path()).isEmpty());
    // The folder the archive is made in, and the system's reason.
    QCOMPARE(writeResultBox(result.code, result.detail).informativeText,
             QString("Save Archive Error.\n File Write Error.\nFolder: %1\nReason: File too large").arg(dir.path()));
#endif
}

// The small rows must succeed in 400 MiB, so a save may not set aside large buffers regardless of
// its input. The last row asks for more than there is and expects a code of its own for it.
void TestWriter::savesUnderAnAddressSpaceLimit_data()
{
    QTest::addColumn<bool>("texture");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("zlib");
    QTest::addColumn<int>("lz4");
    QTest::addColumn<int>("bigFile"); // MiB; 0: none
    QTest::addColumn<int>("code");
    QTest::newRow("100 KB, zlib") << false << 2 << 6 << 0 << 0 << 1;
    QTest::newRow("100 KB, stored") << false << 1 << 0 << 0 << 0 << 1;
    QTest::newRow("100 KB of textures, LZ4") << true << 3 << 0 << 1 << 0 << 1;
    // Its own buffer fits, its compressed form's does not.
    QTest::newRow("a file larger than the memory left") << false << 2 << 6 << 0 << 300 << -12;
}

// Runs the save in a child that may take a fixed amount of memory beyond what it starts with, and
// reads the code and the box text back from its output.
void TestWriter::savesUnderAnAddressSpaceLimit()
{
    QFETCH(bool, texture);
    QFETCH(int, version);
    QFETCH(int, zlib);
    QFETCH(int, lz4);
    QFETCH(int, bigFile);
    QFETCH(int, code);
    // Sanitizers reserve vast ranges of addresses for their own records, so a limit on address
    // space would hit them and not the save.
    if (underAddressSanitizer() || underThreadSanitizer())
        QSKIP("an address-space limit cannot be combined with a sanitizer");
#ifndef Q_OS_WIN // where the limit is a Job Object's, on what is committed
    const qint64 inUse = addressSpaceInUse();
    // A 0 means that the size could not be read; without it the limit cannot be set relative to
    // what the process already has.
    if (inUse == 0)
        QSKIP("no /proc/self/statm");
#endif
    QTemporaryDir dir;
    QList<Files> files;
    // 128 by 96 in DXT5 is 32 * 24 blocks of 16 bytes = 12288, a complete image. The general rows
    // make 4 * 25000 = 100000 bytes, the 100 KB of their names.
    for (int i = 0; i < 4; ++i)
        files << Files{QStringLiteral("mod/f%1.%2").arg(i).arg(texture ? "dds" : "bin"),
                       texture ? DdsBuilder().size(128, 96).fourCC("DXT5").data(patternBytes(12288, 129)).build()
                               : patternBytes(25000, uint32_t(i), true)};
    auto list = layOut(dir, files);
    if (bigFile) {
        QFile big(dir.path() + "/mod/big.bin");
        QVERIFY(big.open(QIODevice::WriteOnly));
        // Extends the file without writing, so 300 MiB of zeros cost next to no disk space, yet
        // reading them needs the full buffer.
        QVERIFY(big.resize(qint64(bigFile) << 20)); // sparse
        big.close();
        // layOut made its list before big.bin existed, so the folder has to be scanned again or
        // the big file would not be packed.
        list = sortedLooseList(dir.path() + "/mod");
    }
    const QString out = dir.path() + "/out.ba2";
    // Room for the process and 400 MiB more: not for two 512 MiB buffers.
#ifdef Q_OS_WIN
    RoleRun run = runChildRole("save under a memory limit",
                               {dir.path() + "/mod", out, texture ? "1" : "0", QString::number(version),
                                QString::number(zlib), QString::number(lz4), QString::number(qint64(400) << 20)});
    run.output.chop(1); // the end of its line
    // A limit that could not be set is a skip and not a failure; the output then holds the reason.
    if (run.status == kNoAddressLimit)
        QSKIP(run.output.constData());
#else
    // The child is a copy of this process, so it uses the list directly, where the Windows role
    // has to scan the folder again. Its output has the same form in both cases, which lets the
    // checks below be shared.
    const ChildRun run = runUnderAddressLimit(qint64(400) << 20, [&] {
        const WriteResult result = writeArchive(list, out, texture, version, zlib, lz4, ProgressHooks());
        const QString text = writeResultBox(result.code, result.detail).informativeText;
        return QByteArray::number(writeCodeNumber(result.code)) + '\n' + text.toUtf8();
    });
    if (run.status == kAddressLimitTooLow)
        QSKIP(run.output.constData());
#endif
    QVERIFY2(run.status == 0, run.output.constData());
    // Everything before the first newline is the code. The box text of a failure has further
    // newlines, so it is taken as the whole rest.
    QCOMPARE(run.output.left(run.output.indexOf('\n')).toInt(), code);
    const QString text = QString::fromUtf8(run.output.mid(run.output.indexOf('\n') + 1));
    if (code == 1) {
        QCOMPARE(text, QString("Complete."));
        QVERIFY(parse(readWholeFile(out)).ok);
    } else {
        // Compares the beginning alone: the size of the buffer that could not be had follows, and
        // it is not fixed here. The file's name must be there, so that the user learns which one
        // was too large.
        QVERIFY2(text.startsWith(QString("Save Archive Error.\n Out of Memory.\nFile: %1/mod/big.bin\nReason: a "
                                         "buffer of ")
                                     .arg(dir.path())),
                 qPrintable(text));
        // Running out of memory has to end like any other failure, with no archive at the
        // destination and, as checked below for both outcomes, no temporary.
        QVERIFY(!QFileInfo::exists(out));
    }
    QCOMPARE(leftovers(dir.path()), QStringList());
}

// The class is declared in a .cpp file, so the code that Qt's moc makes for it has to be included
// after it, as the last line does. Without that the slots would not be found or the program would
// not link.
KORVO_GUILESS_TEST_MAIN(TestWriter)
#include "test_writer.moc"

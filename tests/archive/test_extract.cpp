// Extraction: decoded contents, DDS headers, result codes and boxes,
// cancel, folders, and entry names that would leave the output folder.
#include "report/extractbox.h"
#include "read/ba2archive.h"
#include "ba2builder.h"
#include "format/ddsheader.h"
#include "format/extractresult.h"
#include "files.h"
#include "progressrecorder.h"
#include "read/verify.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Builds small archives with Ba2Builder, extracts them into a temporary folder and compares the
// files, result code, message box and progress with what is expected. A test that extracts keeps
// its state in one Run: extractInto fills it, then checkBox and the test's own comparisons read
// it, so extraction has to come first. Slots ending in _data supply rows, and the slot of the same
// name without the suffix runs once per row, with a new Run each time. The tests of the result
// texts and of buffer growth extract nothing and call those functions directly.
class ExtractTest : public QObject {
    Q_OBJECT

    // Builds the archive in its own temporary folder and extracts it into
    // "out/" there; returns the code.
    struct Run {
        // Declared first, so it is destroyed last: the folder is deleted after the archive object
        // is gone.
        QTemporaryDir dir;
        Ba2Archive archive;
        ProgressRecorder rec;
        QString out;
        // No row expects -100. If a check in extractInto fails before the extraction, this value
        // stays and the caller's comparison of the code fails too.
        int code = -100;
    };

    // A failing QVERIFY leaves this helper, not the test that called it, so callers compare r.code
    // afterwards. With makeOut false the path is still set but the folder is not made, which
    // missingOutputFolder needs.
    static void extractInto(Run &r, const Ba2Builder &b, bool makeOut = true)
    {
        const QString path = r.dir.filePath("a.ba2");
        QVERIFY(b.writeTo(path));
        QVERIFY2(r.archive.readArchive(path, ProgressHooks()), qPrintable(r.archive.readError));
        // The slash at the end lets tests write r.out + "name" without adding a separator.
        r.out = r.dir.filePath("out") + "/";
        if (makeOut)
            QVERIFY(QDir().mkpath(r.out));
        r.code = extractCodeNumber(r.archive.extractAll(r.out, r.rec.hooks()));
    }

    // Also requires that progress was closed exactly once, whether the run completed, failed or
    // was cancelled. The count belongs to r.rec, so a test that extracts a second time passes a
    // recorder of its own.
    static void checkBox(const Run &r, BoxIcon icon, const QString &info)
    {
        const ResultBox box = extractResultBox(r.archive.extractResult);
        QCOMPARE(box.text, QStringLiteral("Extract All"));
        QCOMPARE(box.icon, icon);
        QCOMPARE(box.informativeText, info);
        QCOMPARE(r.rec.closes, 1);
    }

private slots:
    void generalItemsOfEveryKind_data()
    {
        QTest::addColumn<uint>("version");
        QTest::addRow("v1") << 1u;
        QTest::addRow("v2") << 2u;
        QTest::addRow("v7") << 7u;
    }
    void generalItemsOfEveryKind()
    {
        QFETCH(uint, version);
        QByteArray big;
        // The bytes run 0, 7, 14 and so on modulo 251, so the pattern repeats every 251 bytes:
        // long enough to show misplaced data, regular enough to compress.
        for (int i = 0; i < 100000; ++i)
            big += char(i * 7 % 251);
        Ba2Builder b;
        b.version = version;
        b.addFile("stored.txt", "plain bytes");
        b.addFile("dir/sub/zlib.bin", big, Codec::Zlib);
        b.addFile("dir/sub/second.bin", "next to the first", Codec::Zlib);
        // Backslashes in a stored name separate folders just as slashes do: this entry is read
        // back below as Dir/Back/slash.txt.
        b.addFile("Dir\\Back\\slash.txt", "backslashes");
        // An entry without data must still produce a file, of size 0.
        b.addFile("empty.txt", "");
        Run r;
        extractInto(r, b);
        QCOMPARE(r.code, 1);
        QCOMPARE(readWholeFile(r.out + "stored.txt"), QByteArray("plain bytes"));
        QCOMPARE(readWholeFile(r.out + "dir/sub/zlib.bin"), big);
        QCOMPARE(readWholeFile(r.out + "dir/sub/second.bin"), QByteArray("next to the first"));
        QCOMPARE(readWholeFile(r.out + "Dir/Back/slash.txt"), QByteArray("backslashes"));
        QVERIFY(QFileInfo(r.out + "empty.txt").isFile());
        QCOMPARE(QFileInfo(r.out + "empty.txt").size(), 0);
        checkBox(r, BoxIcon::Information, "Complete.");
        QCOMPARE(extractResultText(r.archive.extractResult), QStringLiteral("Complete."));
        // Progress: value i before entry i, then 100 of 100.
        QCOMPARE(r.rec.ranges, (QList<QPair<int, int>>{{0, 5}, {0, 100}}));
        QCOMPARE(r.rec.values, (QList<int>{0, 1, 2, 3, 4, 100}));
    }

    // Version 3 general archives: their compressed entries are LZ4 blocks
    // under compression method 3 and zlib streams under method 0, like the
    // chunks of a texture archive of the same method.
    void version3GeneralArchives_data()
    {
        QTest::addColumn<uint>("method");
        QTest::addColumn<int>("codec");
        QTest::addRow("LZ4, method 3") << 3u << int(Codec::Lz4);
        QTest::addRow("zlib, method 0") << 0u << int(Codec::Zlib);
    }
    void version3GeneralArchives()
    {
        QFETCH(uint, method);
        QFETCH(int, codec);
        QByteArray big;
        // The shifted index changes the pattern every 1024 bytes: byte 0 is 0, while byte 1024 is
        // 1, since 1024 * 13 has a zero low byte and 1024 >> 10 is 1. Neighbouring stretches
        // therefore differ.
        for (int i = 0; i < 3000000; ++i)
            big += char((i * 13) ^ (i >> 10));
        // One list serves as both the input and the expected output. The compressed flag picks
        // between the row's codec and plain storage, so every row mixes both kinds in one archive.
        struct Source {
            QByteArray name;
            QByteArray data;
            bool compressed;
        };
        const QList<Source> sources{{"sound/a.wav", big, true},
                                    {"sound/b.wav", QByteArray(5000, 'b'), true},
                                    {"stored.txt", "kept as it is", false},
                                    {"empty.txt", "", false},
                                    {"scripts/c.pex", "short", true}};
        Ba2Builder b;
        b.version = 3;
        b.compressionMethod = method;
        for (const Source &s : sources)
            b.addFile(s.name, s.data, s.compressed ? Codec(codec) : Codec::Stored);
        Run r;
        extractInto(r, b);
        QCOMPARE(r.code, 1);
        // The version alone does not decide this: both rows are version 3, and the one with method
        // 0 must answer false.
        QCOMPARE(r.archive.usesLz4(), method == 3);
        for (const Source &s : sources)
            QVERIFY2(readWholeFile(r.out + QString::fromLatin1(s.name)) == s.data, s.name.constData());
        const VerifyReport report = verifyArchive(r.archive);
        // value(0) yields a default issue when the list is empty, so building the message cannot
        // index out of range.
        QVERIFY2(report.intact(), qPrintable(report.issues.value(0).reason));
        QCOMPARE(report.itemsChecked, uint64_t(sources.size() - 1)); // the empty stored entry has no item

        // Texture chunks of a zlib archive of version 3 decode the same way.
        if (method == 0) {
            Ba2Builder t;
            t.version = 3;
            t.compressionMethod = 0;
            t.texture = true;
            // Two chunks, the first compressed to zlib from 64 * 64 / 2 = 2048 bytes, the second
            // 16 bytes given without a codec.
            t.addTexture("t.dds", {TestChunk(big.left(64 * 64 / 2), Codec::Zlib), TestChunk(QByteArray(16, 'm'))})
                .format(71)
                .dimensions(64, 64)
                .mips(2);
            Run rt;
            extractInto(rt, t);
            QCOMPARE(rt.code, 1);
            // The chunks must follow the 128-byte header in order with no gap, so everything from
            // byte 128 on is 2048 + 16 = 2064 bytes.
            QCOMPARE(readWholeFile(rt.out + "t.dds").mid(128), big.left(64 * 64 / 2) + QByteArray(16, 'm'));
        }
    }

    void lz4TexturesWithHeaders()
    {
        // The first two sizes are 64x64 and 32x32 pixels at half a byte each: 2048 and 512 bytes.
        // The third chunk stands for levels 2 to 6 together, which makes seven levels, 64 down to
        // 1.
        QByteArray mip0(64 * 64 / 2, 'a'), mip1(32 * 32 / 2, 'b'), rest(600, 'c');
        // Varying bytes, because a block of one repeated letter would compare equal even with its
        // contents shifted.
        for (int i = 0; i < mip0.size(); ++i)
            mip0[i] = char(i % 13);
        Ba2Builder b;
        b.version = 3;
        b.texture = true;
        b.addTexture("textures/a.dds",
                     {TestChunk(mip0, Codec::Lz4), TestChunk(mip1).mips(1, 1), TestChunk(rest, Codec::Lz4).mips(2, 6)})
            .format(71)
            .dimensions(64, 64)
            .mips(7);
        // 16x16 pixels at one byte each give the 256 bytes.
        b.addTexture("textures/b.dds", {TestChunk(QByteArray(256, 'x'), Codec::Lz4)}).format(98).dimensions(16, 16);
        b.addTexture("textures/none.dds").format(28).dimensions(2, 2);
        Run r;
        extractInto(r, b);
        QCOMPARE(r.code, 1);
        // 148 bytes hold the longer of the two header forms. The function returns how many of them
        // are in use, 128 for this entry, and that many are compared with the start of the file.
        uint8_t header[148];
        prepareDdsHeader(header);
        QCOMPARE(buildDdsHeader(r.archive.entries[0], header), 128);
        const QByteArray a = readWholeFile(r.out + "textures/a.dds");
        QCOMPARE(a, QByteArray(reinterpret_cast<const char *>(header), 128) + mip0 + mip1 + rest);
        const QByteArray bb = readWholeFile(r.out + "textures/b.dds");
        // This format needs the extended DDS header, 20 bytes longer than the plain one: 128 + 20
        // = 148, then the 256 bytes of pixels.
        QCOMPARE(bb.size(), 148 + 256);
        // The extension begins at byte 128 with the format number as a little-endian 32-bit value;
        // 98 is the character code of "b".
        QCOMPARE(bb.mid(128, 4), QByteArray("b\0\0\0", 4));
        QCOMPARE(bb.mid(148), QByteArray(256, 'x'));
        // No chunks: the header alone.
        QCOMPARE(readWholeFile(r.out + "textures/none.dds").size(), 128);
    }

    // Most rows put a good entry before the damaged one, to show that files finished before the
    // failure stay. The row stream copies the builder, so changing it afterwards for the next row
    // leaves earlier rows as they were.
    void failures_data()
    {
        QTest::addColumn<Ba2Builder>("builder");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("detail"); // the line below it: where and why
        QTest::addColumn<QStringList>("written"); // files complete before the failure
        QTest::addColumn<QString>("failing"); // the failing entry's file, "" if not opened

        Ba2Builder b;
        b.addFile("ok.txt", "fine");
        // The stream holds 100 bytes but the entry claims 101, so inflating ends early.
        b.addFile("bad.bin", QByteArray(100, 'z'), Codec::Zlib).declaredSize(101);
        QTest::addRow("zlib one byte short")
            << b << -6 << "Decompress(zlib) Error."
            << "bad.bin: does not inflate (zlib) to its size of 101 bytes" << QStringList{"ok.txt"} << "bad.bin";
        // Now the entry claims 99, one less than the stream yields; too much data is an error just
        // like too little.
        b.entries[1].unpackedOverride = 99;
        QTest::addRow("zlib one byte long")
            << b << -6 << "Decompress(zlib) Error."
            << "bad.bin: does not inflate (zlib) to its size of 99 bytes" << QStringList{"ok.txt"} << "bad.bin";
        // With the override gone the size is the true 100 again, so the bad stream is the sole
        // cause of failure.
        b.entries[1].unpackedOverride.reset();
        // 0x78 0x9c is a valid zlib header, so the error arises in the data behind it and not at
        // the first two bytes.
        b.entries[1].packedOverride = QByteArray("\x78\x9c garbage that is not deflate");
        QTest::addRow("zlib garbage") << b << -6 << "Decompress(zlib) Error."
                                      << "bad.bin: does not inflate (zlib) to its size of 100 bytes"
                                      << QStringList{"ok.txt"} << "bad.bin";

        Ba2Builder t;
        t.version = 3;
        t.texture = true;
        t.addTexture("good.dds", {TestChunk(QByteArray(8, 'g'), Codec::Lz4)}).format(71);
        // The block decodes to 8 bytes while the chunk claims 9. The message counts chunks from 1.
        t.addTexture("bad.dds", {TestChunk(QByteArray(8, 'h'), Codec::Lz4).declaredSize(9u)}).format(71);
        QTest::addRow("lz4 wrong size") << t << -5 << "Decompress(LZ4) Error."
                                        << "bad.dds, chunk 1: does not decode (LZ4) to its size of 9 bytes"
                                        << QStringList{"good.dds"} << "bad.dds";

        Ba2Builder fmt;
        fmt.texture = true;
        fmt.addTexture("fine.dds", {TestChunk(QByteArray(8, 'g'))}).format(71);
        // The format is looked at when its entry's turn comes, not for the whole archive
        // beforehand: fine.dds is expected on disk although this entry fails.
        fmt.addTexture("video.dds", {TestChunk(QByteArray(24, 'v'))}).format(103);
        QTest::addRow("format without a header") << fmt << -8 << "Unsupported DXGI Format 103"
                                                 << "video.dds" << QStringList{"fine.dds"} << "video.dds";
        fmt.entries[1].dxgiFormat = 0;
        QTest::addRow("format 0") << fmt << -8 << "Unsupported DXGI Format 0"
                                  << "video.dds" << QStringList{"fine.dds"} << "video.dds";

        Ba2Builder rd;
        rd.addFile("ok.txt", "fine");
        rd.addFile("outside.bin", "0123456789").at(1u << 30);
        // Taken once and used by both rows below. That works because overriding an offset or a
        // size changes the entry's record, not the length of the file.
        const int size = rd.build().size();
        QTest::addRow("data past the end")
            << rd << -4 << "File Read Error."
            << QStringLiteral("outside.bin: data outside the file (offset 1073741824, 10 bytes, file size %1)")
                   .arg(size)
            << QStringList{"ok.txt"} << "outside.bin";
        rd.entries[1].offsetOverride.reset();
        // A stored entry is read by its unpacked size, so claiming 1000000 bytes runs past the end
        // from a valid offset. The offset 100 in the expected text depends on the data placed
        // before this entry and shifts if that changes.
        rd.entries[1].unpackedOverride = 1000000;
        QTest::addRow("stored size past the end")
            << rd << -4 << "File Read Error."
            << QStringLiteral("outside.bin: data outside the file (offset 100, 1000000 bytes, file size %1)").arg(size)
            << QStringList{"ok.txt"} << "outside.bin";

        Ba2Builder ch;
        ch.texture = true;
        // The second chunk's offset is 2^48 - 1 = 281474976710655, which a 32-bit offset would cut
        // short. The first chunk is readable, yet no t.dds may remain.
        ch.addTexture("t.dds", {TestChunk(QByteArray(8, 'a')),
                                TestChunk(QByteArray(8, 'b'), Codec::Zlib).at(uint64_t(0xFFFFFFFFFFFFull))})
            .format(71);
        // The byte count in the message is the packed size, since that is what would be read, so
        // it is computed with packItem instead of using the 8 unpacked bytes.
        QTest::addRow("chunk past the end")
            << ch << -4 << "File Read Error."
            << QStringLiteral("t.dds, chunk 2: data outside the file (offset 281474976710655, %1 bytes, file size %2)")
                   .arg(packItem(QByteArray(8, 'b'), Codec::Zlib).size())
                   .arg(ch.build().size())
            << QStringList{} << "t.dds";

        // Covers climbing out at once, climbing out after entering a folder, an absolute path, a
        // drive path and a drive-relative path. In the last name the ".." has spaces around it;
        // read without them it would end inside the folder, and it is refused all the same. The
        // rows expect this on every platform.
        for (const char *unsafe : {"../escape.txt", "a/../../escape.txt", "/abs/escape.txt", "c:/escape.txt",
                                   "C:escape.txt", "a/ .. /escape.txt"}) {
            Ba2Builder u;
            u.addFile("first.txt", "first");
            u.addFile(unsafe, "bad");
            QTest::addRow("unsafe name %s", unsafe)
                << u << -7 << QStringLiteral("Unsafe Entry Name: ") + QString::fromUtf8(unsafe)
                << QString::fromUtf8(unsafe) + ": the name leads outside the output folder" << QStringList{"first.txt"}
                << "";
        }
    }
    void failures()
    {
        QFETCH(Ba2Builder, builder);
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(QString, detail);
        QFETCH(QStringList, written);
        QFETCH(QString, failing);
        Run r;
        extractInto(r, builder);
        QCOMPARE(r.code, code);
        // The box shows the text and, on a line below, the detail; extractResultText returns the
        // text without the detail.
        checkBox(r, BoxIcon::Warning, QStringLiteral("Extract All Error.\n ") + text + "\n" + detail);
        QCOMPARE(extractResultText(r.archive.extractResult), text);
        QCOMPARE(r.archive.extractResult.detail, detail);
        for (const QString &w : written)
            QVERIFY2(QFileInfo(r.out + w).isFile(), qPrintable(w));
        // Nothing of the failing entry is left under its name.
        if (!failing.isEmpty())
            QVERIFY(!QFileInfo::exists(r.out + failing));
        // Nothing appears beside the output folder.
        QCOMPARE(QDir(r.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"a.ba2", "out"}));
    }

    // Items larger than a decoding block reach the file in pieces; when one
    // turns out damaged, an earlier file of the entry's name is still
    // there, whole, and nothing of the entry (nor a file of another name).
    void damagedItemOfSeveralBlocksLeavesNothing_data()
    {
        QTest::addColumn<Ba2Builder>("builder");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("kept"); // bytes of the failing entry's file before the run
        // The odd 5 bytes keep the size from being a multiple of a power of two, so the last piece
        // is a short one.
        QByteArray big(3 * 1024 * 1024 + 5, '\0');
        for (int i = 0; i < big.size(); ++i)
            big[i] = char((i * 7) ^ (i >> 9));
        Ba2Builder g;
        // The shortage shows up after all 3145733 bytes have been decoded, when one more is still
        // expected.
        g.addFile("big.bin", big, Codec::Zlib).declaredSize(uint32_t(big.size()) + 1);
        QTest::addRow("zlib stream one byte short") << g << -6 << 96000;
        QByteArray stream = packItem(big, Codec::Zlib);
        // A zlib stream ends with a four-byte Adler-32. Flipping one bit there leaves the data
        // itself correct, so the failure comes at the very end.
        stream[stream.size() - 2] = char(stream[stream.size() - 2] ^ 1); // the checksum
        Ba2Builder c;
        c.addFile("big.bin", big, Codec::Zlib).packedAs(stream);
        QTest::addRow("zlib checksum") << c << -6 << 1;

        Ba2Builder t;
        t.version = 3;
        t.texture = true;
        QByteArray block = packItem(big, Codec::Lz4);
        block.chop(1);
        // The first chunk is sound, so the failure comes when part of the texture has already been
        // decoded.
        t.addTexture("t.dds", {TestChunk(QByteArray(64, 'a'), Codec::Lz4), TestChunk(big, Codec::Lz4).packedAs(block)})
            .format(71);
        QTest::addRow("LZ4 chunk cut short") << t << -5 << 0;
    }
    void damagedItemOfSeveralBlocksLeavesNothing()
    {
        QFETCH(Ba2Builder, builder);
        QFETCH(int, code);
        QFETCH(int, kept);
        Run r;
        // Spelled out here because r.out is empty until extractInto runs, and the earlier file has
        // to be in place before that.
        const QString failing = r.dir.filePath("out/") + QString::fromLatin1(builder.entries[0].name);
        QByteArray before;
        for (int i = 0; i < kept; ++i)
            before += char('A' + i % 26);
        if (kept > 0)
            QVERIFY(writeWholeFile(failing, before));
        extractInto(r, builder);
        QCOMPARE(r.code, code);
        // An earlier file survives with its old bytes, and where there was none, none appears.
        QCOMPARE(QFileInfo::exists(failing), kept > 0);
        if (kept > 0)
            QCOMPARE(readWholeFile(failing), before);
        // Listing the whole folder also catches leftovers under a temporary name.
        QCOMPARE(entriesIn(r.out), kept > 0 ? QStringList{QFileInfo(failing).fileName()} : QStringList());
    }

    void missingOutputFolder()
    {
        Ba2Builder b;
        b.addFile("x.txt", "x");
        Run r;
        extractInto(r, b, false);
        QCOMPARE(r.code, -1);
        checkBox(r, BoxIcon::Warning, "Extract All Error.\n Output Folder Not Found.\n" + r.out + ": does not exist");
        QVERIFY(!QFileInfo::exists(r.out));
        // The folder is checked before the first entry, so no progress value is sent, yet checkBox
        // has just confirmed that progress was closed.
        QVERIFY(r.rec.values.isEmpty());
    }

    void fileThatCannotBeCreated()
    {
        // "clash" is a folder, so a file of that name cannot be created; with
        // no "/" in the name no folder is tried.
        Ba2Builder b;
        b.addFile("clash", "x");
        b.addFile("later.txt", "y");
        Run r;
        const QString path = r.dir.filePath("a.ba2");
        QVERIFY(b.writeTo(path));
        QVERIFY(r.archive.readArchive(path, ProgressHooks()));
        QVERIFY(QDir().mkpath(r.dir.filePath("out/clash")));
        // Passed without a slash at the end. Were it joined to the name as it stands, the path
        // would be "outclash", which could be created, and the code would not be -2.
        const int code = extractCodeNumber(r.archive.extractAll(r.dir.filePath("out"), r.rec.hooks()));
        QCOMPARE(code, -2);
        // The reason comes from the system and varies, so it is taken from the result itself,
        // after the 7 characters of "clash: ". The next check makes sure that prefix is there and
        // some reason follows it.
        checkBox(r, BoxIcon::Warning,
                 "Extract All Error.\n File Open Error.\nclash: " + r.archive.extractResult.detail.mid(7));
        QVERIFY2(r.archive.extractResult.detail.startsWith("clash: ") && r.archive.extractResult.detail.size() > 7,
                 qPrintable(r.archive.extractResult.detail));
        // The first failure ends the run, so the entry after it is not written.
        QVERIFY(!QFileInfo::exists(r.dir.filePath("out/later.txt")));
    }

    void foldersAreCreatedAndFilesOverwritten()
    {
        Ba2Builder b;
        b.addFile("a/b/c.txt", "c");
        b.addFile("a/b/d.txt", "d");
        b.addFile("top.txt", "new content");
        Run r;
        // The old text has 26 characters and the new one 11; without truncation the tail of the
        // old text would remain.
        QVERIFY(writeWholeFile(r.dir.filePath("out/top.txt"), "old content that is longer"));
        extractInto(r, b);
        QCOMPARE(r.code, 1);
        QVERIFY(QFileInfo(r.out + "a/b").isDir());
        QCOMPARE(readWholeFile(r.out + "a/b/c.txt"), QByteArray("c"));
        QCOMPARE(readWholeFile(r.out + "a/b/d.txt"), QByteArray("d"));
        QCOMPARE(readWholeFile(r.out + "top.txt"), QByteArray("new content"));
        // The same archive extracts again into the same folder.
        ProgressRecorder again;
        QCOMPARE(extractCodeNumber(r.archive.extractAll(r.out, again.hooks())), 1);
    }

    void cancelBeforeEntry_data()
    {
        QTest::addColumn<int>("k");
        QTest::addRow("before the first") << 0;
        QTest::addRow("before the third") << 2;
        QTest::addRow("before the last") << 3;
    }
    // The recorder cancels at progress value k, which is sent before entry k. With k = 2, f0 and
    // f1 are written and f2 and f3 are not.
    void cancelBeforeEntry()
    {
        QFETCH(int, k);
        Ba2Builder b;
        for (int i = 0; i < 4; ++i)
            b.addFile(QByteArray("f") + QByteArray::number(i), "data");
        Run r;
        // Has to be set before extractInto, which runs the whole extraction.
        r.rec.cancelAtValue(k);
        extractInto(r, b);
        QCOMPARE(r.code, 0);
        checkBox(r, BoxIcon::Information, "Aborted.");
        for (int i = 0; i < 4; ++i)
            QCOMPARE(QFileInfo::exists(r.out + "f" + QString::number(i)), i < k);
        // A cancelled run stops within the first range and does not reach the closing 0 to 100
        // range.
        QCOMPARE(r.rec.ranges.size(), 1);
    }

    void chosenEntries_data()
    {
        QTest::addColumn<QList<uint>>("indexes");
        QTest::addColumn<QList<uint>>("written"); // in the order the progress values visit them
        QTest::addRow("two of four, out of order") << QList<uint>{2, 0} << QList<uint>{0, 2};
        // Of {3, 3, 1, 99} the repeated 3 counts once and 99 is ignored, as the archive has four
        // entries; what remains is 1, 3 with a progress range of 0 to 2.
        QTest::addRow("repeated and past the end") << QList<uint>{3, 3, 1, 99} << QList<uint>{1, 3};
        // An empty choice is not an error: the run completes and writes nothing.
        QTest::addRow("none") << QList<uint>{} << QList<uint>{};
    }
    // Extracting chosen entries writes those and nothing else, each once in
    // archive order, with the progress range counting the chosen ones.
    void chosenEntries()
    {
        QFETCH(QList<uint>, indexes);
        QFETCH(QList<uint>, written);
        Ba2Builder b;
        for (int i = 0; i < 4; ++i)
            b.addFile(QByteArray("d/f") + QByteArray::number(i), QByteArray("data ") + QByteArray::number(i));
        Run r;
        extractInto(r, b);
        QCOMPARE(r.code, 1);
        ProgressRecorder chosen;
        // A second folder, because the full extraction above has already put all four files in
        // r.out and would hide a wrong choice.
        QTemporaryDir other;
        const QString out = other.path() + "/";
        const std::vector<uint32_t> pick(indexes.begin(), indexes.end());
        QCOMPARE(extractCodeNumber(r.archive.extractEntries(out, pick, chosen.hooks())), 1);
        QCOMPARE(chosen.ranges.first(), qMakePair(0, written.size()));
        for (uint i = 0; i < 4; ++i) {
            const QString path = out + "d/f" + QString::number(i);
            QCOMPARE(QFileInfo::exists(path), written.contains(i));
            if (written.contains(i))
                QCOMPARE(readWholeFile(path), QByteArray("data ") + QByteArray::number(i));
        }
        QCOMPARE(extractResultBox(r.archive.extractResult).informativeText, QString("Complete."));
    }

    // A chosen entry meets the same name checks as in a whole extraction;
    // an unsafe name that is not chosen does not stop the run.
    void chosenEntriesKeepTheNameChecks()
    {
        Ba2Builder b;
        b.addFile("a.txt", "a");
        b.addFile("../evil.txt", "x");
        b.addFile("c.txt", "c");
        Run r;
        extractInto(r, b);
        QCOMPARE(r.code, -7);
        ProgressRecorder rec;
        QCOMPARE(extractCodeNumber(r.archive.extractEntries(r.out, {0, 1, 2}, rec.hooks())), -7);
        // From out/ the name "../evil.txt" would land here, in the folder that holds the archive.
        QVERIFY(!QFileInfo::exists(r.dir.filePath("evil.txt")));
        // Entry 2 was chosen too but comes after the unsafe one, so neither run has written it.
        QVERIFY(!QFileInfo::exists(r.out + "c.txt"));
        ProgressRecorder safe;
        QCOMPARE(extractCodeNumber(r.archive.extractEntries(r.out, {0, 2}, safe.hooks())), 1);
        QCOMPARE(readWholeFile(r.out + "c.txt"), QByteArray("c"));
    }

    // The detail names the entry and the link, with where it leads.
    void symbolicLinksOutOfTheFolderAreNotFollowed_data()
    {
        QTest::addColumn<QString>("link"); // inside out/
        QTest::addColumn<QString>("target"); // relative to the temp folder
        QTest::addColumn<QByteArray>("name");
        QTest::addRow("folder link") << "sub"
                                     << "elsewhere" << QByteArray("sub/file.txt");
        QTest::addRow("file link") << "file.txt"
                                   << "elsewhere/file.txt" << QByteArray("file.txt");
        // Opening the file through this link would create elsewhere/missing.txt; the folder
        // listing at the end of the test would show it.
        QTest::addRow("dangling file link") << "file.txt"
                                            << "elsewhere/missing.txt" << QByteArray("file.txt");
        // Here x and y do not exist yet, so creating the entry's folders must not follow the link
        // either.
        QTest::addRow("deeper below a folder link") << "sub"
                                                    << "elsewhere" << QByteArray("sub/x/y/file.txt");
        QTest::addRow("a link to a link") << "alias"
                                          << "out/sub" << QByteArray("alias/file.txt");
    }
    void symbolicLinksOutOfTheFolderAreNotFollowed()
    {
        SKIP_WITHOUT_SYMBOLIC_LINKS();
        QFETCH(QString, link);
        QFETCH(QString, target);
        QFETCH(QByteArray, name);
        Run r;
        QVERIFY(QDir().mkpath(r.dir.filePath("elsewhere")));
        QVERIFY(writeWholeFile(r.dir.filePath("elsewhere/file.txt"), "original"));
        QVERIFY(QDir().mkpath(r.dir.filePath("out")));
        // QFile::link takes the target first and the link second. For "alias" the target out/sub
        // does not exist yet and is made a few lines below.
        QVERIFY(QFile::link(r.dir.filePath(target), r.dir.filePath("out/") + link));
        // The second link of "a link to a link", which leads out.
        QString outLink = link;
        QString outTarget = r.dir.filePath(target);
        // The message gives the link met first in the entry's name with its direct target, alias
        // -> out/sub, even though it is the second link that leaves the folder.
        if (link == QLatin1String("alias")) {
            QVERIFY(QFile::link(r.dir.filePath("elsewhere"), r.dir.filePath("out/sub")));
            outLink = "alias";
        }
        Ba2Builder b;
        b.addFile(name, "overwritten?");
        extractInto(r, b);
        QCOMPARE(r.code, -7);
        checkBox(r, BoxIcon::Warning,
                 QStringLiteral("Extract All Error.\n Unsafe Entry Name: ") + name + "\n" + name +
                     ": a symbolic link in the output folder leads outside it (" + outLink + " -> " + outTarget +
                     ")");
        QCOMPARE(readWholeFile(r.dir.filePath("elsewhere/file.txt")), QByteArray("original"));
        QCOMPARE(QDir(r.dir.filePath("elsewhere")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"file.txt"});
    }

    // What counts is where a link leads, not that it is one: alias resolves to out/real, so the
    // entry is written there.
    void linksInsideTheFolderAreFine()
    {
        SKIP_WITHOUT_SYMBOLIC_LINKS();
        Run r;
        QVERIFY(QDir().mkpath(r.dir.filePath("out/real")));
        QVERIFY(QFile::link(r.dir.filePath("out/real"), r.dir.filePath("out/alias")));
        Ba2Builder b;
        b.addFile("alias/file.txt", "inside");
        extractInto(r, b);
        QCOMPARE(r.code, 1);
        QCOMPARE(readWholeFile(r.dir.filePath("out/real/file.txt")), QByteArray("inside"));
    }

    // These codes carry no name or detail, so the text of -11 ends right after its colon. Codes -7
    // and -8, whose texts include a name or a format number, are covered by the failure rows.
    void resultTable_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addRow("1") << 1 << "Complete.";
        QTest::addRow("0") << 0 << "Aborted.";
        QTest::addRow("-1") << -1 << "Output Folder Not Found.";
        QTest::addRow("-2") << -2 << "File Open Error.";
        QTest::addRow("-3") << -3 << "File Write Error.";
        QTest::addRow("-4") << -4 << "File Read Error.";
        QTest::addRow("-5") << -5 << "Decompress(LZ4) Error.";
        QTest::addRow("-6") << -6 << "Decompress(zlib) Error.";
        QTest::addRow("-9, no longer given") << -9 << "";
        QTest::addRow("-10") << -10 << "Out of Memory.";
        QTest::addRow("-11") << -11 << "Invalid Entry Name: ";
        QTest::addRow("-12") << -12 << "System Error.";
        QTest::addRow("-42") << -42 << "";
    }
    void resultTable()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(extractResultText(ExtractCode(code)), text);
        const ResultBox box = extractResultBox(ExtractCode(code));
        QCOMPARE(box.text, QStringLiteral("Extract All"));
        // Being cancelled (0) is shown as information, like success. A code without a text, such
        // as -42, still gets the warning box.
        QCOMPARE(box.icon, code >= 0 ? BoxIcon::Information : BoxIcon::Warning);
        QCOMPARE(box.informativeText, code >= 0 ? text : QStringLiteral("Extract All Error.\n ") + text);
    }

    void bufferGrowth()
    {
        Ba2ItemBuffers buffers;
        // 0x20000000 is 536870912 bytes; a request below that leaves the capacity as it is.
        QCOMPARE(buffers.capacity, uint64_t(0x20000000));
        QVERIFY(buffers.reserve(100));
        QCOMPARE(buffers.capacity, uint64_t(0x20000000));
        const uint64_t big = 0x20000000ull + 10;
        QVERIFY(buffers.reserve(big));
        // Growth adds 4096 bytes to the size asked for: 536870922 becomes 536875018.
        QCOMPARE(buffers.capacity, big + 4096);
        char *const a = buffers.a;
        // A request for 4000 bytes more still fits in those 4096, so neither the pointer nor the
        // capacity may change.
        QVERIFY(buffers.reserve(big + 4000));
        QCOMPARE(buffers.a, a);
        QCOMPARE(buffers.capacity, big + 4096);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed; the boxes are compared as
// plain values.
QTEST_GUILESS_MAIN(ExtractTest)
#include "test_extract.moc"

// Extraction: decoded contents, DDS headers, result codes and boxes,
// cancel, folders, and entry names that would leave the output folder.
#include "ba2archive.h"
#include "ba2builder.h"
#include "ddsheader.h"
#include "extractresult.h"
#include "files.h"
#include "progressrecorder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class ExtractTest : public QObject {
    Q_OBJECT

    // Builds the archive in its own temporary folder and extracts it into
    // "out/" there; returns the code.
    struct Run {
        QTemporaryDir dir;
        Ba2Archive archive;
        ProgressRecorder rec;
        QString out;
        int code = -100;
    };

    static void extractInto(Run &r, const Ba2Builder &b, bool makeOut = true)
    {
        const QString path = r.dir.filePath("a.ba2");
        QVERIFY(b.writeTo(path));
        QVERIFY2(r.archive.readArchive(path, ProgressHooks()), qPrintable(r.archive.readError));
        r.out = r.dir.filePath("out") + "/";
        if (makeOut)
            QVERIFY(QDir().mkpath(r.out));
        r.code = r.archive.extractAll(r.out, r.rec.hooks());
    }

    static void checkBox(const Run &r, BoxIcon icon, const QString &info)
    {
        QCOMPARE(r.rec.boxes.size(), 1);
        QCOMPARE(r.rec.boxes[0].text, QStringLiteral("Extract All"));
        QCOMPARE(r.rec.boxes[0].icon, icon);
        QCOMPARE(r.rec.boxes[0].informativeText, info);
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
        for (int i = 0; i < 100000; ++i)
            big += char(i * 7 % 251);
        Ba2Builder b;
        b.version = version;
        b.addFile("stored.txt", "plain bytes");
        b.addFile("dir/sub/zlib.bin", big, Codec::Zlib);
        b.addFile("dir/sub/second.bin", "next to the first", Codec::Zlib);
        b.addFile("Dir\\Back\\slash.txt", "backslashes");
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
        QCOMPARE(r.archive.extractMessage, QStringLiteral("Complete."));
        // Progress: value i before entry i, then 100 of 100.
        QCOMPARE(r.rec.ranges, (QList<QPair<int, int>>{{0, 5}, {0, 100}}));
        QCOMPARE(r.rec.values, (QList<int>{0, 1, 2, 3, 4, 100}));
    }

    void lz4TexturesWithHeaders()
    {
        QByteArray mip0(64 * 64 / 2, 'a'), mip1(32 * 32 / 2, 'b'), rest(600, 'c');
        for (int i = 0; i < mip0.size(); ++i)
            mip0[i] = char(i % 13);
        Ba2Builder b;
        b.version = 3;
        b.texture = true;
        b.addTexture("textures/a.dds", 71, 64, 64, 7,
                     {TestChunk{mip0, Codec::Lz4, 0, 0, {}, {}, {}}, TestChunk{mip1, Codec::Stored, 1, 1, {}, {}, {}},
                      TestChunk{rest, Codec::Lz4, 2, 6, {}, {}, {}}});
        b.addTexture("textures/b.dds", 98, 16, 16, 1, {TestChunk{QByteArray(256, 'x'), Codec::Lz4, 0, 0, {}, {}, {}}});
        b.addTexture("textures/none.dds", 28, 2, 2, 1, {});
        Run r;
        extractInto(r, b);
        QCOMPARE(r.code, 1);
        uint8_t header[148];
        prepareDdsHeader(header);
        QCOMPARE(buildDdsHeader(r.archive.entries[0], header), 128);
        const QByteArray a = readWholeFile(r.out + "textures/a.dds");
        QCOMPARE(a, QByteArray(reinterpret_cast<const char *>(header), 128) + mip0 + mip1 + rest);
        const QByteArray bb = readWholeFile(r.out + "textures/b.dds");
        QCOMPARE(bb.size(), 148 + 256);
        QCOMPARE(bb.mid(128, 4), QByteArray("b\0\0\0", 4));
        QCOMPARE(bb.mid(148), QByteArray(256, 'x'));
        // No chunks: the header alone.
        QCOMPARE(readWholeFile(r.out + "textures/none.dds").size(), 128);
    }

    void failures_data()
    {
        QTest::addColumn<Ba2Builder>("builder");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("written"); // files complete before the failure
        QTest::addColumn<QString>("failing"); // the failing entry's file, "" if not opened

        Ba2Builder b;
        b.addFile("ok.txt", "fine");
        b.addFile("bad.bin", QByteArray(100, 'z'), Codec::Zlib).unpackedOverride = 101;
        QTest::addRow("zlib one byte short")
            << b << -6 << "Decompress(zlib) Error." << QStringList{"ok.txt"} << "bad.bin";
        b.entries[1].unpackedOverride = 99;
        QTest::addRow("zlib one byte long")
            << b << -6 << "Decompress(zlib) Error." << QStringList{"ok.txt"} << "bad.bin";
        b.entries[1].unpackedOverride.reset();
        b.entries[1].packedOverride = QByteArray("\x78\x9c garbage that is not deflate");
        QTest::addRow("zlib garbage") << b << -6 << "Decompress(zlib) Error." << QStringList{"ok.txt"} << "bad.bin";

        Ba2Builder t;
        t.version = 3;
        t.texture = true;
        t.addTexture("good.dds", 71, 4, 4, 1, {TestChunk{QByteArray(8, 'g'), Codec::Lz4, 0, 0, {}, {}, {}}});
        t.addTexture("bad.dds", 71, 4, 4, 1, {TestChunk{QByteArray(8, 'h'), Codec::Lz4, 0, 0, {}, {}, 9u}});
        QTest::addRow("lz4 wrong size") << t << -5 << "Decompress(LZ4) Error." << QStringList{"good.dds"} << "bad.dds";

        Ba2Builder g3;
        g3.version = 3;
        g3.addFile("stored.txt", "kept");
        g3.addFile("packed.txt", "compressed", Codec::Lz4);
        g3.addFile("after.txt", "never");
        QTest::addRow("v3 compressed general")
            << g3 << -9 << "Ver.3 General." << QStringList{"stored.txt"} << "packed.txt";

        Ba2Builder fmt;
        fmt.texture = true;
        fmt.addTexture("fine.dds", 71, 4, 4, 1, {TestChunk{QByteArray(8, 'g'), Codec::Stored, 0, 0, {}, {}, {}}});
        fmt.addTexture("video.dds", 103, 4, 4, 1, {TestChunk{QByteArray(24, 'v'), Codec::Stored, 0, 0, {}, {}, {}}});
        QTest::addRow("format without a header")
            << fmt << -8 << "Unsupported DXGI Format 103" << QStringList{"fine.dds"} << "video.dds";
        fmt.entries[1].dxgiFormat = 0;
        QTest::addRow("format 0") << fmt << -8 << "Unsupported DXGI Format 0" << QStringList{"fine.dds"} << "video.dds";

        Ba2Builder rd;
        rd.addFile("ok.txt", "fine");
        rd.addFile("outside.bin", "0123456789").offsetOverride = 1u << 30;
        QTest::addRow("data past the end") << rd << -4 << "File Read Error." << QStringList{"ok.txt"} << "outside.bin";
        rd.entries[1].offsetOverride.reset();
        rd.entries[1].unpackedOverride = 1000000;
        QTest::addRow("stored size past the end")
            << rd << -4 << "File Read Error." << QStringList{"ok.txt"} << "outside.bin";

        Ba2Builder ch;
        ch.texture = true;
        ch.addTexture("t.dds", 71, 4, 4, 1,
                      {TestChunk{QByteArray(8, 'a'), Codec::Stored, 0, 0, {}, {}, {}},
                       TestChunk{QByteArray(8, 'b'), Codec::Zlib, 0, 0, {}, uint64_t(0xFFFFFFFFFFFFull), {}}});
        QTest::addRow("chunk past the end") << ch << -4 << "File Read Error." << QStringList{} << "t.dds";

        for (const char *unsafe : {"../escape.txt", "a/../../escape.txt", "/abs/escape.txt", "c:/escape.txt",
                                   "C:escape.txt", "a/ .. /escape.txt"}) {
            Ba2Builder u;
            u.addFile("first.txt", "first");
            u.addFile(unsafe, "bad");
            QTest::addRow("unsafe name %s", unsafe)
                << u << -7 << QStringLiteral("Unsafe Entry Name: ") + QString::fromUtf8(unsafe)
                << QStringList{"first.txt"} << "";
        }
    }
    void failures()
    {
        QFETCH(Ba2Builder, builder);
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(QStringList, written);
        QFETCH(QString, failing);
        Run r;
        extractInto(r, builder);
        QCOMPARE(r.code, code);
        checkBox(r, BoxIcon::Warning, QStringLiteral("Extract All Error.\n ") + text);
        QCOMPARE(r.archive.extractMessage, text);
        for (const QString &w : written)
            QVERIFY2(QFileInfo(r.out + w).isFile(), qPrintable(w));
        if (!failing.isEmpty()) {
            QVERIFY(QFileInfo(r.out + failing).isFile());
            // Nothing of the failing item is written (a texture keeps its header
            // and earlier chunks).
            if (!builder.texture)
                QCOMPARE(QFileInfo(r.out + failing).size(), 0);
        }
        // Nothing appears beside the output folder.
        QCOMPARE(QDir(r.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"a.ba2", "out"}));
    }

    void missingOutputFolder()
    {
        Ba2Builder b;
        b.addFile("x.txt", "x");
        Run r;
        extractInto(r, b, false);
        QCOMPARE(r.code, -1);
        checkBox(r, BoxIcon::Warning, "Extract All Error.\n System Error.");
        QVERIFY(!QFileInfo::exists(r.out));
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
        const int code = r.archive.extractAll(r.dir.filePath("out"), r.rec.hooks());
        QCOMPARE(code, -2);
        checkBox(r, BoxIcon::Warning, "Extract All Error.\n File Open Error.");
        QVERIFY(!QFileInfo::exists(r.dir.filePath("out/later.txt")));
    }

    void foldersAreCreatedAndFilesOverwritten()
    {
        Ba2Builder b;
        b.addFile("a/b/c.txt", "c");
        b.addFile("a/b/d.txt", "d");
        b.addFile("top.txt", "new content");
        Run r;
        QVERIFY(writeWholeFile(r.dir.filePath("out/top.txt"), "old content that is longer"));
        extractInto(r, b);
        QCOMPARE(r.code, 1);
        QVERIFY(QFileInfo(r.out + "a/b").isDir());
        QCOMPARE(readWholeFile(r.out + "a/b/c.txt"), QByteArray("c"));
        QCOMPARE(readWholeFile(r.out + "a/b/d.txt"), QByteArray("d"));
        QCOMPARE(readWholeFile(r.out + "top.txt"), QByteArray("new content"));
        // The same archive extracts again into the same folder.
        ProgressRecorder again;
        QCOMPARE(r.archive.extractAll(r.out, again.hooks()), 1);
    }

    void cancelBeforeEntry_data()
    {
        QTest::addColumn<int>("k");
        QTest::addRow("before the first") << 0;
        QTest::addRow("before the third") << 2;
        QTest::addRow("before the last") << 3;
    }
    void cancelBeforeEntry()
    {
        QFETCH(int, k);
        Ba2Builder b;
        for (int i = 0; i < 4; ++i)
            b.addFile(QByteArray("f") + QByteArray::number(i), "data");
        Run r;
        r.rec.cancelAtValue(k);
        extractInto(r, b);
        QCOMPARE(r.code, 0);
        checkBox(r, BoxIcon::Information, "Aborted.");
        for (int i = 0; i < 4; ++i)
            QCOMPARE(QFileInfo::exists(r.out + "f" + QString::number(i)), i < k);
        QCOMPARE(r.rec.ranges.size(), 1);
    }

    void symbolicLinksOutOfTheFolderAreNotFollowed_data()
    {
        QTest::addColumn<QString>("link"); // inside out/
        QTest::addColumn<QString>("target"); // relative to the temp folder
        QTest::addColumn<QByteArray>("name");
        QTest::addRow("folder link") << "sub"
                                     << "elsewhere" << QByteArray("sub/file.txt");
        QTest::addRow("file link") << "file.txt"
                                   << "elsewhere/file.txt" << QByteArray("file.txt");
        QTest::addRow("dangling file link") << "file.txt"
                                            << "elsewhere/missing.txt" << QByteArray("file.txt");
        QTest::addRow("deeper below a folder link") << "sub"
                                                    << "elsewhere" << QByteArray("sub/x/y/file.txt");
    }
    void symbolicLinksOutOfTheFolderAreNotFollowed()
    {
        QFETCH(QString, link);
        QFETCH(QString, target);
        QFETCH(QByteArray, name);
        Run r;
        QVERIFY(QDir().mkpath(r.dir.filePath("elsewhere")));
        QVERIFY(writeWholeFile(r.dir.filePath("elsewhere/file.txt"), "original"));
        QVERIFY(QDir().mkpath(r.dir.filePath("out")));
        QVERIFY(QFile::link(r.dir.filePath(target), r.dir.filePath("out/") + link));
        Ba2Builder b;
        b.addFile(name, "overwritten?");
        extractInto(r, b);
        QCOMPARE(r.code, -7);
        checkBox(r, BoxIcon::Warning, QStringLiteral("Extract All Error.\n Unsafe Entry Name: ") + name);
        QCOMPARE(readWholeFile(r.dir.filePath("elsewhere/file.txt")), QByteArray("original"));
        QCOMPARE(QDir(r.dir.filePath("elsewhere")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"file.txt"});
    }

    void linksInsideTheFolderAreFine()
    {
        Run r;
        QVERIFY(QDir().mkpath(r.dir.filePath("out/real")));
        QVERIFY(QFile::link(r.dir.filePath("out/real"), r.dir.filePath("out/alias")));
        Ba2Builder b;
        b.addFile("alias/file.txt", "inside");
        extractInto(r, b);
        QCOMPARE(r.code, 1);
        QCOMPARE(readWholeFile(r.dir.filePath("out/real/file.txt")), QByteArray("inside"));
    }

    void resultTable_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addRow("1") << 1 << "Complete.";
        QTest::addRow("0") << 0 << "Aborted.";
        QTest::addRow("-1") << -1 << "System Error.";
        QTest::addRow("-2") << -2 << "File Open Error.";
        QTest::addRow("-3") << -3 << "File Write Error.";
        QTest::addRow("-4") << -4 << "File Read Error.";
        QTest::addRow("-5") << -5 << "Decompress(LZ4) Error.";
        QTest::addRow("-6") << -6 << "Decompress(zlib) Error.";
        QTest::addRow("-9") << -9 << "Ver.3 General.";
        QTest::addRow("-10") << -10 << "Out of Memory.";
        QTest::addRow("-42") << -42 << "";
    }
    void resultTable()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(extractResultText(code), text);
        const ResultBox box = extractResultBox(code);
        QCOMPARE(box.text, QStringLiteral("Extract All"));
        QCOMPARE(box.icon, code >= 0 ? BoxIcon::Information : BoxIcon::Warning);
        QCOMPARE(box.informativeText, code >= 0 ? text : QStringLiteral("Extract All Error.\n ") + text);
    }

    void bufferGrowth()
    {
        Ba2ItemBuffers buffers;
        QCOMPARE(buffers.capacity, uint64_t(0x20000000));
        QVERIFY(buffers.reserve(100));
        QCOMPARE(buffers.capacity, uint64_t(0x20000000));
        const uint64_t big = 0x20000000ull + 10;
        QVERIFY(buffers.reserve(big));
        QCOMPARE(buffers.capacity, big + 4096);
        char *const a = buffers.a;
        QVERIFY(buffers.reserve(big + 4000));
        QCOMPARE(buffers.a, a);
        QCOMPARE(buffers.capacity, big + 4096);
    }
};

QTEST_GUILESS_MAIN(ExtractTest)
#include "test_extract.moc"

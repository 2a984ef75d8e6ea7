// The verifier: every item decoded in memory, damaged entries named with
// their reason, nothing written.
#include "read/ba2archive.h"
#include "ba2builder.h"
#include "format/extractresult.h"
#include "files.h"
#include "sanitizer.h"
#include "read/verify.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test keeps column values as metatypes; this declaration lets QVector<ExtractCode> be a column
// and be fetched again.
Q_DECLARE_METATYPE(ExtractCode)

class VerifyTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Each call overwrites the same v.ba2, so the folder holds one file however many archives a
    // test checks. An unreadable fixture ends the whole run through qFatal, because QVERIFY
    // returns without a value and cannot be used in a function that must return a report.
    VerifyReport verify(const Ba2Builder &b)
    {
        const QString path = writeFixture(m_dir, "v.ba2", b.build());
        Ba2Archive a;
        if (!a.readArchive(path, ProgressHooks()))
            qFatal("fixture not readable: %s", qPrintable(a.readError));
        return verifyArchive(a);
    }

private slots:
    void soundArchives()
    {
        Ba2Builder g;
        g.addFile("a.txt", QByteArray(5000, 'a'), Codec::Zlib);
        g.addFile("b.txt", "stored");
        // The empty file has nothing to decode and is not counted, so three entries give two
        // checked items.
        g.addFile("empty.txt", "");
        VerifyReport r = verify(g);
        QVERIFY(r.intact());
        QCOMPARE(r.itemsChecked, uint64_t(2));

        Ba2Builder t;
        t.version = 3;
        t.texture = true;
        // Items are counted by chunk, so this single texture gives two. The chunk sizes fit one
        // byte per pixel: 64 for the 8 by 8 level and 16 for the 4 by 4 one.
        t.addTexture("t.dds", {TestChunk(QByteArray(64, 'x'), Codec::Lz4), TestChunk(QByteArray(16, 'y')).mips(1, 1)})
            .format(98)
            .dimensions(8, 8)
            .mips(2);
        r = verify(t);
        QVERIFY(r.intact());
        QCOMPARE(r.itemsChecked, uint64_t(2));
        // The fixture is still the only file, so verifying wrote nothing beside it.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"v.ba2"});
    }

    void damage_data()
    {
        QTest::addColumn<Ba2Builder>("builder");
        QTest::addColumn<int>("index");
        QTest::addColumn<QVector<ExtractCode>>("codes");
        QTest::addColumn<QString>("reason");

        Ba2Builder g;
        g.addFile("fine.txt", "fine");
        // The stream inflates to 100 bytes but the entry declares 101. The sound entries on both
        // sides show that the damage is pinned to index 1 and that checking goes on after it.
        g.addFile("bad.bin", QByteArray(100, 'z'), Codec::Zlib).unpackedOverride = 101;
        g.addFile("also fine.txt", "ok");
        QTest::addRow("zlib short") << g << 1 << QVector<ExtractCode>{ExtractCode::ZlibError}
                                    << "does not inflate (zlib) to its size of 101 bytes";
        // A row keeps its own copy of the builder, so g can be changed for the next one. The
        // earlier override is taken back first, leaving the offset as the only damage.
        g.entries[1].unpackedOverride.reset();
        // 1 shifted left by 40 is 1099511627776, the offset named in the reason and far beyond the
        // end of the file.
        g.entries[1].offsetOverride = 1ull << 40;
        QTest::addRow("outside the file")
            << g << 1 << QVector<ExtractCode>{ExtractCode::ReadError}
            << QStringLiteral("data outside the file (offset 1099511627776, %1 bytes, file size %2)")
                   .arg(packItem(QByteArray(100, 'z'), Codec::Zlib).size())
                   .arg(g.build().size());

        // A version 3 archive of method 0 holds zlib streams, whatever else
        // its items may be.
        Ba2Builder g3;
        g3.version = 3;
        // The method belongs to the archive, not to the item, so the LZ4 data below is read as
        // zlib and the expected code is ZlibError, not Lz4Error.
        g3.compressionMethod = 0;
        g3.addFile("stored.txt", "x");
        g3.addFile("packed.txt", "yyyy", Codec::Lz4);
        QTest::addRow("LZ4 item in a v3 zlib archive")
            << g3 << 1 << QVector<ExtractCode>{ExtractCode::ZlibError} << "does not inflate (zlib) to its size of 4 bytes";

        Ba2Builder t;
        t.version = 3;
        t.texture = true;
        t.addTexture("ok.dds", {TestChunk(QByteArray(8, 'o'), Codec::Lz4)}).format(71);
        // The second chunk decodes to 8 bytes but declares 7. The reason counts chunks from 1, so
        // chunks[1] is reported as "chunk 2".
        t.addTexture("lz4.dds",
                     {TestChunk(QByteArray(8, 'o')), TestChunk(QByteArray(8, 'p'), Codec::Lz4).declaredSize(7u)})
            .format(71);
        QTest::addRow("lz4 size") << t << 1 << QVector<ExtractCode>{ExtractCode::Lz4Error}
                                  << "chunk 2: does not decode (LZ4) to its size of 7 bytes";
        t.entries[1].chunks[1].unpackedOverride.reset();
        t.entries[1].dxgiFormat = 200;
        QTest::addRow("format") << t << 1 << QVector<ExtractCode>{ExtractCode::UnsupportedFormat}
                                << "texture format 200 cannot be described by a DDS header";

        Ba2Builder u;
        // The content is sound and only the name is wrong; the verifier has to report it although
        // it writes no file that could land outside.
        u.addFile("../up.txt", "x");
        QTest::addRow("unsafe name") << u << 0 << QVector<ExtractCode>{ExtractCode::UnsafeName}
                                     << "the name leads outside the output folder";
    }
    void damage()
    {
        QFETCH(Ba2Builder, builder);
        QFETCH(int, index);
        QFETCH(QVector<ExtractCode>, codes);
        QFETCH(QString, reason);
        const VerifyReport r = verify(builder);
        QVERIFY(!r.intact());
        // Exactly one issue is expected, so a sound neighbour reported by mistake fails the row as
        // well.
        QCOMPARE(r.issues.size(), 1);
        QCOMPARE(int(r.issues[0].index), index);
        QCOMPARE(r.issues[0].name, QString::fromLatin1(builder.entries[index].name));
        QCOMPARE(r.issues[0].codes, codes);
        QCOMPARE(r.issues[0].reason, reason);
    }

    void mutatedArchivesAgreeWithExtraction();
};

// Damaged copies of small archives: the reader either refuses them with a
// reason or reads them, and then the verifier and the extraction agree.
// Damage that verify cannot see from the archive alone (an output file
// that cannot be created) is the only failure an intact report may meet.
void VerifyTest::mutatedArchivesAgreeWithExtraction()
{
    Ba2Builder g;
    g.addFile("a/one.txt", QByteArray(300, 'o'), Codec::Zlib);
    g.addFile("two.txt", "stored bytes");
    Ba2Builder t;
    t.version = 3;
    t.texture = true;
    t.addTexture("t.dds", {TestChunk(QByteArray(32, 'x'), Codec::Lz4), TestChunk(QByteArray(8, 'y')).mips(1, 1)})
        .format(71)
        .dimensions(8, 8)
        .mips(2);
    // Both counts run over the two originals together. With 600 rounds the final check needs more
    // than 100 read and more than 50 intact; with 80 rounds, more than 13 and 6.
    int read = 0, intact = 0;
    uint32_t x = 12345;
    // A fixed seed makes every run damage the same bytes, so a failure can be repeated. The
    // unsigned product wraps modulo 2^32 by definition, and the shift drops the low bits, which
    // repeat soonest in such a generator.
    auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    };
    // Each extraction maps two 512 MiB buffers, which the sanitizer
    // shadows page by page; fewer rounds keep the run short.
    const int rounds = underAddressSanitizer() ? 80 : 600;
    for (const QByteArray &original : {g.build(), t.build()}) {
        for (int round = 0; round < rounds; ++round) {
            QByteArray bytes = original;
            // This gives one to three changes. A change may hit the same place twice or write the
            // value already there, so a copy can also come out undamaged.
            const int changes = 1 + int(next() % 3);
            for (int c = 0; c < changes; ++c)
                bytes[int(next() % uint32_t(bytes.size()))] = char(next());
            // A new folder for each round keeps files extracted in one round from getting in the
            // way of the next.
            QTemporaryDir dir;
            const QString path = dir.filePath("m.ba2");
            QVERIFY(writeWholeFile(path, bytes));
            Ba2Archive a;
            if (!a.readArchive(path, ProgressHooks())) {
                QVERIFY(!a.readError.isEmpty());
                continue;
            }
            // Counted before the size filter, so archives skipped below for their declared sizes
            // still count as read.
            ++read;
            // Declared sizes in the gigabytes would only test the allocator.
            bool small = true;
            // One entry or chunk that declares 1 MiB or more is enough to leave the archive out;
            // the round is skipped and the loop goes on.
            for (uint32_t i = 0; i < a.fileCount; ++i) {
                const Ba2FileEntry &e = a.entries[i];
                small = small && e.unpackedSize < (1u << 20) && e.packedSize < (1u << 20);
                for (int c = 0; c < e.chunkCount; ++c)
                    small = small && a.chunk(i, c).unpackedSize < (1u << 20);
            }
            if (!small)
                continue;
            const VerifyReport report = verifyArchive(a);
            QVERIFY(QDir().mkpath(dir.filePath("out")));
            const int code = extractCodeNumber(a.extractAll(dir.filePath("out/"), ProgressHooks()));
            // An intact report allows 1, which is success, or -2, the output file that cannot be
            // created. Otherwise any code but 1 will do: the two must agree that something is
            // wrong, not on the reason.
            if (report.intact()) {
                ++intact;
                QVERIFY2(code == 1 || code == -2, qPrintable(QString::number(code)));
            } else {
                QVERIFY2(code != 1, qPrintable(report.issues[0].reason));
            }
        }
    }
    // The damage must leave enough archives readable for the check to mean
    // something.
    QVERIFY2(read > rounds / 6 && intact > rounds / 12,
             qPrintable(QStringLiteral("%1 read, %2 intact").arg(read).arg(intact)));
}

QTEST_GUILESS_MAIN(VerifyTest)
#include "test_verify.moc"

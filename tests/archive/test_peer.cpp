// Archives written by another BA2 tool: they read, verify and extract to
// their sources.
#include "read/ba2archive.h"
#include "report/readbox.h"
#include "ba2builder.h"
#include "format/ba2format.h"
#include "files.h"
#include "progressrecorder.h"
#include "testdata.h"
#include "read/verify.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

QString peer(const QString &rel)
{
    return testDataPath(QStringLiteral("peer-archives/") + rel);
}

// Size of a DDS file's header: 148 with the DX10 extension, else 128.
int ddsHeaderSize(const QByteArray &dds)
{
    // The four-character code lies at offset 84: 4 bytes of magic, then 80 into the header. The
    // DX10 extension adds five 32-bit words, 128 + 20 = 148. Data too short for a header counts as
    // 128.
    return dds.size() >= 128 && dds.mid(84, 4) == "DX10" ? 148 : 128;
}

} // namespace

// The table-driven slots pair each archive with the files it was made from, or with the refusal it
// must cause. The sources are the reference, so a test doesn't depend on this program's own
// writer.
class PeerTest : public QObject {
    Q_OBJECT

    // Reads, verifies and extracts the archive; the extracted folder is
    // left in out.
    static void readVerifyExtract(const QString &archivePath, QTemporaryDir &out, uint32_t version)
    {
        Ba2Archive a;
        // A failed check returns from this helper only. The calling slot carries on, with the test
        // already marked as failed.
        QVERIFY2(a.readArchive(archivePath, ProgressHooks()), qPrintable(a.readError));
        QCOMPARE(a.version, version);
        const VerifyReport report = verifyArchive(a);
        // value(0) yields an empty issue when the list has none. That matters because the message
        // may be evaluated even when the check passes.
        QVERIFY2(report.intact(), qPrintable(report.issues.value(0).reason));
        ProgressRecorder rec;
        QCOMPARE(extractCodeNumber(a.extractAll(out.path() + "/", rec.hooks())), 1);
    }

private slots:
    void generalArchivesExtractToTheirSources_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("sources");
        // The column type must match both the QFETCH type and the literals, hence uint with 7u; a
        // plain 7 would be an int and fail at run time.
        QTest::addColumn<uint>("version");
        QTest::addRow("v7") << "fo4_next_gen_test/gnrl_v7.ba2"
                            << "fo4_next_gen_test/gnrl" << 7u;
        QTest::addRow("v8") << "fo4_next_gen_test/gnrl_v8.ba2"
                            << "fo4_next_gen_test/gnrl" << 8u;
        QTest::addRow("zlib normal") << "fo4_compression_test/normal.ba2"
                                     << "fo4_compression_test/data" << 1u;
        QTest::addRow("zlib xbox") << "fo4_compression_test/xbox.ba2"
                                   << "fo4_compression_test/data" << 1u;
    }
    void generalArchivesExtractToTheirSources()
    {
        KORVO_REQUIRE_TESTDATA("peer-archives");
        QFETCH(QString, archive);
        QFETCH(QString, sources);
        QFETCH(uint, version);
        // The folder is deleted when the slot ends, so the extracted files must be compared before
        // that.
        QTemporaryDir out;
        readVerifyExtract(peer(archive), out, version);
        const QStringList expected = filesBelow(peer(sources));
        // Without this check a missing source folder could match an empty extraction and let the
        // test pass.
        QVERIFY(!expected.isEmpty());
        // Comparing the whole lists catches surplus files as well as missing ones; the loop then
        // compares the contents byte for byte.
        QCOMPARE(filesBelow(out.path()), expected);
        for (const QString &f : expected)
            QVERIFY2(readWholeFile(out.path() + "/" + f) == readWholeFile(peer(sources) + "/" + f), qPrintable(f));
    }

    void texturesExtractToTheirSourcePixels_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("source");
        QTest::addColumn<uint>("version");
        QTest::addRow("BC7 v1, 3 chunks") << "fo4_dds_test/in.ba2"
                                          << "fo4_dds_test/Fence006_1K_Roughness.dds" << 1u;
        QTest::addRow("BC7 v7") << "fo4_next_gen_test/dx10_v7.ba2"
                                << "fo4_next_gen_test/dx10/Fence006_1K_Roughness.dds" << 7u;
        QTest::addRow("BC7 v8") << "fo4_next_gen_test/dx10_v8.ba2"
                                << "fo4_next_gen_test/dx10/Fence006_1K_Roughness.dds" << 8u;
        QTest::addRow("BC1, 3 chunks") << "fo4_chunk_test/in.ba2"
                                       << "fo4_chunk_test/test.dds" << 1u;
        QTest::addRow("BC3 cube map") << "fo4_cubemap_test/in.ba2"
                                      << "fo4_cubemap_test/blacksky_e.dds" << 1u;
    }
    void texturesExtractToTheirSourcePixels()
    {
        KORVO_REQUIRE_TESTDATA("peer-archives");
        QFETCH(QString, archive);
        QFETCH(QString, source);
        QFETCH(uint, version);
        QTemporaryDir out;
        readVerifyExtract(peer(archive), out, version);
        const QStringList files = filesBelow(out.path());
        // Each of these archives holds a single texture, so files[0] is the one to compare.
        QCOMPARE(files.size(), 1);
        const QByteArray got = readWholeFile(out.path() + "/" + files[0]);
        const QByteArray want = readWholeFile(peer(source));
        QVERIFY(!want.isEmpty());
        const int gotHeader = ddsHeaderSize(got);
        const int wantHeader = ddsHeaderSize(want);
        // Equal header sizes come first: they show that both files use the same header form before
        // the pixel data behind it is compared.
        QCOMPARE(gotHeader, wantHeader);
        QVERIFY2(got.mid(gotHeader) == want.mid(wantHeader), "pixel data differs");
        // The header fields that describe the image agree with the source:
        // flags, height, width, pitch/linear size, mip count, pixel format,
        // caps and caps2 (reserved words and depth are writer-specific).
        for (int off : {8, 12, 16, 20, 28, 76, 80, 84, 88, 92, 96, 100, 104, 108, 112})
            QVERIFY2(ba2::readU32(got.constData() + off) == ba2::readU32(want.constData() + off),
                     qPrintable(QStringLiteral("header word at %1").arg(off)));
        // The extension's first word, at 128, is the DXGI format and must match the source. The
        // second, at 132, is the resource dimension, where 3 means a 2D texture; it is checked
        // against that constant, not against the source.
        if (gotHeader == 148) {
            QCOMPARE(ba2::readU32(got.constData() + 128), ba2::readU32(want.constData() + 128));
            QCOMPARE(ba2::readU32(got.constData() + 132), 3u);
        }
    }

    void cubeMapHoldsAllSixFaces()
    {
        KORVO_REQUIRE_TESTDATA("peer-archives/fo4_cubemap_test");
        Ba2Archive a;
        QVERIFY(a.readArchive(peer("fo4_cubemap_test/in.ba2"), ProgressHooks()));
        const Ba2FileEntry &e = a.entries[0];
        QVERIFY(e.textureFlags & 1);
        // Six faces of a 512 x 512 BC3 chain of 10 levels.
        uint64_t face = 0;
        // The sides run from 512 down to 512 >> 9 = 1. BC3 takes 16 bytes per 4 x 4 block, rounded
        // up, so level 0 is 128 * 128 * 16 = 262144 bytes, and the sides 4, 2 and 1 take one block
        // each. A face comes to 349552 bytes.
        for (int m = 0; m < 10; ++m) {
            const uint64_t side = std::max(1, 512 >> m);
            face += ((side + 3) / 4) * ((side + 3) / 4) * 16;
        }
        uint64_t total = 0;
        // The sum runs over all chunks of the entry, so it doesn't depend on how the levels are
        // divided among them. Six faces make 2097312 bytes; a single face would fall short.
        for (int c = 0; c < e.chunkCount; ++c)
            total += a.chunk(0, c).unpackedSize;
        QCOMPARE(total, 6 * face);
    }

    void damagedArchives_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("code"); // of the reader's refusal; "" when the archive reads
        QTest::addRow("missing name table") << "fo4_missing_string_table_test/in.ba2"
                                            << "no-name-table";
        QTest::addRow("magic") << "fo4_invalid_test/invalid_magic.ba2"
                               << "bad-magic";
        QTest::addRow("format") << "fo4_invalid_test/invalid_format.ba2"
                                << "unknown-type";
        QTest::addRow("exhausted") << "fo4_invalid_test/invalid_exhausted.ba2"
                                   << "name-table-truncated";
        // From here on the rows have an empty code: an unusual header value alone must not stop
        // the archive from being read and extracted.
        QTest::addRow("version 0x101") << "fo4_invalid_test/invalid_version.ba2"
                                       << "";
        QTest::addRow("sentinel") << "fo4_invalid_test/invalid_sentinel.ba2"
                                  << "";
        QTest::addRow("flags word") << "fo4_invalid_test/invalid_size.ba2"
                                    << "";
    }
    void damagedArchives()
    {
        KORVO_REQUIRE_TESTDATA("peer-archives/fo4_invalid_test");
        QFETCH(QString, archive);
        QFETCH(QString, code);
        Ba2Archive a;
        ProgressRecorder rec;
        const bool read = a.readArchive(peer(archive), rec.hooks());
        ResultBox box;
        // This stands before the branch so that it covers both outcomes: even a failed read must
        // not produce a refusal box for these archives.
        QVERIFY(!readRefusalBox(a, box));
        if (!code.isEmpty()) {
            QVERIFY(!read);
            // The stable reason code is compared, so the wording of readError can change without
            // breaking the test.
            QCOMPARE(QString::fromLatin1(readReasonCode(a.readReason)), code);
            return;
        }
        QVERIFY2(read, qPrintable(a.readError));
        QTemporaryDir out;
        // The target has no trailing slash here, unlike in readVerifyExtract, and the file must
        // still land below the folder.
        QCOMPARE(extractCodeNumber(a.extractAll(out.path(), rec.hooks())), 1);
        QCOMPARE(filesBelow(out.path()), QStringList{"misc/example.txt"});
        // The archives that read all hold the same file, so one source copy, kept with the missing
        // name table test, serves for each.
        QCOMPARE(readWholeFile(out.path() + "/misc/example.txt"),
                 readWholeFile(peer("fo4_missing_string_table_test/data/misc/example.txt")));
    }
};

QTEST_GUILESS_MAIN(PeerTest)
#include "test_peer.moc"

// Sizes an archive declares are weighed against what the file can hold
// before memory is taken for them: billions of entries, a name table past
// the end, items that claim gigabytes. Small crafted files, each refused
// with a clear reason while the largest array the reader asks for stays
// small; and the largest real streams still decode.
#include "read/ba2archive.h"
#include "ba2builder.h"
#include "format/ba2records.h"
#include "format/extractresult.h"
#include "files.h"
#include "read/verify.h"

#include <QTemporaryDir>
#include <QtTest>

#include <lz4.h>

#include <atomic>
#include <cstdlib>
#include <new>

// The reader takes its entry table and name table with new[]; the largest
// array asked for shows whether a declared size was trusted.
namespace {
std::atomic<size_t> g_largestArray{0};

void *allocateArray(size_t size)
{
    size_t seen = g_largestArray.load();
    while (size > seen && !g_largestArray.compare_exchange_weak(seen, size)) {
    }
    return std::malloc(size ? size : 1);
}
} // namespace

void *operator new[](size_t size)
{
    if (void *p = allocateArray(size))
        return p;
    throw std::bad_alloc();
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept
{
    return allocateArray(size);
}
void operator delete[](void *p) noexcept
{
    std::free(p);
}
void operator delete[](void *p, size_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}

Q_DECLARE_METATYPE(ReadReason)

namespace {

QByteArray header(uint32_t version, uint32_t type, uint32_t fileCount, uint64_t nameTableOffset)
{
    ba2::Header h;
    h.version = version;
    h.archiveType = type;
    h.fileCount = fileCount;
    h.nameTableOffset = nameTableOffset;
    uint8_t bytes[ba2::kMaxHeaderSize];
    return QByteArray(reinterpret_cast<const char *>(bytes), ba2::writeHeader(h, bytes));
}

} // namespace

class ResourceLimitsTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString write(const QByteArray &bytes) { return writeFixture(m_dir, QStringLiteral("limits.ba2"), bytes); }

private slots:
    void declaredTablesLargerThanTheFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<ReadReason>("reason");
        const QByteArray record(36, '\0');
        QTest::addRow("4 billion general entries")
            << header(1, ba2::kTypeGeneral, 0xFFFFFFFFu, 60) + record << ReadReason::EntryTableTruncated;
        QTest::addRow("4 billion texture entries, version 3")
            << header(3, ba2::kTypeTexture, 4000000000u, 60) + record << ReadReason::EntryTableTruncated;
        QTest::addRow("name table 1 TiB past the end")
            << header(1, ba2::kTypeGeneral, 1, uint64_t(1) << 40) + record + QByteArray(8, '\0')
            << ReadReason::NameTableTruncated;
        QTest::addRow("name table offset at the top of the range")
            << header(2, ba2::kTypeGeneral, 1, ~uint64_t(0)) + record + QByteArray(8, '\0')
            << ReadReason::NameTableTruncated;
        // 1000 records fit the file, but not the 2000 bytes their name
        // lengths alone would take.
        QTest::addRow("names of 1000 entries in 100 bytes")
            << header(1, ba2::kTypeGeneral, 1000, 24 + 36000) + QByteArray(36000 + 100, '\0')
            << ReadReason::NameTableTruncated;
    }
    void declaredTablesLargerThanTheFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(ReadReason, reason);
        const QString path = write(bytes);
        Ba2Archive a;
        g_largestArray = 0;
        QVERIFY(!a.readArchive(path, ProgressHooks()));
        QCOMPARE(a.readReason, reason);
        QVERIFY(!a.entries);
        QVERIFY(!a.names);
        // Nothing beyond what the file itself could describe.
        QVERIFY2(g_largestArray <= size_t(bytes.size()) * sizeof(Ba2FileEntry) / 36 + 4096,
                 qPrintable(QString::number(g_largestArray)));
    }

    // Items whose declared decoded size no stream of their packed size can
    // reach are refused before a buffer is taken for them; so is a stored
    // item larger than the file.
    void declaredItemSizesBeyondTheirData_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code");
        Ba2Builder zlib;
        zlib.addFile("huge.bin", QByteArray(10, 'z'), Codec::Zlib).unpackedOverride = 0xFFFFFFFFu;
        QTest::addRow("zlib item of 4 GiB") << zlib.build() << int(ExtractCode::ZlibError);
        Ba2Builder lz4;
        lz4.version = 3;
        lz4.texture = true;
        lz4.addTexture("huge.dds", {TestChunk(QByteArray(64, 'l'), Codec::Lz4).declaredSize(0xFFFFFF00u)}).format(71);
        QTest::addRow("LZ4 chunk of 4 GiB") << lz4.build() << int(ExtractCode::Lz4Error);
        Ba2Builder stored;
        stored.addFile("huge.bin", QByteArray(10, 's')).unpackedOverride = 0xFFFFFFFFu;
        QTest::addRow("stored item of 4 GiB") << stored.build() << int(ExtractCode::ReadError);
    }
    void declaredItemSizesBeyondTheirData()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        Ba2Archive a;
        QVERIFY2(a.readArchive(write(bytes), ProgressHooks()), qPrintable(a.readError));
        Ba2ItemBuffers buffers;
        bool delivered = false;
        const ByteSink sink = [&delivered](const char *, uint64_t) { return delivered = true; };
        const ItemResult result = a.decodeItem(a.item(0, 0), buffers, sink);
        QCOMPARE(extractCodeNumber(extractCodeOf(result.code)), code);
        QVERIFY(!result.detail.isEmpty());
        QVERIFY(!delivered);
        QVERIFY(!buffers.a && !buffers.b);
        QCOMPARE(buffers.capacity, Ba2ItemBuffers::kInitialCapacity);

        const VerifyReport report = verifyArchive(a);
        QCOMPARE(report.issues.size(), 1);
        // The verifier reports the decoder's own reason.
        QCOMPARE(report.issues[0].codes, QVector<ExtractCode>{ExtractCode(code)});
        QVERIFY2(report.issues[0].reason.endsWith(result.detail), qPrintable(report.issues[0].reason));

        QTemporaryDir out;
        QCOMPARE(extractCodeNumber(a.extractAll(out.path() + "/", ProgressHooks())), code);
    }

    // The densest streams the codecs make still decode: the bound on the
    // declared size must not refuse them.
    void densestStreamsStillDecode_data()
    {
        QTest::addColumn<bool>("lz4");
        QTest::addRow("zlib, 16 MiB of zeros") << false;
        QTest::addRow("LZ4, 16 MiB of zeros") << true;
    }
    void densestStreamsStillDecode()
    {
        QFETCH(bool, lz4);
        const QByteArray zeros(16 << 20, '\0');
        Ba2Builder b;
        if (lz4) {
            b.version = 3;
            b.texture = true;
            b.addTexture("zeros.dds", {TestChunk(zeros, Codec::Lz4)}).format(61).dimensions(4096, 4096);
        } else {
            b.addFile("zeros.bin", zeros, Codec::Zlib);
        }
        Ba2Archive a;
        QVERIFY2(a.readArchive(write(b.build()), ProgressHooks()), qPrintable(a.readError));
        const Ba2FileEntry &e = a.entries[0];
        const uint32_t packed = lz4 ? a.chunk(0, 0).packedSize : e.packedSize;
        // Close to the codec's limit, so the row tests the bound.
        QVERIFY2(double(zeros.size()) / packed > (lz4 ? 250.0 : 1000.0), qPrintable(QString::number(packed)));
        QVERIFY(maxDecodedSize(packed, lz4) >= uint64_t(zeros.size()));
        const VerifyReport report = verifyArchive(a);
        QVERIFY2(report.intact(), report.intact() ? "" : qPrintable(report.issues[0].reason));
        QCOMPARE(report.itemsChecked, uint64_t(1));
    }
};

QTEST_GUILESS_MAIN(ResourceLimitsTest)
#include "test_resource_limits.moc"

// Decoding items in bounded memory: the windowed LZ4 block decoder against
// the LZ4 library's own, zlib streams that stop at their declared size, and
// items of several blocks through the archive's decodeItem.
#include "read/ba2archive.h"
#include "ba2builder.h"
#include "format/extractresult.h"
#include "files.h"
#include "codec/lz4block.h"
#include "sanitizer.h"

#include <QTemporaryDir>
#include <QtTest>

#include <lz4.h>
#include <lz4hc.h>

#include <random>
#include <vector>

namespace {

// Content that gives LZ4 and zlib different shapes of work: incompressible
// bytes, runs, repeats at short and long distances.
QByteArray content(const QString &kind, int size)
{
    QByteArray out(size, '\0');
    char *bytes = out.data(); // once: indexing the array would look at its sharing at every byte
    std::mt19937 rng(uint32_t(size) * 31u + uint32_t(kind.size()));
    if (kind == QLatin1String("random")) {
        for (int i = 0; i < size; ++i)
            bytes[i] = char(rng());
    } else if (kind.startsWith(QLatin1String("period "))) {
        const int period = kind.mid(7).toInt();
        QByteArray unit(period, '\0');
        for (int i = 0; i < period; ++i)
            unit[i] = char(rng());
        for (int i = 0; i < size; ++i)
            bytes[i] = unit.at(i % period);
    } else if (kind == QLatin1String("runs")) {
        for (int i = 0; i < size;) {
            const int run = 1 + int(rng() % 40);
            const char c = char(rng() % 6);
            for (int k = 0; k < run && i < size; ++k, ++i)
                bytes[i] = c;
        }
    } else if (kind == QLatin1String("far repeats")) {
        // 40000-byte stretches that come back up to 65535 bytes later.
        QByteArray stretch(40000, '\0');
        for (char &c : stretch)
            c = char(rng());
        for (int i = 0; i < size; ++i)
            bytes[i] = char(stretch.at((i + (i / 65000) * 7) % stretch.size()) ^ ((i / 25000) & 1));
    }
    return out;
}

QByteArray compressLz4(const QByteArray &data, bool high)
{
    QByteArray out(LZ4_compressBound(data.size()), '\0');
    const int n = high ? LZ4_compress_HC(data.constData(), out.data(), data.size(), out.size(), LZ4HC_CLEVEL_DEFAULT)
                       : LZ4_compress_default(data.constData(), out.data(), data.size(), out.size());
    out.resize(n);
    return out;
}

struct Decoded {
    Lz4BlockResult result;
    QByteArray bytes;
    uint64_t largestPiece = 0;
};

Decoded decode(const QByteArray &block, uint64_t size, size_t window)
{
    // An exact copy, so that a read past the block's end is a read past an
    // allocation (which the sanitizer build sees).
    std::vector<char> copy(block.begin(), block.end());
    std::vector<char> work(lz4WindowSize(window));
    Decoded d;
    d.result = decodeLz4Block(copy.data(), copy.size(), size, work.data(), window, [&d](const char *p, uint64_t n) {
        d.bytes.append(p, int(n));
        d.largestPiece = std::max(d.largestPiece, n);
        return true;
    });
    return d;
}

// What LZ4_decompress_safe makes of the block when it must fill exactly
// size bytes: the bytes, or nothing.
std::optional<QByteArray> libraryDecode(const QByteArray &block, int size)
{
    std::vector<char> copy(block.begin(), block.end());
    QByteArray out(size + 1, '\0');
    if (LZ4_decompress_safe(copy.data(), out.data(), int(copy.size()), size) != size)
        return std::nullopt;
    out.resize(size);
    return out;
}

// True when the block, read as far as its sequences go, holds a match with
// offset 0: the one kind of block the library decodes and the window
// decoder refuses.
bool hasZeroOffset(const QByteArray &block)
{
    const auto *p = reinterpret_cast<const uint8_t *>(block.constData());
    const uint8_t *const end = p + block.size();
    auto extend = [&](uint64_t &n) {
        for (uint8_t b = 255; b == 255 && p < end;) {
            b = *p++;
            n += b;
        }
    };
    while (p < end) {
        const uint8_t token = *p++;
        uint64_t literals = token >> 4;
        if (literals == 15)
            extend(literals);
        if (literals >= uint64_t(end - p) || end - p - int64_t(literals) < 2)
            return false;
        p += literals;
        if ((p[0] | p[1] << 8) == 0)
            return true;
        p += 2;
        uint64_t match = token & 15;
        if (match == 15)
            extend(match);
    }
    return false;
}

} // namespace

class ItemDecodeTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString write(const Ba2Builder &b) { return writeFixture(m_dir, QStringLiteral("items.ba2"), b.build()); }

private slots:
    void lz4BlocksDecodeToTheirSource_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("high");
        for (const char *kind : {"random", "period 1", "period 2", "period 3", "period 4", "period 7", "period 8",
                                 "period 12", "period 16", "period 31", "runs", "far repeats"}) {
            QTest::addRow("%s, fast compressor", kind) << QString::fromLatin1(kind) << false;
            QTest::addRow("%s, high compression", kind) << QString::fromLatin1(kind) << true;
        }
    }
    void lz4BlocksDecodeToTheirSource()
    {
        QFETCH(QString, kind);
        QFETCH(bool, high);
        // Sizes around the 64 KiB history and across several windows.
        for (int size : {1, 13, 100, 65535, 65536, 65537, 300007}) {
            const QByteArray source = content(kind, size);
            const QByteArray block = compressLz4(source, high);
            QVERIFY(libraryDecode(block, size) == source);
            for (size_t window : {size_t(65536), size_t(Ba2ItemBuffers::kBlockSize)}) {
                const Decoded d = decode(block, uint64_t(size), window);
                QVERIFY2(d.result == Lz4BlockResult::Ok, qPrintable(QString::number(size)));
                QVERIFY2(d.bytes == source, qPrintable(QString::number(size)));
                QVERIFY(d.largestPiece <= kLz4History + window);
            }
        }
        // The empty block is the single token 0.
        QCOMPARE(int(decode(compressLz4(QByteArray(), high), 0, 65536).result), int(Lz4BlockResult::Ok));
    }

    // Blocks that break a rule of the format, each refused by both decoders.
    void malformedBlocks_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("libraryRefuses");
        // Eight literals, a match of 4 at offset 4 (it starts 12 bytes
        // before the end), then 8 literals: 20 bytes.
        const QByteArray good = QByteArray::fromHex("80"
                                                    "6162636465666768"
                                                    "0400"
                                                    "80"
                                                    "3132333435363738");
        QTest::addRow("well formed") << good << 20 << false;
        QTest::addRow("one byte short of the size") << good << 19 << true;
        QTest::addRow("one byte more than the size") << good << 21 << true;
        QTest::addRow("cut in the last literals") << good.left(good.size() - 1) << 20 << true;
        QTest::addRow("offset past the start")
            << QByteArray(good).replace(9, 2, QByteArray::fromHex("0900")) << 20 << true;
        QTest::addRow("ends with a match") << good.left(11) << 12 << true;
        QTest::addRow("match starts in the last 12 bytes") << good.left(11) + QByteArray::fromHex("30"
                                                                                                  "313233")
                                                           << 15 << true;
        // A match of 9 that ends 3 bytes before the end.
        QTest::addRow("match in the last five bytes")
            << QByteArray(good.left(11)).replace(0, 1, "\x85") + QByteArray::fromHex("30"
                                                                                     "313233")
            << 20 << true;
        QTest::addRow("no input") << QByteArray() << 0 << true;
        QTest::addRow("empty block of another token") << QByteArray::fromHex("10") << 0 << true;
        QTest::addRow("literal length past the input") << QByteArray::fromHex("f0ff") << 300 << true;
        // The library copies from the byte being written; the format calls
        // offset 0 damage, and the window decoder refuses it.
        QTest::addRow("offset 0") << QByteArray(good).replace(9, 2, QByteArray::fromHex("0000")) << 20 << false;
    }
    void malformedBlocks()
    {
        QFETCH(QByteArray, block);
        QFETCH(int, size);
        QFETCH(bool, libraryRefuses);
        const bool wellFormed = QByteArray(QTest::currentDataTag()) == "well formed";
        QCOMPARE(int(decode(block, uint64_t(size), 65536).result),
                 int(wellFormed ? Lz4BlockResult::Ok : Lz4BlockResult::Damaged));
        QCOMPARE(!libraryDecode(block, size).has_value(), libraryRefuses);
    }

    // Damaged copies of real blocks: whatever one decoder makes of exactly
    // the declared size, the other makes too, byte for byte, but for
    // blocks with a zero offset, which only the library accepts.
    void damagedBlocksAgreeWithTheLibrary()
    {
        std::mt19937 rng(7);
        const char *const kinds[] = {"random", "period 3", "runs", "far repeats"};
        int bothDecoded = 0, zeroOffsets = 0;
        const int rounds = underAddressSanitizer() ? 3000 : 20000;
        for (int round = 0; round < rounds; ++round) {
            const int size = int(rng() % (round % 50 == 0 ? 200000 : 3000));
            QByteArray block = compressLz4(content(QString::fromLatin1(kinds[round % 4]), size), round & 1);
            for (int m = int(rng() % 4); m > 0; --m) {
                switch (rng() % 4) {
                case 0:
                    if (!block.isEmpty()) {
                        const int at = int(rng() % uint32_t(block.size()));
                        block[at] = char(block[at] ^ (1 << (rng() % 8)));
                    }
                    break;
                case 1:
                    if (!block.isEmpty())
                        block[int(rng() % uint32_t(block.size()))] = char(rng());
                    break;
                case 2:
                    block.truncate(block.isEmpty() ? 0 : int(rng() % uint32_t(block.size())));
                    break;
                default:
                    block.append(char(rng()));
                }
            }
            const int declared = std::max(0, size + (rng() % 5 == 0 ? int(rng() % 5) - 2 : 0));
            const std::optional<QByteArray> library = libraryDecode(block, declared);
            const Decoded ours = decode(block, uint64_t(declared), 65536);
            if (library && ours.result != Lz4BlockResult::Ok && hasZeroOffset(block)) {
                ++zeroOffsets;
                continue;
            }
            QVERIFY2((ours.result == Lz4BlockResult::Ok) == library.has_value(), qPrintable(QString::number(round)));
            if (library) {
                QVERIFY2(ours.bytes == *library, qPrintable(QString::number(round)));
                ++bothDecoded;
            }
        }
        // Enough of both kinds for the comparison to mean something.
        QVERIFY2(bothDecoded > rounds / 10 && bothDecoded < rounds * 9 / 10,
                 qPrintable(QStringLiteral("%1 decoded, %2 with zero offsets").arg(bothDecoded).arg(zeroOffsets)));
    }

    // A sink that refuses stops the decoder at once.
    void refusingSinkStopsTheBlock()
    {
        const QByteArray source = content(QStringLiteral("runs"), 300000);
        const QByteArray block = compressLz4(source, false);
        std::vector<char> work(lz4WindowSize(65536));
        int calls = 0;
        QCOMPARE(
            int(decodeLz4Block(block.constData(), size_t(block.size()), uint64_t(source.size()), work.data(), 65536,
                               [&calls](const char *, uint64_t) {
                                   ++calls;
                                   return false;
                               })),
            int(Lz4BlockResult::SinkFailed));
        QCOMPARE(calls, 1);
    }

    // zlib items: the stream is inflated into the declared size and no
    // further; one that would go on, or ends short, is damage.
    void zlibStreamsStopAtTheirDeclaredSize_data()
    {
        QTest::addColumn<QByteArray>("packed");
        QTest::addColumn<uint>("declared");
        QTest::addColumn<int>("code");
        QTest::addColumn<qulonglong>("delivered"); // at most this many bytes reach the sink
        const QByteArray data = content(QStringLiteral("runs"), 3 * 1024 * 1024 + 7);
        const QByteArray stream = packItem(data, Codec::Zlib);
        const uint size = uint(data.size());
        QTest::addRow("exact") << stream << size << 1 << qulonglong(size);
        QTest::addRow("one byte more than declared") << stream << size - 1 << -6 << qulonglong(size - 1);
        QTest::addRow("one byte less than declared") << stream << size + 1 << -6 << qulonglong(size);
        QTest::addRow("cut short") << stream.left(stream.size() / 2) << size << -6 << qulonglong(size);
        QTest::addRow("bytes after the stream") << stream + "trailing" << size << 1 << qulonglong(size);
        QByteArray flipped = stream;
        flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x55);
        QTest::addRow("damaged in the middle") << flipped << size << -6 << qulonglong(size);
        QByteArray checksum = stream;
        checksum[checksum.size() - 1] = char(checksum[checksum.size() - 1] ^ 1);
        QTest::addRow("wrong checksum") << checksum << size << -6 << qulonglong(size);
        // 64 MiB of zeros declared as 1 MiB: inflation stops after 1 MiB.
        QTest::addRow("stream far larger than declared")
            << packItem(QByteArray(64 << 20, '\0'), Codec::Zlib) << uint(1 << 20) << -6 << qulonglong(1 << 20);
        QTest::addRow("empty") << QByteArray::fromHex("789c030000000001") << 0u << 1 << 0ull;
        QTest::addRow("not a stream, declared empty") << QByteArray("garbage!") << 0u << -6 << 0ull;
    }
    void zlibStreamsStopAtTheirDeclaredSize()
    {
        QFETCH(QByteArray, packed);
        QFETCH(uint, declared);
        QFETCH(int, code);
        QFETCH(qulonglong, delivered);
        Ba2Builder b;
        b.addFile("item.bin", QByteArray(), Codec::Zlib).packedAs(packed).declaredSize(declared);
        Ba2Archive a;
        QVERIFY2(a.readArchive(write(b), ProgressHooks()), qPrintable(a.readError));
        Ba2ItemBuffers buffers(0);
        uint64_t got = 0, largest = 0;
        const ItemResult r = a.decodeItem(a.item(0, 0), buffers, [&](const char *, uint64_t n) {
            got += n;
            largest = std::max(largest, n);
            return true;
        });
        QCOMPARE(extractCodeNumber(extractCodeOf(r.code)), code);
        QVERIFY2(got <= delivered, qPrintable(QString::number(got)));
        if (code == 1)
            QCOMPARE(got, uint64_t(delivered));
        else
            QCOMPARE(r.detail, QStringLiteral("does not inflate (zlib) to its size of %1 bytes").arg(declared));
        // Decoded bytes pass in blocks; the buffers stay at the window's size.
        QVERIFY(largest <= Ba2ItemBuffers::kBlockSize);
        QVERIFY(buffers.capacity < 2 * Ba2ItemBuffers::kBlockSize);
    }

    // Items of several blocks, stored, zlib and LZ4, come through whole.
    void itemsOfSeveralBlocks_data()
    {
        QTest::addColumn<int>("codec");
        QTest::addRow("stored") << int(Codec::Stored);
        QTest::addRow("zlib") << int(Codec::Zlib);
        QTest::addRow("LZ4") << int(Codec::Lz4);
    }
    void itemsOfSeveralBlocks()
    {
        QFETCH(int, codec);
        const QByteArray data = content(QStringLiteral("far repeats"), 3 * 1024 * 1024 + 123);
        Ba2Builder b;
        b.version = codec == int(Codec::Lz4) ? 3 : 1;
        b.addFile("big.bin", data, Codec(codec));
        Ba2Archive a;
        QVERIFY2(a.readArchive(write(b), ProgressHooks()), qPrintable(a.readError));
        Ba2ItemBuffers buffers(0);
        QByteArray got;
        const ItemResult r = a.decodeItem(a.item(0, 0), buffers, [&got](const char *p, uint64_t n) {
            got.append(p, int(n));
            return true;
        });
        QVERIFY2(r.ok(), qPrintable(r.detail));
        QVERIFY(got == data);
        // LZ4 needs the whole block as input; the output needs no buffer of
        // the item's size.
        QVERIFY(buffers.capacity < uint64_t(data.size()));
    }
};

QTEST_GUILESS_MAIN(ItemDecodeTest)
#include "test_itemdecode.moc"

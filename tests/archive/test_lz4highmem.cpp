// The high-memory LZ4 compressor against reference blocks, and its
// limited-output mode.
#include "codec/lz4highmem.h"
#include "system/mappedpages.h"
#include "testdata.h"
#include "files.h"

#include <QCryptographicHash>
#include <QtTest>

#include <lz4.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// One row of the manifest. The name also gives the .bin and .lz4 file names; the sizes and hashes
// describe the input and the reference block. The hashes stay as the manifest's own text and are
// compared with sha256Hex(), so the manifest must hold them in lower-case hex.
struct Vector {
    QString name;
    int inputSize = 0;
    QByteArray inputSha;
    QByteArray blockSha;
    int blockSize = 0;
};

QList<Vector> readManifest()
{
    QList<Vector> out;
    const QList<QByteArray> lines = readWholeFile(testDataPath("lz4-highmem/manifest.tsv")).split('\n');
    // Starts at 1 because the first line is a header. Trimming takes off a trailing carriage
    // return, and a line without exactly five fields is skipped, which also drops the empty piece
    // behind the last newline.
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].trimmed().split('\t');
        if (f.size() != 5)
            continue;
        out.append({QString::fromLatin1(f[0]), f[1].toInt(), f[2], f[3], f[4].toInt()});
    }
    return out;
}

QByteArray sha256Hex(const QByteArray &b)
{
    return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex();
}

// The input of a vector: NAME.bin, or for the one too large to store, the
// decoded reference block.
QByteArray inputOf(const Vector &v)
{
    QByteArray in = readWholeFile(testDataPath("lz4-highmem/" + v.name + ".bin"));
    // An empty read counts as "not stored" when the manifest gives a size above 0; a vector of
    // size 0 simply returns its empty input. A block that does not decode to exactly inputSize
    // bytes gives an empty array, which then fails the caller's size comparison.
    if (in.isEmpty() && v.inputSize > 0) {
        const QByteArray block = readWholeFile(testDataPath("lz4-highmem/" + v.name + ".lz4"));
        in.resize(v.inputSize);
        const int n = LZ4_decompress_safe(block.constData(), in.data(), block.size(), in.size());
        if (n != v.inputSize)
            return QByteArray();
    }
    return in;
}

// Compresses into a buffer of exactly the given capacity and returns the block, empty when the
// compressor returns 0. The raw return value goes to result before the guard bytes are looked at,
// so a damaged guard shows in the returned bytes, which become "overrun", and not in the number.
QByteArray compress(const QByteArray &in, int capacity, int *result = nullptr)
{
    // Guard bytes behind the capacity catch any write past it.
    QByteArray out(capacity + 64, char(0xA5));
    const int n = lz4CompressHighMemory(in.constData(), out.data(), in.size(), capacity);
    if (result)
        *result = n;
    for (int i = capacity; i < out.size(); ++i)
        if (out[i] != char(0xA5))
            return QByteArray("overrun");
    return out.left(n);
}

// LZ4's worst-case block size for n input bytes, for data that does not compress. With n = 70000
// it is 70000 + 274 + 16 = 70290. A buffer of this size can never be the reason for a result of 0.
int boundOf(int n)
{
    return n + n / 255 + 16;
}

} // namespace

// The tests reach the compressor through three entry points: one that finds its own memory, one
// that takes a caller's state and clears it, and one that takes memory already reading as zero.
// All three must give the same bytes for the same input, so results are compared with stored
// blocks or with each other, and a round trip through the LZ4 library shows that the blocks
// decode.
class TestLz4HighMem : public QObject {
    Q_OBJECT
private slots:
    void referenceBlocks_data();
    void referenceBlocks();
    void callerState_data();
    void callerState();
    void smallInputs_data();
    void smallInputs();
    void limitedOutput_data();
    void limitedOutput();
    void largeInputFreshTable();
    void reusedZeroedMemory();
    void rejectsOversizedInput();
};

void TestLz4HighMem::referenceBlocks_data()
{
    QTest::addColumn<QString>("name");
    // Without the manifest a single row keeps the table from being empty, so referenceBlocks()
    // still runs and reaches its own test-data check, which stands before the name is fetched.
    if (!QFileInfo::exists(testDataPath("lz4-highmem/manifest.tsv"))) {
        QTest::newRow("no data") << QString();
        return;
    }
    for (const Vector &v : readManifest())
        QTest::newRow(qPrintable(v.name)) << v.name;
}

void TestLz4HighMem::referenceBlocks()
{
    KORVO_REQUIRE_TESTDATA("lz4-highmem/manifest.tsv");
    QFETCH(QString, name);
    Vector v;
    for (const Vector &c : readManifest())
        if (c.name == name)
            v = c;
    // inputOf() reports a failed decode as an empty array, so the size is compared first. The hash
    // then ties the input to the manifest, whether it was read from a file or decoded from the
    // reference block.
    const QByteArray in = inputOf(v);
    QCOMPARE(in.size(), v.inputSize);
    QCOMPARE(sha256Hex(in), v.inputSha);
    const QByteArray expected = readWholeFile(testDataPath("lz4-highmem/" + name + ".lz4"));
    QCOMPARE(expected.size(), v.blockSize);

    const QByteArray got = compress(in, boundOf(in.size()));
    QCOMPARE(got.size(), v.blockSize);
    QVERIFY(got == expected);
    // The bytes already equal the reference file, so this comparison ties that file itself to the
    // manifest's hash.
    QCOMPARE(sha256Hex(got), v.blockSha);

    QByteArray back(in.size(), 0);
    QCOMPARE(LZ4_decompress_safe(got.constData(), back.data(), got.size(), back.size()), in.size());
    QVERIFY(back == in);
}

// The compressor in a caller-supplied 1 GiB state: the same blocks (the
// state is cleared, so a used state gives the same result as a fresh one).
void TestLz4HighMem::callerState_data()
{
    QTest::addColumn<QString>("name");
    // LZ4 uses 16-bit table slots for inputs shorter than 65536 + 11 = 65547 bytes, so this row
    // and the next lie on either side of the change to 32-bit slots.
    QTest::newRow("u16 slots, last size") << "mixed_65546";
    QTest::newRow("u32 slots, first size") << "mixed_65547";
    QTest::newRow("never-written u32 slot") << "empty_slot_u32";
    QTest::newRow("hash collisions u32") << "collide_u32";
    QTest::newRow("long runs") << "runs";
}

void TestLz4HighMem::callerState()
{
    KORVO_REQUIRE_TESTDATA("lz4-highmem/manifest.tsv");
    QFETCH(QString, name);
    const QByteArray in = readWholeFile(testDataPath("lz4-highmem/" + name + ".bin"));
    const QByteArray expected = readWholeFile(testDataPath("lz4-highmem/" + name + ".lz4"));
    QVERIFY(!in.isEmpty());
    void *state = std::malloc(kLz4HighMemoryStateSize);
    QVERIFY(state);
    // A failing QVERIFY or QCOMPARE returns from the function, so the state is freed by this guard
    // and not by a call at the end.
    std::unique_ptr<void, void (*)(void *)> guard(state, std::free);
    QByteArray out(boundOf(in.size()), 0);
    // Round 0 starts from a state filled with garbage, round 1 from what round 0 left in its
    // table. Both must give the reference block.
    for (int round = 0; round < 2; ++round) {
        if (round == 0)
            std::memset(state, 0x5A, kLz4HighMemoryStateSize); // garbage: must be cleared by the call
        const int n = lz4CompressHighMemoryState(state, in.constData(), out.data(), in.size(), out.size(), 1);
        QCOMPARE(n, expected.size());
        QVERIFY(out.left(n) == expected);
    }
    // A null state and a misaligned one are refused with 0. malloc returns memory aligned for any
    // standard type, so the address one byte further on cannot be.
    QCOMPARE(lz4CompressHighMemoryState(nullptr, in.constData(), out.data(), in.size(), out.size(), 1), 0);
    QCOMPARE(lz4CompressHighMemoryState(static_cast<char *>(state) + 1, in.constData(), out.data(), in.size(),
                                        out.size(), 1),
             0);
}

void TestLz4HighMem::smallInputs_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("empty") << QByteArray() << QByteArray(1, 0);
    // Too short for LZ4 to place a match, so the block is a token and the input: 0xC0 holds the
    // literal count 12 in its high half, 1 + 12 = 13 bytes. The string is in two pieces because a
    // hex escape would otherwise take in the letters "abcdef" after it.
    QTest::newRow("twelve bytes, literals only") << QByteArray("abcdefghijkl")
                                                 << QByteArray("\xC0"
                                                               "abcdefghijkl",
                                                               13);
    // One literal zero, a match at distance 1 that repeats it 94 times, and the five literals LZ4
    // keeps at the end of a block: 1 + 94 + 5 = 100.
    QTest::newRow("100 zero bytes") << QByteArray(100, 0) << QByteArray::fromHex("1f0001004b500000000000");
}

void TestLz4HighMem::smallInputs()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    int n = -1;
    const QByteArray got = compress(input, boundOf(input.size()), &n);
    QCOMPARE(n, expected.size());
    QCOMPARE(got.toHex(), expected.toHex());
}

// Below the bound every write is checked: a block that fits exactly is the
// same block; one byte less gives 0 and nothing is written past the end.
void TestLz4HighMem::limitedOutput_data()
{
    QTest::addColumn<QByteArray>("input");
    QByteArray text;
    // The numbers run through all 1000 remainders before they repeat. One round is 20 + 270 + 3600
    // = 3890 characters with the spaces, so the text is 19450 bytes: below the 65547 limit for
    // 16-bit slots, with every repeat inside LZ4's 64 KiB window.
    for (int i = 0; i < 5000; ++i)
        text += QByteArray::number(i * 7919 % 1000) + ' ';
    QByteArray noise(70000, 0);
    // A fixed seed and wrapping unsigned arithmetic give the same noise on every run; 70000 bytes
    // is enough to need 32-bit slots.
    uint32_t x = 12345;
    for (char &c : noise) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    QTest::newRow("compressible text, u16 slots") << text;
    QTest::newRow("noise, u32 slots") << noise;
    QTest::newRow("zeros") << QByteArray(100, 0);
    QTest::newRow("one byte") << QByteArray(1, 'x');
}

void TestLz4HighMem::limitedOutput()
{
    QFETCH(QByteArray, input);
    int full = 0;
    // The full size is measured first with room to spare, since the exact and the one-short
    // capacity below are both derived from it. The single byte 'x', for example, takes 2 bytes, so
    // it is tried with 2, 1 and 0.
    const QByteArray block = compress(input, boundOf(input.size()), &full);
    QVERIFY(full > 0);
    int n = -1;
    QCOMPARE(compress(input, full, &n), block);
    QCOMPARE(n, full);
    // The empty result also proves the guard bytes whole, as compress() would otherwise return
    // "overrun".
    QCOMPARE(compress(input, full - 1, &n), QByteArray());
    QCOMPARE(n, 0);
    QCOMPARE(compress(input, 0, &n), QByteArray());
    QCOMPARE(n, 0);
}

// Above 8 MiB the compressor works in a fresh 1 GiB table of its own; it
// must give the block that a cleared caller state gives.
void TestLz4HighMem::largeInputFreshTable()
{
    QByteArray in;
    uint32_t x = 99;
    while (in.size() < (9 << 20)) {
        x = x * 1103515245u + 12345u;
        // About one step in four copies earlier data, from 1 to 60000 bytes back, within reach of
        // an LZ4 match. The size test keeps the start index positive. mid() stops at the end of
        // the data, so a copy may be shorter than asked, but it has at least one byte and the loop
        // always advances.
        if (in.size() > 70000 && (x >> 30) == 0)
            in += in.mid(in.size() - 1 - int((x >> 8) % 60000), int(64 + (x >> 20) % 900));
        else
            in += QByteArray::number(x >> 12) + ' ';
    }
    int n = 0;
    const QByteArray fresh = compress(in, boundOf(in.size()), &n);
    QVERIFY(n > 0);
    void *state = std::malloc(kLz4HighMemoryStateSize);
    QVERIFY(state);
    std::unique_ptr<void, void (*)(void *)> guard(state, std::free);
    QByteArray out(boundOf(in.size()), 0);
    const int m = lz4CompressHighMemoryState(state, in.constData(), out.data(), in.size(), out.size(), 1);
    QCOMPARE(m, n);
    QVERIFY(out.left(m) == fresh);
    QByteArray back(in.size(), 0);
    QCOMPARE(LZ4_decompress_safe(fresh.constData(), back.data(), fresh.size(), back.size()), in.size());
    QVERIFY(back == in);
}

// Memory of the caller's that reads as zero, used piece after piece and
// made to read as zero again between them, gives the blocks the compressor
// gives in tables of its own; memory smaller than the piece needs is
// refused.
void TestLz4HighMem::reusedZeroedMemory()
{
    QList<QByteArray> inputs;
    uint32_t x = 7;
    // The largest piece comes first, so later ones work in memory that has been used before, and
    // the sizes switch between 16-bit and 32-bit slots.
    for (int size : {3 << 20, 100, 65546, 65547, 1 << 20, 5000}) {
        QByteArray in;
        while (in.size() < size) {
            x = x * 1103515245u + 12345u;
            in += (x >> 29) == 0 && in.size() > 1000 ? in.mid(int((x >> 8) % uint32_t(in.size() - 500)), 300)
                                                    : QByteArray::number(x >> 16) + ' ';
        }
        // The loop overshoots by part of a piece; the cut makes the length exact, which 65546 and
        // 65547 depend on.
        inputs << in.left(size);
    }
    ZeroedPages work;
    QVERIFY(work.allocate(lz4HighMemoryWorkingSize(3 << 20)));
    for (const QByteArray &in : inputs) {
        int n = 0;
        const QByteArray expected = compress(in, boundOf(in.size()), &n);
        QVERIFY(n > 0);
        QByteArray out(boundOf(in.size()), 0);
        const int m = lz4CompressHighMemoryIn(work.data(), work.size(), in.constData(), out.data(), in.size(),
                                              out.size());
        QCOMPARE(m, n);
        QVERIFY(out.left(m) == expected);
        // Only the working size of the piece just done is made zero again, so that size must cover
        // everything the call wrote. Anything left behind could change the block of the next
        // piece.
        work.rezero(lz4HighMemoryWorkingSize(in.size()));
    }
    const QByteArray big(9 << 20, 'b');
    // The output has its full bound, so the refusal can only come from the working memory, which
    // was sized for 3 MiB.
    QByteArray out(boundOf(big.size()), 0);
    QCOMPARE(lz4CompressHighMemoryIn(work.data(), work.size(), big.constData(), out.data(), big.size(), out.size()),
             0);
}

void TestLz4HighMem::rejectsOversizedInput()
{
    char src[16] = {};
    char dst[16] = {};
    // The size is checked before the source is touched.
    QCOMPARE(lz4CompressHighMemory(src, dst, 0x7E000001, 16), 0);
    QCOMPARE(lz4CompressHighMemory(src, dst, -1, 16), 0);
    // Even an empty input needs one byte of output, so a capacity of 0 must fail.
    QCOMPARE(lz4CompressHighMemory(src, dst, 0, 0), 0);
}

QTEST_GUILESS_MAIN(TestLz4HighMem)
#include "test_lz4highmem.moc"

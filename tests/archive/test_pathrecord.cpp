// Name hashing, path records and the archive sort order.
#include "write/pathrecord.h"
#include "records.h"

#include <QtTest>

#include <algorithm>
#include <random>

namespace {

// Hashes a C string through the shared table. The length comes from strlen, so the terminator is
// not hashed and a name holding a zero byte would be cut there. A null depth is passed on when the
// caller doesn't ask for the segment count.
uint32_t hashOf(const char *s, bool dir = false, uint8_t *depth = nullptr)
{
    return crcTable().hash(reinterpret_cast<const uint8_t *>(s), uint32_t(strlen(s)), dir, depth);
}

// Returns null when the path is refused, which is what refusals() checks. The size is narrowed to
// 16 bits, so a test path must stay below 65536 bytes or its length wraps.
std::unique_ptr<PathRecord> build(const QByteArray &path, uint16_t prefix)
{
    return buildPathRecord(path.constData(), uint16_t(path.size()), prefix, crcTable());
}

// A record whose archive name is the whole path with its first segment as root.
PathRecord named(const char *archiveName)
{
    const QByteArray full = QByteArray("c:/mods/") + archiveName;
    // The prefix 8 is the length of "c:/mods/", so the two must change together.
    auto r = build(full, 8);
    // A refused path becomes a default record instead of a null dereference. The sort tests
    // compare archiveName() with the input, which brings such a case to light.
    return r ? *r : PathRecord();
}

} // namespace

// Qt Test runs the private slots as tests, and a slot named X_data supplies the rows for X, so the
// two names must stay in step.
class TestPathRecord : public QObject {
    Q_OBJECT
private slots:
    void crcTable();
    void hashValues();
    void recordFields_data();
    void recordFields();
    void refusals_data();
    void refusals();
    void sortExample();
    void sortPairs_data();
    void sortPairs();
};

void TestPathRecord::crcTable()
{
    // The leading :: is needed because the slot of the same name hides the free function inside
    // this class.
    const Crc32Table &t = ::crcTable();
    QVERIFY(t.valid);
    QCOMPARE(t.entries[0], 0u);
    QCOMPARE(t.entries[1], 0x77073096u);
    QCOMPARE(t.entries[255], 0x2D02EF8Du);
    // The table is zlib's: finishing with the usual inversions gives the
    // CRC-32 check value of "123456789".
    uint32_t crc = 0xFFFFFFFFu;
    for (const char *p = "123456789"; *p; ++p)
        crc = (crc >> 8) ^ t.entries[(crc ^ uint8_t(*p)) & 0xFF];
    QCOMPARE(crc ^ 0xFFFFFFFFu, 0xCBF43926u);
}

void TestPathRecord::hashValues()
{
    // The hash shares zlib's table but is not the standard CRC-32, which would be 0x352441C2 for
    // "abc".
    QCOMPARE(hashOf("abc"), 0xCA6598D0u);
    uint8_t depth = 0;
    // In directory mode '/' hashes as a backslash and depth receives the number of segments,
    // separators plus one: "a/b" gives 2.
    QCOMPARE(hashOf("a/b", true, &depth), 0xFCA7B33Bu);
    QCOMPARE(int(depth), 2);
    QCOMPARE(hashOf("a\\b", true), 0xFCA7B33Bu);
    QVERIFY(hashOf("a/b") != 0xFCA7B33Bu); // normal mode hashes '/' as itself
    // Depth starts at a wrong value to prove that it is written. Empty text hashes to 0 yet counts
    // as one segment, whereas a record without a folder has depth 0.
    depth = 9;
    QCOMPARE(hashOf("", true, &depth), 0u);
    QCOMPARE(int(depth), 1);

    Crc32Table invalid;
    invalid.valid = false;
    depth = 7;
    // With an invalid table the hash is 0 and depth keeps the caller's 7, so a caller can't rely
    // on depth being set.
    QCOMPARE(invalid.hash(reinterpret_cast<const uint8_t *>("a/b"), 3, true, &depth), 0u);
    QCOMPARE(int(depth), 7);
}

void TestPathRecord::recordFields_data()
{
    QTest::addColumn<QByteArray>("path");
    // The prefix is the byte offset in path at which the archive name starts; 0 means no root, and
    // then the bare file name is kept.
    QTest::addColumn<int>("prefix");
    QTest::addColumn<QByteArray>("archiveName");
    QTest::addColumn<QByteArray>("hashedName");
    QTest::addColumn<QByteArray>("extBytes");
    QTest::addColumn<QByteArray>("dir");
    QTest::addColumn<int>("depth");

    // Offset 8 skips "c:/mods/". The explicit length 4 in the extension keeps its closing zero
    // byte, which a plain C string conversion would drop.
    QTest::newRow("rooted texture") << QByteArray("c:/mods/textures/armor/iron.dds") << 8
                                    << QByteArray("textures/armor/iron.dds") << QByteArray("iron")
                                    << QByteArray("dds\0", 4) << QByteArray("textures/armor") << 2;
    QTest::newRow("no root prefix") << QByteArray("c:/mods/textures/armor/iron.dds") << 0 << QByteArray("iron.dds")
                                    << QByteArray("iron") << QByteArray("dds\0", 4) << QByteArray() << 0;
    // The last dot splits the name, so "a.b" is hashed and "nif" is the extension.
    QTest::newRow("two dots") << QByteArray("m/x/a.b.nif") << 2 << QByteArray("x/a.b.nif") << QByteArray("a.b")
                              << QByteArray("nif\0", 4) << QByteArray("x") << 1;
    QTest::newRow("no extension") << QByteArray("m/x/readme") << 2 << QByteArray("x/readme") << QByteArray("readme")
                                  << QByteArray(4, '\0') << QByteArray("x") << 1;
    QTest::newRow("two-letter extension") << QByteArray("m/x/y.ba") << 2 << QByteArray("x/y.ba") << QByteArray("y")
                                          << QByteArray("ba\0\0", 4) << QByteArray("x") << 1;
    QTest::newRow("long extension keeps four bytes") << QByteArray("m/x/y.texture") << 2 << QByteArray("x/y.texture")
                                                     << QByteArray("y") << QByteArray("text") << QByteArray("x") << 1;
    // A dot in first place still splits: the hashed name is empty, giving hash 0, and "hidden" is
    // cut to its first four bytes.
    QTest::newRow("only a leading dot") << QByteArray("m/x/.hidden") << 2 << QByteArray("x/.hidden") << QByteArray()
                                        << QByteArray("hidd") << QByteArray("x") << 1;
    QTest::newRow("file right at the prefix") << QByteArray("c:/mods/a.dds") << 8 << QByteArray("a.dds")
                                              << QByteArray("a") << QByteArray("dds\0", 4) << QByteArray() << 0;
    // The whole path is 2 + 249 + 4 = 255 bytes, and the archive name 253.
    QTest::newRow("255 bytes") << (QByteArray("m/") + QByteArray(249, 'a') + ".dds") << 2
                               << (QByteArray(249, 'a') + ".dds") << QByteArray(249, 'a') << QByteArray("dds\0", 4)
                               << QByteArray() << 0;
    // The folders above the archive name are no part of the limit.
    QTest::newRow("a name of 255 bytes below 300") << (QByteArray(300, 'p') + "/x/" + QByteArray(249, 'a') + ".dds")
                                                   << 301 << ("x/" + QByteArray(249, 'a') + ".dds")
                                                   << QByteArray(249, 'a') << QByteArray("dds\0", 4) << QByteArray("x")
                                                   << 1;
    QTest::newRow("a bare name below 300") << (QByteArray(300, 'p') + "/x/iron.dds") << 0 << QByteArray("iron.dds")
                                           << QByteArray("iron") << QByteArray("dds\0", 4) << QByteArray() << 0;
}

void TestPathRecord::recordFields()
{
    QFETCH(QByteArray, path);
    QFETCH(int, prefix);
    QFETCH(QByteArray, archiveName);
    QFETCH(QByteArray, hashedName);
    QFETCH(QByteArray, extBytes);
    QFETCH(QByteArray, dir);
    QFETCH(int, depth);

    auto r = build(path, uint16_t(prefix));
    QVERIFY(r);
    QCOMPARE(r->path, path);
    QCOMPARE(int(r->length), path.size());
    QCOMPARE(r->archiveName(), archiveName);
    QCOMPARE(r->nameHash, hashOf(hashedName.constData()));
    // The extension is packed with its first character in the lowest byte: "dds" and a zero give
    // 0x00736464. The uint8_t casts keep bytes above 0x7F from being sign-extended into the higher
    // ones.
    QCOMPARE(r->extension, uint32_t(uint8_t(extBytes[0])) | uint32_t(uint8_t(extBytes[1])) << 8 |
                               uint32_t(uint8_t(extBytes[2])) << 16 | uint32_t(uint8_t(extBytes[3])) << 24);
    // The expected value is built with backslashes in normal mode, so it checks directory mode by
    // another route. An empty folder has hash 0.
    QCOMPARE(r->dirHash, dir.isEmpty() ? 0u : hashOf(QByteArray(dir).replace('/', '\\').constData()));
    QCOMPARE(int(r->dirDepth), depth);
    QCOMPARE(int(r->dirLength), dir.size());
    QCOMPARE(r->path.mid(r->dirStart, r->dirLength), dir);
    QCOMPARE(int(r->dirStart), int(r->relStart));
    // The key swaps '_' (0x5F) for '|' (0x7C), which moves underscores behind the letters.
    QCOMPARE(r->sortKey, QByteArray(archiveName).replace('_', '|'));
    QCOMPARE(int(r->flags), 0);
}

void TestPathRecord::refusals_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("prefix");
    QTest::newRow("no slash") << QByteArray("iron.dds") << 0;
    QTest::newRow("slash only at offset 0") << QByteArray("/iron.dds") << 0;
    QTest::newRow("ends with slash") << QByteArray("c:/mods/textures/") << 0;
    // The name starts at offset 8, so a prefix of 9 points inside it. The same path with prefix 8
    // is accepted in recordFields.
    QTest::newRow("name before the prefix") << QByteArray("c:/mods/a.dds") << 9;
    // 252 + 4 = 256 bytes, one more than the longest archive name that recordFields accepts.
    QTest::newRow("a name of 256 bytes") << (QByteArray("m/") + QByteArray(252, 'a') + ".dds") << 2;
    QTest::newRow("a bare name of 256 bytes") << (QByteArray("m/") + QByteArray(252, 'a') + ".dds") << 0;
    QTest::newRow("empty") << QByteArray() << 0;
}

void TestPathRecord::refusals()
{
    QFETCH(QByteArray, path);
    QFETCH(int, prefix);
    QVERIFY(!build(path, uint16_t(prefix)));
}

void TestPathRecord::sortExample()
{
    const char *input[] = {"textures/sub2/x.dds", "textures/b.dds",     "textures/sub/a/y.dds", "textures/a_b.dds",
                           "textures/z.dds",      "textures/sub/c.dds", "textures/ab.dds"};
    // Files directly in a folder come before its subfolders, so z.dds precedes sub/c.dds, and
    // "sub" with everything below it precedes "sub2".
    const QList<QByteArray> expected = {"textures/ab.dds",    "textures/a_b.dds",   "textures/b.dds",
                                        "textures/z.dds",     "textures/sub/c.dds", "textures/sub/a/y.dds",
                                        "textures/sub2/x.dds"};
    std::vector<PathRecord> list;
    for (const char *n : input)
        list.push_back(named(n));
    // Every starting order gives the same result.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        // The fixed seed makes the generator's sequence repeatable. The names are all different,
        // so exactly one order is right.
        std::shuffle(list.begin(), list.end(), rng);
        sortPathRecords(list);
        QList<QByteArray> got;
        for (const PathRecord &r : list)
            got << r.archiveName();
        QCOMPARE(got, expected);
    }
}

void TestPathRecord::sortPairs_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    // 'z' is 0x7A and the substituted '|' is 0x7C. With the raw '_' the order would be reversed.
    QTest::newRow("underscore after letters") << QByteArray("x/az.dds") << QByteArray("x/a_b.dds");
    QTest::newRow("underscore after plain") << QByteArray("x/ab.dds") << QByteArray("x/a_b.dds");
    QTest::newRow("root file before subfolder") << QByteArray("textures/a.dds") << QByteArray("textures/armor/z.dds");
    QTest::newRow("late file before early folder") << QByteArray("x/zzz.dds") << QByteArray("x/a/a.dds");
    QTest::newRow("folder prefix first") << QByteArray("x/ab/z.dds") << QByteArray("x/abc/a.dds");
    // Bytes compare as signed: 0xC3 counts as -61 and so comes before 'a' at 97. An unsigned
    // comparison would turn this pair around.
    QTest::newRow("high bytes sort below ascii") << QByteArray("x/\xc3\xa9.dds") << QByteArray("x/a.dds");
    QTest::newRow("shorter name first") << QByteArray("x/a") << QByteArray("x/a.dds");
    QTest::newRow("digits before letters") << QByteArray("x/1.dds") << QByteArray("x/a.dds");
}

void TestPathRecord::sortPairs()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    const PathRecord a = named(first.constData());
    const PathRecord b = named(second.constData());
    QCOMPARE(a.archiveName(), first);
    QCOMPARE(b.archiveName(), second);
    // A sort needs a strict order: true one way, false the other way, and false for a record
    // against itself.
    QVERIFY(pathRecordLess(a, b));
    QVERIFY(!pathRecordLess(b, a));
    QVERIFY(!pathRecordLess(a, a));
}

// The tests need no GUI application. The .moc include below is required because the Q_OBJECT class
// is defined in this source file.
QTEST_GUILESS_MAIN(TestPathRecord)
#include "test_pathrecord.moc"

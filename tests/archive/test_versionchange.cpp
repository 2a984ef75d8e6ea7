// Changing the version of an archive of the first layout (1, 7, 8): only
// the version field changes, the engine reads the result, a round trip
// gives the same bytes, and every other version or file is refused with
// nothing written.
#include "ba2builder.h"
#include "files.h"
#include "patterns.h"
#include "progressrecorder.h"
#include "read/ba2archive.h"
#include "testdata.h"
#include "test_writer_support.h"
#include "write/versionchange.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a general archive in memory with one zlib item and one stored item, so a version change
// is tried on both ways of holding data. The number goes into the header as given, which lets
// refused_data() ask for versions the change must turn down.
QByteArray generalArchive(uint32_t version)
{
    Ba2Builder b;
    b.version = version;
    b.addFile("meshes/a.nif", patternBytes(5000, 1), Codec::Zlib);
    b.addFile("sound/b.wav", patternBytes(3000, 2), Codec::Stored);
    return b.build();
}

// One texture of two chunks: mip 0 alone, then mips 1 and 2. At 8 bytes for a 4x4 block, 16x16
// pixels take 16 blocks, or 128 bytes, and the two smaller mips take 32 + 8 = 40.
QByteArray textureArchive(uint32_t version)
{
    Ba2Builder b;
    b.version = version;
    b.texture = true;
    b.addTexture("textures/a.dds",
                 {TestChunk(patternBytes(128, 3), Codec::Zlib).mips(0, 0),
                  TestChunk(patternBytes(40, 4), Codec::Stored).mips(1, 2)})
        .dimensions(16, 16)
        .mips(3);
    return b.build();
}

// Gives the expected result of a change: the same bytes with another version. The array is taken
// by value and data() detaches it, so the caller's copy stays as it was. The input needs at least
// 8 bytes.
QByteArray withVersion(QByteArray bytes, uint32_t version)
{
    // The version is the 32-bit number right after the four magic bytes.
    ba2::writeU32(bytes.data() + 4, version);
    return bytes;
}

} // namespace

class TestVersionChange : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void inPlace();
    void throughSymbolicLink();
    void peerArchives();
    void refused_data();
    void refused();
};

void TestVersionChange::roundTrip_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<uint32_t>("to");
    QTest::addRow("general 1 -> 8") << generalArchive(1) << 8u;
    QTest::addRow("general 1 -> 7") << generalArchive(1) << 7u;
    QTest::addRow("texture 1 -> 8") << textureArchive(1) << 8u;
    QTest::addRow("texture 8 -> 7") << textureArchive(8) << 7u;
}

void TestVersionChange::roundTrip()
{
    QFETCH(QByteArray, original);
    QFETCH(uint32_t, to);
    QTemporaryDir dir;
    const QString source = writeFixture(dir, "a.ba2", original);
    const QString changed = dir.filePath("b.ba2");
    // Taken from the fixture's own header, so a row cannot name a starting version that differs
    // from its bytes.
    const uint32_t from = ba2::readU32(original.constData() + 4);

    const VersionChange c = changeArchiveVersion(source, changed, to);
    QVERIFY2(c.ok, qPrintable(c.error));
    QCOMPARE(c.from, from);
    const QByteArray bytes = readWholeFile(changed);
    // Comparing whole files means that a change outside bytes 4 to 7, or a different length, fails
    // here.
    QCOMPARE(bytes, withVersion(original, to));
    QCOMPARE(readWholeFile(source), original);

    // The engine's reader and the suite's own parser both take it, every
    // entry decoding as before.
    Ba2Archive archive;
    // The temporary recorder lives until the end of this full expression, so its hooks stay usable
    // for the whole read.
    QVERIFY(archive.readArchive(changed, ProgressRecorder().hooks()));
    QCOMPARE(archive.version, to);
    const wt::Archive before = wt::parse(original);
    const wt::Archive after = wt::parse(bytes);
    QVERIFY(after.ok);
    QCOMPARE(after.entries.size(), before.entries.size());
    for (int i = 0; i < after.entries.size(); ++i) {
        QCOMPARE(after.entries[i].name, before.entries[i].name);
        QCOMPARE(wt::decodeEntry(after, after.entries[i]), wt::decodeEntry(before, before.entries[i]));
    }

    // The way back starts from the changed file and goes to a third name, so the first two files
    // stay available for comparison.
    const VersionChange back = changeArchiveVersion(changed, dir.filePath("c.ba2"), from);
    QVERIFY2(back.ok, qPrintable(back.error));
    QCOMPARE(back.from, to);
    QCOMPARE(readWholeFile(dir.filePath("c.ba2")), original);
}

// Without an output the archive itself is replaced, and nothing else is
// left in its folder.
void TestVersionChange::inPlace()
{
    QTemporaryDir dir;
    const QByteArray original = generalArchive(1);
    const QString path = writeFixture(dir, "a.ba2", original);
    const VersionChange c = changeArchiveVersion(path, QString(), 8);
    QVERIFY2(c.ok, qPrintable(c.error));
    QCOMPARE(readWholeFile(path), withVersion(original, 8));
    QCOMPARE(entriesIn(dir.path()), QStringList{"a.ba2"});
}

// An archive reached through a symbolic link in another folder is changed
// where it lies: the link stays a link, and the folder of the link gets
// nothing.
void TestVersionChange::throughSymbolicLink()
{
#if defined(Q_OS_WIN)
    QSKIP("symbolic links need rights on Windows");
#else
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("store") && QDir(dir.path()).mkpath("links"));
    const QByteArray original = generalArchive(1);
    const QString target = writeFixture(dir, "store/a.ba2", original);
    const QString link = dir.filePath("links/a.ba2");
    QVERIFY(QFile::link(target, link));
    const VersionChange c = changeArchiveVersion(link, QString(), 8);
    QVERIFY2(c.ok, qPrintable(c.error));
    // Renaming a new file onto the given path would have put a plain file in place of the link.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readWholeFile(target), withVersion(original, 8));
    QCOMPARE(entriesIn(dir.filePath("links")), QStringList{"a.ba2"});
    QCOMPARE(entriesIn(dir.filePath("store")), QStringList{"a.ba2"});
#endif
}

// Another tool's version 7 archive made version 8 is, byte for byte, its
// version 8 archive of the same files.
void TestVersionChange::peerArchives()
{
    KORVO_REQUIRE_TESTDATA("peer-archives/fo4_next_gen_test/gnrl_v7.ba2");
    QTemporaryDir dir;
    for (const char *kind : {"gnrl", "dx10"}) {
        const QString base = testDataPath(QStringLiteral("peer-archives/fo4_next_gen_test/%1").arg(kind));
        // Both rounds write to v8.ba2, so the second one also covers an output that already
        // exists.
        const VersionChange c = changeArchiveVersion(base + "_v7.ba2", dir.filePath("v8.ba2"), 8);
        QVERIFY2(c.ok, qPrintable(c.error));
        QCOMPARE(c.from, 7u);
        QCOMPARE(readWholeFile(dir.filePath("v8.ba2")), readWholeFile(base + "_v8.ba2"));
    }
}

void TestVersionChange::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<uint32_t>("to");
    QTest::addColumn<QString>("reason");
    QTest::addRow("version 2") << generalArchive(2) << 1u << "a version 2 archive";
    QTest::addRow("version 3") << textureArchive(3) << 8u << "a version 3 archive";
    // 0x101 is 257, and its low byte is 1: a check that looked at one byte would take this for
    // version 1.
    QTest::addRow("version 0x101") << withVersion(generalArchive(1), 0x101) << 8u << "a version 257 archive";
    // The target is checked as well as the source. A version 2 header is 32 bytes long and a
    // version 3 header 36, against 24 here, so changing the number alone would give a file that
    // cannot be read.
    QTest::addRow("to version 2") << generalArchive(1) << 2u << "version 2 has another layout";
    QTest::addRow("to version 3") << generalArchive(8) << 3u << "version 3 has another layout";
    // Only the fourth magic byte is wrong and the rest is a valid archive, so the refusal has to
    // come from comparing all four.
    QByteArray notBtdx = generalArchive(1);
    notBtdx[3] = 'Y';
    QTest::addRow("not BTDX") << notBtdx << 8u << "not a BA2 archive";
    QTest::addRow("empty file") << QByteArray() << 8u << "not a BA2 archive";
    // Twenty bytes still hold the magic and the version, so it is the length check that refuses
    // this one. The empty file above has no magic and gets the other reason.
    QTest::addRow("header cut short") << generalArchive(1).left(20) << 8u << "cut short (20 of 24 bytes)";
}

// Each input is tried with a separate output and then in place. The folder is listed once at the
// end, which shows that neither call left an output or a temporary.
void TestVersionChange::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(uint32_t, to);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = writeFixture(dir, "a.ba2", bytes);
    VersionChange c = changeArchiveVersion(path, dir.filePath("out.ba2"), to);
    QVERIFY(!c.ok);
    QVERIFY2(c.error.contains(reason), qPrintable(c.error));
    c = changeArchiveVersion(path, QString(), to);
    QVERIFY(!c.ok);
    // The in-place call had this file as its destination, so its bytes must have survived the
    // refusal.
    QCOMPARE(readWholeFile(path), bytes);
    QCOMPARE(entriesIn(dir.path()), QStringList{"a.ba2"});
}

QTEST_GUILESS_MAIN(TestVersionChange)
#include "test_versionchange.moc"

// The verifier: every item decoded in memory, damaged entries named with
// their reason, nothing written.
#include "ba2archive.h"
#include "ba2builder.h"
#include "verify.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class VerifyTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    VerifyReport verify(const Ba2Builder &b)
    {
        const QString path = m_dir.filePath("v.ba2");
        if (!b.writeTo(path))
            qFatal("cannot write fixture");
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
        g.addFile("empty.txt", "");
        VerifyReport r = verify(g);
        QVERIFY(r.sound());
        QCOMPARE(r.itemsChecked, uint64_t(2));

        Ba2Builder t;
        t.version = 3;
        t.texture = true;
        t.addTexture("t.dds", 98, 8, 8, 2,
                     {TestChunk{QByteArray(64, 'x'), Codec::Lz4, 0, 0, {}, {}, {}},
                      TestChunk{QByteArray(16, 'y'), Codec::Stored, 1, 1, {}, {}, {}}});
        r = verify(t);
        QVERIFY(r.sound());
        QCOMPARE(r.itemsChecked, uint64_t(2));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"v.ba2"});
    }

    void damage_data()
    {
        QTest::addColumn<Ba2Builder>("builder");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("reason");

        Ba2Builder g;
        g.addFile("fine.txt", "fine");
        g.addFile("bad.bin", QByteArray(100, 'z'), Codec::Zlib).unpackedOverride = 101;
        g.addFile("also fine.txt", "ok");
        QTest::addRow("zlib short") << g << 1 << "does not inflate (zlib) to its size of 101 bytes";
        g.entries[1].unpackedOverride.reset();
        g.entries[1].offsetOverride = 1ull << 40;
        QTest::addRow("outside the file") << g << 1 << "data outside the file (offset 1099511627776";

        Ba2Builder g3;
        g3.version = 3;
        g3.addFile("stored.txt", "x");
        g3.addFile("packed.txt", "yyyy", Codec::Lz4);
        QTest::addRow("v3 compressed general") << g3 << 1 << "compressed general entry in a version 3 archive";

        Ba2Builder t;
        t.version = 3;
        t.texture = true;
        t.addTexture("ok.dds", 71, 4, 4, 1, {TestChunk{QByteArray(8, 'o'), Codec::Lz4, 0, 0, {}, {}, {}}});
        t.addTexture("lz4.dds", 71, 4, 4, 1,
                     {TestChunk{QByteArray(8, 'o'), Codec::Stored, 0, 0, {}, {}, {}},
                      TestChunk{QByteArray(8, 'p'), Codec::Lz4, 0, 0, {}, {}, 7u}});
        QTest::addRow("lz4 size") << t << 1 << "chunk 2: does not decode (LZ4) to its size of 7 bytes";
        t.entries[1].chunks[1].unpackedOverride.reset();
        t.entries[1].dxgiFormat = 200;
        QTest::addRow("format") << t << 1 << "texture format 200 cannot be described";

        Ba2Builder u;
        u.addFile("../up.txt", "x");
        QTest::addRow("unsafe name") << u << 0 << "name leads outside the output folder";
    }
    void damage()
    {
        QFETCH(Ba2Builder, builder);
        QFETCH(int, index);
        QFETCH(QString, reason);
        const VerifyReport r = verify(builder);
        QVERIFY(!r.sound());
        QCOMPARE(r.issues.size(), 1);
        QCOMPARE(int(r.issues[0].index), index);
        QCOMPARE(r.issues[0].name, QString::fromLatin1(builder.entries[index].name));
        QVERIFY2(r.issues[0].reason.contains(reason), qPrintable(r.issues[0].reason));
    }
};

QTEST_GUILESS_MAIN(VerifyTest)
#include "test_verify.moc"

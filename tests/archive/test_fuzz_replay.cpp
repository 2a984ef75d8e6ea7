// Replays the fuzz corpora through the fuzz target bodies: every crash the
// fuzzers found (fuzz/regressions/<target>/<name>), every committed seed
// (fuzz/seeds/<target>/), and the archives and DDS files of the peer
// fixtures when they are present. In the sanitizer build a memory error
// in any of them fails the run; a broken property fails the row.
#include "files.h"
#include "targets.h"
#include "testdata.h"

#include <QFile>
#include <QtTest>

namespace {

QStringList g_failures;

void recordFailure(const char *what)
{
    g_failures << QString::fromUtf8(what);
}

const char *const kTargets[] = {"archive", "dds", "lz4", "lz4_state", "gametext"};

QString fuzzDir()
{
    return QStringLiteral(KORVO_FUZZ_DIR);
}

// The files below dir, as sorted paths that include dir.
QStringList pathsBelow(const QString &dir)
{
    QStringList paths;
    for (const QString &relative : filesBelow(dir))
        paths << dir + QLatin1Char('/') + relative;
    return paths;
}

// Runs one file through a target; the failures it reported, one per line.
QString replay(FuzzTarget target, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read ") + path;
    const QByteArray bytes = f.readAll();
    g_failures.clear();
    target(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    return g_failures.join(QLatin1Char('\n'));
}

} // namespace

class FuzzReplayTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        quietQtMessages();
        setFuzzFailureHandler(recordFailure);
    }

    // A wrong corpus location would make every replay below pass vacuously.
    void everyTargetHasSeeds()
    {
        for (const char *name : kTargets) {
            QVERIFY2(fuzzTargetByName(name), name);
            QVERIFY2(!pathsBelow(fuzzDir() + QStringLiteral("/seeds/") + QLatin1String(name)).isEmpty(), name);
        }
        QVERIFY(!fuzzTargetByName("no such target"));
    }

    void corpus_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("path");
        for (const char *corpus : {"regressions", "seeds"}) {
            for (const char *name : kTargets) {
                const QString dir =
                    fuzzDir() + QLatin1Char('/') + QLatin1String(corpus) + QLatin1Char('/') + QLatin1String(name);
                for (const QString &path : pathsBelow(dir)) {
                    const QString row = QLatin1String(corpus) + QLatin1Char('/') + QLatin1String(name) +
                                        QLatin1Char('/') + QFileInfo(path).fileName();
                    QTest::newRow(qPrintable(row)) << QString::fromLatin1(name) << path;
                }
            }
        }
    }
    void corpus()
    {
        QFETCH(QString, target);
        QFETCH(QString, path);
        const QString failures = replay(fuzzTargetByName(qPrintable(target)), path);
        QVERIFY2(failures.isEmpty(), qPrintable(failures));
    }

    // The peer fixtures: archives through the archive target, DDS files
    // through the import target.
    void peerFixtures()
    {
        KORVO_REQUIRE_TESTDATA("peer-archives");
        int replayed = 0;
        for (const QString &path : pathsBelow(testDataPath(QStringLiteral("peer-archives")))) {
            const QString suffix = QFileInfo(path).suffix().toLower();
            const char *name = suffix == QLatin1String("ba2")   ? "archive"
                               : suffix == QLatin1String("dds") ? "dds"
                                                                : nullptr;
            if (!name)
                continue;
            const QString failures = replay(fuzzTargetByName(name), path);
            QVERIFY2(failures.isEmpty(), qPrintable(path + QStringLiteral(": ") + failures));
            ++replayed;
        }
        QVERIFY(replayed > 0);
    }
};

QTEST_GUILESS_MAIN(FuzzReplayTest)
#include "test_fuzz_replay.moc"

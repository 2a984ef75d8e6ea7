// The light plugin: its bytes read back field by field, the games it is
// refused for, and that a file already there is never replaced.
#include "pluginfields.h"
#include "write/lightplugin.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

// Checks the small plugin that lightPluginBytes builds, in three independent tests: its bytes
// parsed back by readPluginFields, the refusal text for each game, and the file that
// writeLightPlugin puts on disk. The same byte builder serves as the reference for the written
// file, so the field checks vouch for its content too. An empty refusal means that the game is
// accepted.
class TestLightPlugin : public QObject {
    Q_OBJECT
private slots:
    void fields();
    void refusedGames();
    void neverReplaces();
};

void TestLightPlugin::fields()
{
    const PluginFields f = readPluginFields(lightPluginBytes(QStringLiteral("Ann")));
    QVERIFY(f.complete);
    QCOMPARE(f.type, QByteArray("TES4"));
    // Of the two bits that decide a plugin's kind, the light bit 0x200 is set and the master bit
    // 0x1 is clear.
    QCOMPARE(f.flags, 0x200u);
    QCOMPARE(f.formId, 0u);
    QCOMPARE(f.versionControl, 0u);
    QCOMPARE(f.formVersion, uint16_t(131));
    QCOMPARE(f.unknown, uint16_t(0));
    QCOMPARE(f.subrecords.size(), 5);
    QCOMPARE(f.subrecords[0].first, QByteArray("HEDR"));
    const QByteArray hedr = f.subrecords[0].second;
    QCOMPARE(hedr.size(), 12);
    float version = 0;
    // The bits are read as a little-endian integer first and copied into the float afterwards, so
    // the check holds on hosts of either byte order.
    const uint32_t versionBits = qFromLittleEndian<uint32_t>(hedr.constData());
    memcpy(&version, &versionBits, 4);
    QCOMPARE(version, 1.0f);
    QCOMPARE(qFromLittleEndian<uint32_t>(hedr.constData() + 4), 0u);
    QCOMPARE(qFromLittleEndian<uint32_t>(hedr.constData() + 8), 0x800u);
    // The length 4 takes in the literal's closing zero: strings are stored with their terminator,
    // as are the 12 letters of Fallout4.esm in 13 bytes.
    QCOMPARE(f.subrecords[1], qMakePair(QByteArray("CNAM"), QByteArray("Ann", 4)));
    QCOMPARE(f.subrecords[2], qMakePair(QByteArray("MAST"), QByteArray("Fallout4.esm", 13)));
    QCOMPARE(f.subrecords[3], qMakePair(QByteArray("DATA"), QByteArray(8, '\0')));
    QCOMPARE(f.subrecords[4], qMakePair(QByteArray("INTV"), QByteArray("\x01\0\0\0", 4)));
}

void TestLightPlugin::refusedGames()
{
    QVERIFY(lightPluginRefusal(Game::Fallout4).isEmpty());
    QVERIFY(lightPluginRefusal(Game::Fallout4V8).isEmpty());
    QVERIFY(lightPluginRefusal(Game::Fallout76).contains(QLatin1String("Fallout76Custom.ini")));
    QVERIFY(lightPluginRefusal(Game::Starfield).contains(QLatin1String("Fallout 4 only")));
}

void TestLightPlugin::neverReplaces()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(lightPluginFileName(QStringLiteral("MyMod")));
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("MyMod.esp"));
    QString why;
    QVERIFY2(writeLightPlugin(path, &why), qPrintable(why));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), lightPluginBytes());
    written.close();

    // Other content is put in the file's place, so that a replacement would show in the bytes read
    // back below.
    QFile other(path);
    QVERIFY(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
    other.write("mine");
    other.close();
    QVERIFY(!writeLightPlugin(path, &why));
    QVERIFY(why.contains(QLatin1String("there already")));
    QVERIFY(other.open(QIODevice::ReadOnly));
    QCOMPARE(other.readAll(), QByteArray("mine"));
}

QTEST_APPLESS_MAIN(TestLightPlugin)
#include "test_lightplugin.moc"

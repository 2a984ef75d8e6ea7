// The settings proposed for a list of loose files: the four cases, the kinds
// counted for the message, and extensions that only look like a kind.
#include "write/archivesettings.h"

#include <QtTest>

// Lets choice_data() put a SettingsCase into a test column and choice() fetch it back. The macro
// specialises a Qt template, so it has to stand at global scope and not inside the namespace
// below.
Q_DECLARE_METATYPE(SettingsCase)

namespace {

// Builds the records that chooseArchiveSettings() gets, as if the names were files in one folder.
// A name for which buildPathRecord() gives no record is dropped without a word, so the result can
// be shorter than the list; choice() compares the two sizes before it looks at anything else.
std::vector<PathRecord> recordsFor(const QStringList &names)
{
    static const Crc32Table table;
    std::vector<PathRecord> records;
    for (const QString &name : names) {
        // The name is put in lower case here, so the "B.DDS" of the first row reaches the record
        // as "c:/mods/mod/b.dds".
        const QByteArray path = "c:/mods/mod/" + name.toLower().toUtf8();
        auto rec = buildPathRecord(path.constData(), uint16_t(path.size()), 8, table);
        if (rec)
            records.push_back(*rec);
    }
    return records;
}

} // namespace

class TestArchiveSettings : public QObject {
    Q_OBJECT
private slots:
    void settingsProblem_data()
    {
        QTest::addColumn<bool>("texture");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("zlib");
        QTest::addColumn<int>("lz4");
        QTest::addColumn<QString>("problem");
        QTest::addRow("general v1 zlib") << false << 1 << 6 << 0 << "";
        QTest::addRow("texture v2 stored") << true << 2 << 0 << 0 << "";
        QTest::addRow("texture v3 LZ4 high-memory") << true << 3 << 0 << 2 << "";
        QTest::addRow("general v3 LZ4") << false << 3 << 0 << 1 << "";
        QTest::addRow("general v7 zlib") << false << 7 << 9 << 0 << "";
        QTest::addRow("texture v8 zlib") << true << 8 << 1 << 0 << "";
        QTest::addRow("version 0") << false << 0 << 1 << 0 << "version 0 is not one the games load (1, 2, 3, 7 or 8)";
        QTest::addRow("version 4") << true << 4 << 1 << 0 << "version 4 is not one the games load (1, 2, 3, 7 or 8)";
        QTest::addRow("zlib level 10") << false << 2 << 10 << 0 << "zlib level 10 is not 0 to 9";
        QTest::addRow("LZ4 mode 3") << true << 3 << 0 << 3 << "LZ4 mode 3 is not 0, 1 or 2";
        // The setting a version does not use is not looked at.
        QTest::addRow("v3 with any zlib level") << false << 3 << 42 << 1 << "";
    }
    void settingsProblem()
    {
        QFETCH(bool, texture);
        QFETCH(int, version);
        QFETCH(int, zlib);
        QFETCH(int, lz4);
        QFETCH(QString, problem);
        WriteOptions o;
        o.format = texture ? ArchiveFormat::Texture : ArchiveFormat::General;
        // The casts let a row carry numbers outside the enumerations, such as version 4 or LZ4
        // mode 3, which the check has to answer with a message; good settings give an empty
        // string.
        o.version = ArchiveVersion(version);
        o.zlibLevel = zlib;
        o.lz4Mode = Lz4Mode(lz4);
        QCOMPARE(archiveSettingsProblem(o), problem);
    }

    void choice_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<SettingsCase>("settingsCase");
        QTest::addColumn<QVector<int>>("settings"); // format, version, zlib level, LZ4 mode (-1 keeps)
        QTest::addColumn<QVector<int>>("kinds"); // dds, wem, fuz, xwm, wav, all compressible
        QTest::newRow("all DDS, any case") << QStringList{"a.dds", "B.DDS"} << SettingsCase::AllDds
                                           << QVector<int>{1, 3, 1, 1} << QVector<int>{2, 0, 0, 0, 0, 1};
        QTest::newRow("DDS and text") << QStringList{"a.dds", "b.txt"} << SettingsCase::SomeDds
                                      << QVector<int>{0, 2, 1, -1} << QVector<int>{1, 0, 0, 0, 0, 1};
        // One sound is enough to change the level: with b.wav counted in the fifth place of kinds,
        // the last place (all compressible) turns 0 and the zlib level goes from the 1 of the row
        // above to 0, while the case stays SomeDds.
        QTest::newRow("DDS and a sound") << QStringList{"a.dds", "b.wav"} << SettingsCase::SomeDds
                                         << QVector<int>{0, 2, 0, -1} << QVector<int>{1, 0, 0, 0, 1, 0};
        QTest::newRow("no DDS") << QStringList{"a.nif", "readme"} << SettingsCase::NoDdsCompressible
                                << QVector<int>{0, 2, 1, -1} << QVector<int>{0, 0, 0, 0, 0, 1};
        // With no files nothing contradicts "all compressible", so that flag is 1, but an empty
        // list must not count as all DDS: it takes the same settings as a list without DDS files,
        // and allDds() has to be false here too.
        QTest::newRow("empty list") << QStringList{} << SettingsCase::NoDdsCompressible << QVector<int>{0, 2, 1, -1}
                                    << QVector<int>{0, 0, 0, 0, 0, 1};
        // Seven files, of which five are counted: two .wem and one each of .fuz, .xwm and .wav.
        // The .swf and .pex files have no place in kinds; the next row shows that a .pex alone is
        // still enough for level 0.
        QTest::newRow("every kind kept stored")
            << QStringList{"a.wem", "b.fuz", "c.xwm", "d.wav", "e.swf", "f.pex", "g.wem"} << SettingsCase::NoDdsStored
            << QVector<int>{0, 2, 0, -1} << QVector<int>{0, 2, 1, 1, 1, 0};
        QTest::newRow("only scripts: nothing counted, still stored")
            << QStringList{"a.pex"} << SettingsCase::NoDdsStored << QVector<int>{0, 2, 0, -1}
            << QVector<int>{0, 0, 0, 0, 0, 0};
        QTest::newRow("look-alike extensions")
            << QStringList{"a.ddsx", "b.dd", "c.wavs", "dds"} << SettingsCase::NoDdsCompressible
            << QVector<int>{0, 2, 1, -1} << QVector<int>{0, 0, 0, 0, 0, 1};
    }
    void choice()
    {
        QFETCH(QStringList, files);
        QFETCH(SettingsCase, settingsCase);
        QFETCH(QVector<int>, settings);
        QFETCH(QVector<int>, kinds);
        const std::vector<PathRecord> records = recordsFor(files);
        QCOMPARE(records.size(), size_t(files.size()));
        const ArchiveSettingsChoice c = chooseArchiveSettings(records);
        QCOMPARE(c.settingsCase, settingsCase);
        QCOMPARE(QVector<int>({c.format, c.version, c.zlibLevel, c.lz4Mode}), settings);
        const LooseFileKinds &k = c.kinds;
        QCOMPARE(QVector<int>({int(k.dds), int(k.wem), int(k.fuz), int(k.xwm), int(k.wav), int(k.allCompressible)}),
                 kinds);
        QCOMPARE(k.files, records.size());
        QCOMPARE(k.allDds(), settingsCase == SettingsCase::AllDds);
    }
};

QTEST_GUILESS_MAIN(TestArchiveSettings)
#include "test_archivesettings.moc"

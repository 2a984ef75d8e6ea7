// What each game loads by name, the INI lines that list archives, and how
// each game takes each archive version.
#include "format/gameloading.h"

#include <QtTest>

// Feeds names, INI text and version numbers to the game-loading functions and compares their
// answers. Qt Test calls each _data slot first to fill a table, then runs the slot of the same
// name without that ending once per row; the other slots keep their cases inline. The two metatype
// declarations let Game and VersionFit travel through that table. The slots share no state, so a
// new row or slot cannot disturb the others.
Q_DECLARE_METATYPE(Game)
Q_DECLARE_METATYPE(VersionFit)

class TestGameLoading : public QObject {
    Q_OBJECT
private slots:
    void loadedByPlugin_data();
    void loadedByPlugin();
    void iniLists();
    void fallout76Line();
    void versions_data();
    void versions();
    void options();
};

void TestGameLoading::loadedByPlugin_data()
{
    QTest::addColumn<Game>("game");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("plugin");
    QTest::addRow("fo4 main") << Game::Fallout4 << "MyMod - Main.ba2"
                              << "MyMod";
    // Case is ignored in both the suffix and the extension.
    QTest::addRow("fo4 textures, any case") << Game::Fallout4 << "MyMod - textures.BA2"
                                            << "MyMod";
    // The language after the underscore is accepted, and the space inside the plugin's name must
    // survive.
    QTest::addRow("fo4 voices") << Game::Fallout4 << "My Mod - Voices_en.ba2"
                                << "My Mod";
    QTest::addRow("fo4 numbered main") << Game::Fallout4 << "MyMod - Main01.ba2"
                                       << "";
    QTest::addRow("fo4 other suffix") << Game::Fallout4 << "MyMod - Meshes.ba2"
                                      << "";
    QTest::addRow("fo4 no suffix") << Game::Fallout4 << "MyMod.ba2"
                                   << "";
    QTest::addRow("fo4 dash without spaces") << Game::Fallout4 << "MyMod-Main.ba2"
                                             << "";
    QTest::addRow("starfield main") << Game::Starfield << "MyMod - Main.ba2"
                                    << "MyMod";
    // Starfield takes a number after Main: "Main02" still leads to MyMod.
    QTest::addRow("starfield numbered main") << Game::Starfield << "MyMod - Main02.ba2"
                                             << "MyMod";
    QTest::addRow("fo76 loads by no plugin") << Game::Fallout76 << "MyMod - Main.ba2"
                                             << "";
}

void TestGameLoading::loadedByPlugin()
{
    QFETCH(Game, game);
    QFETCH(QString, archive);
    QFETCH(QString, plugin);
    QCOMPARE(pluginLoadingArchive(game, archive), plugin);
}

void TestGameLoading::iniLists()
{
    // One text mixes CRLF and LF, a key in another case, spaces around the equals sign and commas
    // with and without a space. Commented.ba2 must stay out of the result because its line starts
    // with a semicolon.
    const QByteArray ini = "[Archive]\r\n"
                           "sResourceIndexFileList=Fallout4 - Textures1.ba2, Fallout4 - Textures2.ba2\r\n"
                           "SResourceArchiveList2 = Extra.ba2,Other - Meshes.ba2\n"
                           ";sResourceArchiveList=Commented.ba2\n"
                           "bInvalidateOlderFiles=1\n";
    // The lists of both keys are joined in file order, and the comparison depends on that order.
    QCOMPARE(archivesListedInIni(ini),
             QStringList({"Fallout4 - Textures1.ba2", "Fallout4 - Textures2.ba2", "Extra.ba2", "Other - Meshes.ba2"}));
    QVERIFY(isGameOwnArchive(Game::Fallout4, "fallout4 - meshes.ba2"));
    QVERIFY(isGameOwnArchive(Game::Fallout76, "SeventySix - Textures01.ba2"));
    QVERIFY(!isGameOwnArchive(Game::Fallout4, "MyMod - Main.ba2"));
}

void TestGameLoading::fallout76Line()
{
    // The digit stands before "List" in this key, unlike sResourceArchiveList2 above.
    QCOMPARE(iniArchiveLine({"A - Main.ba2", "A - Textures.ba2"}),
             QStringLiteral("sResourceArchive2List=A - Main.ba2, A - Textures.ba2"));
    QCOMPARE(QLatin1String(kFallout76Ini), QLatin1String("Fallout76Custom.ini"));
    QVERIFY(!gameLoadsPlugins(Game::Fallout76));
}

void TestGameLoading::versions_data()
{
    QTest::addColumn<Game>("game");
    // Qt Test checks each value's type against its column, so the rows need the u after the
    // number.
    QTest::addColumn<uint>("version");
    QTest::addColumn<VersionFit>("fit");
    QTest::addRow("fo4 v1") << Game::Fallout4 << 1u << VersionFit::Reads;
    QTest::addRow("fo4 v7") << Game::Fallout4 << 7u << VersionFit::Warning;
    // Version 8 only warns for Fallout4 but reads for Fallout4V8, so the two must stay separate
    // games.
    QTest::addRow("fo4 v8") << Game::Fallout4 << 8u << VersionFit::Warning;
    QTest::addRow("fo4 v2") << Game::Fallout4 << 2u << VersionFit::Refuses;
    QTest::addRow("fo4 v3") << Game::Fallout4 << 3u << VersionFit::Refuses;
    QTest::addRow("fo4-v8 v8") << Game::Fallout4V8 << 8u << VersionFit::Reads;
    QTest::addRow("fo4-v8 v3") << Game::Fallout4V8 << 3u << VersionFit::Refuses;
    QTest::addRow("starfield v1") << Game::Starfield << 1u << VersionFit::Warning;
    QTest::addRow("starfield v2") << Game::Starfield << 2u << VersionFit::Reads;
    QTest::addRow("starfield v3") << Game::Starfield << 3u << VersionFit::Reads;
    QTest::addRow("fo76 v1") << Game::Fallout76 << 1u << VersionFit::Reads;
}

void TestGameLoading::versions()
{
    QFETCH(Game, game);
    QFETCH(uint, version);
    QFETCH(VersionFit, fit);
    QString why;
    QCOMPARE(archiveVersionFit(game, version, &why), fit);
    // A reason is due for a warning as well as a refusal: version 7 on Fallout4 must fill it,
    // version 1 must leave it empty.
    QCOMPARE(why.isEmpty(), fit == VersionFit::Reads);
}

void TestGameLoading::options()
{
    // Each option must survive the trip to a Game and back to the same text.
    for (const QString &option : gameOptions()) {
        Game game = Game::Fallout4;
        QVERIFY(gameFromOption(option, game));
        QCOMPARE(QLatin1String(gameOption(game)), option);
    }
    Game game = Game::Fallout4;
    QVERIFY(!gameFromOption("skyrim", game));
}

QTEST_APPLESS_MAIN(TestGameLoading)
#include "test_gameloading.moc"

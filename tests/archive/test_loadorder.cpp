// The load order of plugins (format/loadorder) and the plugin header that
// decides who is a master (format/pluginheader).
#include "format/loadorder.h"
#include "format/pluginheader.h"

#include <QtTest>

// Checks how plugin headers are parsed, how plugins.txt is split into lines, and how both kinds of
// knowledge are joined into a load order. The order test parses its list with parsePluginsTxt and
// hands the lines to orderPlugins together with a fixed folder listing and the game's own masters.
// The result is split into active plugins, inactive plugins and listed ones that the folder does
// not hold.
class LoadOrderTest : public QObject {
    Q_OBJECT

private slots:
    void pluginHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("master");
        QTest::addColumn<bool>("light");
        // Twelve bytes up to the end of the flags plus these twelve make 24, the shortest header
        // taken as valid; the row one byte short has 23.
        const QByteArray rest(12, '\0');
        QTest::newRow("master") << QByteArray("TES4\0\0\0\0\x01\0\0\0", 12) + rest << true << true << false;
        QTest::newRow("light") << QByteArray("TES4\0\0\0\0\0\x02\0\0", 12) + rest << true << false << true;
        QTest::newRow("both, high bits too")
            << QByteArray("TES4\x10\0\0\0\x01\x02\0\x80", 12) + rest << true << true << true;
        QTest::newRow("plain") << QByteArray("TES4\0\0\0\0\0\0\0\0", 12) + rest << true << false << false;
        QTest::newRow("one byte short") << QByteArray("TES4\0\0\0\0\x01\0\0\0", 12) + QByteArray(11, '\0') << false
                                        << false << false;
        QTest::newRow("empty") << QByteArray() << false << false << false;
        QTest::newRow("another record") << QByteArray("GRUP\0\0\0\0\x01\0\0\0", 12) + rest << false << false
                                        << false;
    }

    void pluginHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QFETCH(bool, master);
        QFETCH(bool, light);
        const PluginHeader h = parsePluginHeader(bytes);
        QCOMPARE(h.valid, valid);
        QCOMPARE(h.master(), master);
        QCOMPARE(h.light(), light);
    }

    void pluginsTxt()
    {
        // The text mixes a byte order mark, CRLF and LF, a comment after a name, spaces around a
        // line, and a last line without a line end. The second spelling moda.ESP is dropped as a
        // repeat of ModA.esp, and a star behind a # does not bring a line back.
        const QByteArray text = "\xEF\xBB\xBF# written by the game\r\n*ModA.esp\r\nModB.esp # off\r\n\r\n"
                                "  *ModC.esm  \r\n*moda.ESP\r\n#*Commented.esp\nLast.esp";
        const QVector<PluginsTxtLine> lines = parsePluginsTxt(text);
        QStringList names;
        QList<bool> active;
        for (const PluginsTxtLine &l : lines) {
            names << l.name;
            active << l.active;
        }
        QCOMPARE(names, (QStringList{"ModA.esp", "ModB.esp", "ModC.esm", "Last.esp"}));
        QCOMPARE(active, (QList<bool>{true, false, true, false}));
    }

    void order_data()
    {
        QTest::addColumn<QByteArray>("list"); // "" for no plugins.txt
        QTest::addColumn<QStringList>("active");
        QTest::addColumn<QStringList>("inactive");
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("no list: masters first, each group by name")
            << QByteArray() << QStringList{"Fallout4.esm", "DLCRobot.esm", "b.esm", "Flagged.esp", "a.esp", "c.esp"}
            << QStringList{} << QStringList{};
        // Flagged.esp stands before b.esm as in the list, yet both precede c.esp, because masters
        // come first whatever line they are on.
        QTest::newRow("the list's order within each group")
            << QByteArray("*c.esp\n*Flagged.esp\n*a.esp\n*b.esm\n")
            << QStringList{"Fallout4.esm", "DLCRobot.esm", "Flagged.esp", "b.esm", "c.esp", "a.esp"} << QStringList{}
            << QStringList{};
        // C.ESP matches c.esp and is reported in the folder's spelling. A line without a star and
        // a plugin with no line both end up inactive, sorted by name.
        QTest::newRow("inactive and missing; the game's masters unlisted")
            << QByteArray("*C.ESP\nA.esp\n*gone.esp\n")
            << QStringList{"Fallout4.esm", "DLCRobot.esm", "c.esp"} << QStringList{"a.esp", "b.esm", "Flagged.esp"}
            << QStringList{"gone.esp"};
    }

    void order()
    {
        QFETCH(QByteArray, list);
        QFETCH(QStringList, active);
        QFETCH(QStringList, inactive);
        QFETCH(QStringList, missing);
        // The flag says whether the plugin is a master. Flagged.esp has it despite its extension,
        // so sorting by extension would fail here.
        const QVector<FolderPlugin> folder{{"c.esp", false},       {"a.esp", false},        {"DLCRobot.esm", true},
                                           {"Flagged.esp", true},  {"b.esm", true},         {"Fallout4.esm", true}};
        const QVector<PluginsTxtLine> lines = parsePluginsTxt(list);
        // DLCCoast.esm is not in the folder and is expected in no result. A null list means that
        // there is no plugins.txt, in which case all plugins are active.
        const LoadOrder o =
            orderPlugins(folder, {"Fallout4.esm", "DLCRobot.esm", "DLCCoast.esm"}, list.isEmpty() ? nullptr : &lines);
        QCOMPARE(o.active, active);
        QCOMPARE(o.inactive, inactive);
        QCOMPARE(o.listedMissing, missing);
    }
};

QTEST_GUILESS_MAIN(LoadOrderTest)
#include "test_loadorder.moc"

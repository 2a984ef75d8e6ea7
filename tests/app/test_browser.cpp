// The browser window: its model over built archives (checked by Qt's model
// tester), sorting, filtering and the folder tree as tables of cases, several
// archives with an entry they share, dragging entries out, and its hooks in
// the main window.
#include "browserfilter.h"
#include "browsermodel.h"
#include "browsertree.h"
#include "browserwindow.h"
#include "previewwindow.h"
#include "recentarchives.h"
#include "test_workflow_support.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QShortcut>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

namespace {

// A general archive of four entries in three folders, and a texture
// archive whose entries differ in format, size and mips.
Ba2Builder generalArchive()
{
    // Many expected lists below rely on this order and these sizes. Unsorted rows come out as
    // Helmet, boots, zap, readme, and the plain sizes 300, 40, 1000 and 5 bytes all differ, so a
    // sort by size has no ties.
    Ba2Builder b;
    b.addFile("meshes/armor/Helmet.nif", QByteArray(300, 'h'), Codec::Zlib);
    b.addFile("meshes/armor/boots.nif", QByteArray(40, 'b'));
    b.addFile("sound/fx/zap.wav", QByteArray(1000, 'z'), Codec::Zlib);
    b.addFile("readme.txt", "hello");
    return b;
}

// The first texture holds 64 * 64 * 4 = 16,384 bytes in format 28, which the Format column shows
// as R8G8B8A8_UNORM. The other two set no format and show the builder's default, BC1_UNORM. That
// leaves a tie in format, and another in mips between the first two, for the sorting cases to use.
Ba2Builder textureArchive()
{
    Ba2Builder b;
    b.texture = true;
    b.addTexture("textures/a_big.dds", {TestChunk(QByteArray(64 * 64 * 4, 'x'))}).format(28).dimensions(64, 64);
    b.addTexture("textures/b_small.dds", {TestChunk(QByteArray(8, 'y'))}).dimensions(4, 4);
    b.addTexture("textures/c_mips.dds", {TestChunk(QByteArray(16 + 8, 'm'))}).dimensions(8, 8).mips(2);
    return b;
}

// Reads through data() row by row, as a view would, so the list follows the model's current sort
// and filter and not the archive's own order.
QStringList columnTexts(const BrowserModel &m, int column, int role = Qt::DisplayRole)
{
    QStringList texts;
    for (int r = 0; r < m.rowCount(); ++r)
        texts << m.data(m.index(r, column), role).toString();
    return texts;
}

// Column 0 displays the bare file name, such as a_big.dds. This role returns the whole path, which
// tells entries of different folders apart.
QStringList fullNames(const BrowserModel &m)
{
    return columnTexts(m, 0, BrowserModel::kFullNameRole);
}

} // namespace

// QtTest calls init() and cleanup() around every test function and around every row of its data
// table, so each case has its own folder and newly written archives. The archives are built, never
// read from the source tree, and the expected rows are therefore fixed by the two builders above.
class TestBrowser : public QObject {
    Q_OBJECT

    AppTestEnv env;
    // Paths of the two standard archives inside the test's temporary folder. They are set anew by
    // init() and name files that are gone once cleanup() has run.
    QString m_general;
    QString m_texture;

    // Returns an empty path when writing fails. QVERIFY cannot stand here, because it expands to a
    // plain return and this function returns a value, so init() checks the result instead.
    QString writeArchive(const Ba2Builder &b, const QString &name)
    {
        const QString path = env.dir->filePath(name);
        if (!b.writeTo(path))
            return QString();
        return path;
    }

private slots:
    void init()
    {
        // Must come first: writeArchive() puts its files into the temporary folder that setUp()
        // creates.
        env.setUp();
        m_general = writeArchive(generalArchive(), QStringLiteral("general.ba2"));
        m_texture = writeArchive(textureArchive(), QStringLiteral("textures.ba2"));
        QVERIFY(!m_general.isEmpty() && !m_texture.isEmpty());
    }
    // QtTest runs this after a failed test too, so the dialog seam and the working directory are
    // put back before the next test starts.
    void cleanup() { env.tearDown(); }

    // Qt's tester watches every change of the model: archives added, sorts,
    // filters and a reset.
    void modelPassesQtsTester()
    {
        // The model is declared before the tester, so the tester is destroyed first and never
        // watches a dead model. In QtTest mode a broken model rule is reported as a failure of
        // this test.
        BrowserModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(model.addArchive(m_general));
        QVERIFY(model.addArchive(m_texture));
        QCOMPARE(model.rowCount(), 7);
        // Runs over every column in both directions, so that the tester sees the persistent
        // indexes and layout signals of each kind of sort, including columns where many rows tie.
        for (int c = 0; c < BrowserModel::ColumnCount; ++c) {
            model.sort(c, Qt::AscendingOrder);
            model.sort(c, Qt::DescendingOrder);
        }
        BrowserFilter filter;
        QVERIFY(compileBrowserFilter(QStringLiteral("armor"), QString(), filter));
        // Filtering takes three steps: a snapshot of the rows, filterRows() over that snapshot,
        // then setShown() with the result and the same snapshot. The model needs the snapshot back
        // to tell which rows the result speaks of.
        const BrowserSnapshot s = model.snapshot();
        model.setShown(filterRows(s, filter), s);
        QCOMPARE(model.rowCount(), 2);
        // Sorts while the filter is on, then lifts the filter while the sort is on, since both
        // change which row stands where.
        model.sort(BrowserModel::Name, Qt::AscendingOrder);
        model.showAll();
        model.clear();
        QCOMPARE(model.rowCount(), 0);
    }

    void columns()
    {
        // No sort is asked for, so the rows are in the order textureArchive() added them and row 0
        // is a_big.dds.
        BrowserModel model;
        QVERIFY(model.addArchive(m_texture));
        QCOMPARE(columnTexts(model, BrowserModel::Name),
                 QStringList({"a_big.dds", "b_small.dds", "c_mips.dds"}));
        QCOMPARE(columnTexts(model, BrowserModel::Folder), QStringList({"textures", "textures", "textures"}));
        QCOMPARE(columnTexts(model, BrowserModel::Format),
                 QStringList({"R8G8B8A8_UNORM", "BC1_UNORM", "BC1_UNORM"}));
        QCOMPARE(columnTexts(model, BrowserModel::Dimensions),
                 QStringList({"64 \u00d7 64", "4 \u00d7 4", "8 \u00d7 8"}));
        QCOMPARE(columnTexts(model, BrowserModel::Mips), QStringList({"1", "1", "2"}));
        QCOMPARE(columnTexts(model, BrowserModel::ArchiveName),
                 QStringList({"textures.ba2", "textures.ba2", "textures.ba2"}));
        // The size is the file extraction writes: 16,384 bytes of data
        // behind a 128-byte DDS header.
        QCOMPARE(model.data(model.index(0, BrowserModel::Size)).toString(), QStringLiteral("16.1 KiB"));
        // The cell rounds, 16,512 / 1,024 = 16.125 shown as 16.1 KiB, while the tool tip gives the
        // exact number of bytes.
        QCOMPARE(model.data(model.index(0, BrowserModel::Size), Qt::ToolTipRole).toString(),
                 QStringLiteral("16512 bytes"));
        QCOMPARE(model.data(model.index(1, BrowserModel::Ratio)).toString(), QStringLiteral("100.0%"));

        BrowserModel general;
        QVERIFY(general.addArchive(m_general));
        // zap.wav: 1000 bytes packed as a zlib stream of far fewer.
        const int zap = fullNames(general).indexOf(QStringLiteral("sound/fx/zap.wav"));
        QCOMPARE(general.data(general.index(zap, BrowserModel::Size)).toString(), QStringLiteral("1000 B"));
        // The exact packed size is up to the zlib build, so the test asks just that it differs
        // from the plain 1000 bytes.
        QVERIFY(general.data(general.index(zap, BrowserModel::Packed), Qt::ToolTipRole).toString() !=
                QStringLiteral("1000 bytes"));
        // An entry of a general archive has no texture format, and a file at the top level has no
        // folder. Both cells are empty strings.
        QCOMPARE(general.data(general.index(zap, BrowserModel::Format)).toString(), QString());
        QCOMPARE(general.data(general.index(3, BrowserModel::Folder)).toString(), QString()); // readme.txt
    }

    void sorting_data()
    {
        // The archive is "g" or "t" for general or texture, the order is the number of a
        // Qt::SortOrder (0 ascending, 1 descending), and names may list just the first rows
        // expected. Column -1 asks for no sort.
        QTest::addColumn<QString>("archive");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("names");
        const QStringList generalNames = {"meshes/armor/Helmet.nif", "meshes/armor/boots.nif", "sound/fx/zap.wav",
                                          "readme.txt"};
        QTest::addRow("unsorted is archive order") << "g" << -1 << 0 << generalNames;
        QTest::addRow("name ignores case")
            << "g" << int(BrowserModel::Name) << 0
            << QStringList({"meshes/armor/boots.nif", "meshes/armor/Helmet.nif", "readme.txt", "sound/fx/zap.wav"});
        QTest::addRow("name descending")
            << "g" << int(BrowserModel::Name) << 1
            << QStringList({"sound/fx/zap.wav", "readme.txt", "meshes/armor/Helmet.nif", "meshes/armor/boots.nif"});
        // The empty folder of readme.txt comes before meshes/armor and sound/fx. Within
        // meshes/armor the names decide, ignoring case, so boots.nif precedes Helmet.nif although
        // a capital H has the lower character code.
        QTest::addRow("folder, then name")
            << "g" << int(BrowserModel::Folder) << 0
            << QStringList({"readme.txt", "meshes/armor/boots.nif", "meshes/armor/Helmet.nif", "sound/fx/zap.wav"});
        // In bytes: 5, 40, 300, 1000. This is the plain size, so the compression of Helmet.nif and
        // zap.wav plays no part.
        QTest::addRow("size")
            << "g" << int(BrowserModel::Size) << 0
            << QStringList({"readme.txt", "meshes/armor/boots.nif", "meshes/armor/Helmet.nif", "sound/fx/zap.wav"});
        // 40 stored bytes take more room than 1,000 repeated ones compressed.
        QTest::addRow("packed, largest first: the stored boots.nif")
            << "g" << int(BrowserModel::Packed) << 1 << QStringList({"meshes/armor/boots.nif"});
        // The text is compared, not the format number: BC1_UNORM comes before R8G8B8A8_UNORM. The
        // two BC1 textures tie and keep their archive order.
        QTest::addRow("format by name")
            << "t" << int(BrowserModel::Format) << 0
            << QStringList({"textures/b_small.dds", "textures/c_mips.dds", "textures/a_big.dds"});
        // Descending by width times height: 64 * 64 = 4096, 8 * 8 = 64, 4 * 4 = 16.
        QTest::addRow("dimensions by area")
            << "t" << int(BrowserModel::Dimensions) << 1
            << QStringList({"textures/a_big.dds", "textures/c_mips.dds", "textures/b_small.dds"});
        QTest::addRow("mips, ties in archive order")
            << "t" << int(BrowserModel::Mips) << 0
            << QStringList({"textures/a_big.dds", "textures/b_small.dds", "textures/c_mips.dds"});
    }

    void sorting()
    {
        QFETCH(QString, archive);
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QStringList, names);
        BrowserModel model;
        QVERIFY(model.addArchive(archive == QLatin1String("g") ? m_general : m_texture));
        model.sort(column, Qt::SortOrder(order));
        // Compares as many rows as the case names. The case for packed size gives one name,
        // because the order of the compressed entries after it would depend on the compressor.
        QCOMPARE(fullNames(model).mid(0, names.size()), names);
    }

    void filtering_data()
    {
        // Text without wildcards matches anywhere in the full path, while a pattern must match the
        // path from end to end. A folder limits the result to what lies below it, and when both
        // are given an entry has to satisfy both.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("names");
        QTest::addRow("nothing: all") << "" << "" << generalNamesAll();
        QTest::addRow("part of a name, any case") << "HELM" << "" << QStringList({"meshes/armor/Helmet.nif"});
        // The match spans a separator: the s that ends "meshes", the slash and the a that begins
        // "armor". This shows that the text is looked for in the whole path and not in each part
        // of it.
        QTest::addRow("part across folders") << "s/a" << "" << QStringList({"meshes/armor/Helmet.nif",
                                                                            "meshes/armor/boots.nif"});
        QTest::addRow("backslash as slash") << "fx\\zap" << "" << QStringList({"sound/fx/zap.wav"});
        QTest::addRow("pattern") << "*.nif" << "" << QStringList({"meshes/armor/Helmet.nif", "meshes/armor/boots.nif"});
        // "*.ni" finds nothing because the final f of .nif is left over. As plain text, ".ni"
        // would have been found.
        QTest::addRow("pattern is whole-name") << "*.ni" << "" << QStringList();
        QTest::addRow("pattern on a folder") << "sound" << "" << QStringList({"sound/fx/zap.wav"});
        // The star crosses slashes, and the class takes one character after a slash. "/b" of
        // boots.nif and "/z" of zap.wav fit; Helmet.nif offers just "/a" and "/H", and readme.txt
        // has no slash.
        QTest::addRow("class") << "*/[bz]*" << "" << QStringList({"meshes/armor/boots.nif", "sound/fx/zap.wav"});
        QTest::addRow("folder alone") << "" << "meshes" << QStringList({"meshes/armor/Helmet.nif",
                                                                        "meshes/armor/boots.nif"});
        // The folder is compared by whole path parts, so "sound/f" does not take in "sound/fx".
        // The next case shows that its case is ignored.
        QTest::addRow("folder is not a prefix of a name") << "" << "sound/f" << QStringList();
        QTest::addRow("folder and text") << "boots" << "Meshes/Armor" << QStringList({"meshes/armor/boots.nif"});
        QTest::addRow("no match") << "nothing" << "" << QStringList();
    }

    void filtering()
    {
        QFETCH(QString, text);
        QFETCH(QString, folder);
        QFETCH(QStringList, names);
        BrowserModel model;
        QVERIFY(model.addArchive(m_general));
        BrowserFilter filter;
        QVERIFY(compileBrowserFilter(text, folder, filter));
        // The snapshot goes to both calls: the result of filterRows() has a meaning just together
        // with the rows it was computed over.
        const BrowserSnapshot s = model.snapshot();
        model.setShown(filterRows(s, filter), s);
        QCOMPARE(fullNames(model), names);
    }

    void invalidPatternIsRefused()
    {
        // The range runs backwards, from z to a, which is no valid character class. The call must
        // return false and also fill the error text for the user.
        BrowserFilter filter;
        QString error;
        QVERIFY(!compileBrowserFilter(QStringLiteral("[z-a]"), QString(), filter, &error));
        QVERIFY(!error.isEmpty());
    }

    // A filter computed over an older order is put in the current one.
    void filterResultFollowsALaterSort()
    {
        BrowserModel model;
        QVERIFY(model.addArchive(m_general));
        BrowserFilter filter;
        QVERIFY(compileBrowserFilter(QStringLiteral("*.nif"), QString(), filter));
        // The snapshot is taken before the sort on purpose, as when a filter runs in the
        // background and the user clicks a header meanwhile. The result is computed with
        // Helmet.nif first, yet the table must show boots.nif first.
        const BrowserSnapshot s = model.snapshot();
        model.sort(BrowserModel::Name, Qt::AscendingOrder);
        model.setShown(filterRows(s, filter), s);
        QCOMPARE(fullNames(model), QStringList({"meshes/armor/boots.nif", "meshes/armor/Helmet.nif"}));
    }

    // A filter computed before an archive was added names rows that are
    // gone: the model refuses it.
    void filterResultForOldRowsIsRefused()
    {
        BrowserModel model;
        QVERIFY(model.addArchive(m_general));
        BrowserFilter filter;
        QVERIFY(compileBrowserFilter(QStringLiteral("zap"), QString(), filter));
        // The snapshot knows 4 rows, and the model has 7 by the time the result arrives.
        // setShown() returns false and leaves the model as it was, unfiltered, so a caller has to
        // filter again over a new snapshot.
        const BrowserSnapshot s = model.snapshot();
        QVERIFY(model.addArchive(m_texture));
        QVERIFY(!model.setShown(filterRows(s, filter), s));
        QCOMPARE(model.rowCount(), 7);
        QVERIFY(!model.filtered());
    }

    void folders_data()
    {
        // An archive stores no folders of its own here; the list is derived from the entry names.
        // "a/b/c/x.txt" alone gives a, a/b and a/b/c, and the second entry "a/y.txt" adds nothing
        // new.
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("folders");
        QTest::addRow("parents included") << QStringList({"a/b/c/x.txt", "a/y.txt"}) << QStringList({"a", "a/b", "a/b/c"});
        QTest::addRow("case folded, first spelling")
            << QStringList({"Meshes/x.nif", "meshes/y.nif", "MESHES/sub/z.nif"}) << QStringList({"Meshes", "Meshes/sub"});
        QTest::addRow("top-level files add none") << QStringList({"x.txt", "y.txt"}) << QStringList();
        QTest::addRow("sorted ignoring case")
            << QStringList({"b/1", "A/2", "c/3"}) << QStringList({"A", "b", "c"});
    }

    void folders()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, folders);
        Ba2Builder b;
        for (const QString &e : entries)
            b.addFile(e.toUtf8(), "x");
        const QString path = writeArchive(b, QStringLiteral("tree.ba2"));
        BrowserModel model;
        QVERIFY(model.addArchive(path));
        QCOMPARE(browserFolders(model.snapshot()), folders);
    }

    // The later archive wins; both rows say so in the Archive column, and a
    // selection of both extracts the winner only.
    void severalArchivesWithAConflict()
    {
        // The shared entry is spelt differently in the two archives, "meshes/shared.nif" and
        // "Meshes/SHARED.nif", so the conflict is found just when names are compared without
        // regard to case.
        Ba2Builder first;
        first.addFile("meshes/shared.nif", "first");
        first.addFile("meshes/only1.nif", "1");
        Ba2Builder second;
        second.addFile("Meshes/SHARED.nif", "second!");
        const QString a = writeArchive(first, QStringLiteral("A.ba2"));
        const QString b = writeArchive(second, QStringLiteral("B.ba2"));
        BrowserModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList errors;
        QCOMPARE(model.addArchives({a, b, a}, &errors), 2); // the same path is open once
        QVERIFY(errors.isEmpty());
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(columnTexts(model, BrowserModel::ArchiveName),
                 QStringList({"A.ba2 (overridden by B.ba2)", "A.ba2", "B.ba2 (wins over A.ba2)"}));
        QVERIFY(model.rowAt(0).flags & BrowserRow::kOverridden);
        QVERIFY(!(model.rowAt(1).flags & (BrowserRow::kOverridden | BrowserRow::kOverrides)));
        QVERIFY(model.rowAt(2).flags & BrowserRow::kOverrides);

        const QModelIndexList all = {model.index(0, 0), model.index(1, 0), model.index(2, 0)};
        using Lists = std::vector<std::vector<uint32_t>>;
        // The result has one list of entry numbers for each open archive, in archive order. With
        // true, an overridden entry is dropped when its winner is selected too: entry 0 of A.ba2
        // goes, leaving {1} and {0}. With false, every selected entry stays.
        QCOMPARE(model.entriesOf(all, true), Lists({{1}, {0}}));
        QCOMPARE(model.entriesOf(all, false), Lists({{0, 1}, {0}}));
        // Row 0 is overridden, but the winner in B.ba2 is not part of the selection, so the entry
        // is kept. B.ba2 still has its list, an empty one, so that positions keep matching the
        // archives.
        QCOMPARE(model.entriesOf({model.index(0, 0)}, true), Lists({{0}, {}})); // its winner is not chosen

        QString error;
        QVERIFY(!model.addArchive(env.dir->filePath(QStringLiteral("missing.ba2")), &error));
        QVERIFY2(error.startsWith(QStringLiteral("missing.ba2: ")), qPrintable(error));
    }

    void dragOutWritesTheFiles()
    {
        Ba2Builder first;
        first.addFile("meshes/shared.nif", "first");
        Ba2Builder second;
        second.addFile("meshes/shared.nif", "second!");
        second.addFile("textures/other.txt", "other");
        BrowserModel model;
        QVERIFY(model.addArchives({writeArchive(first, QStringLiteral("A.ba2")),
                                   writeArchive(second, QStringLiteral("B.ba2"))}) == 2);
        QCOMPARE(model.mimeTypes(), QStringList({"text/uri-list"}));
        QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsDragEnabled);

        // Four indexes come down to two files. The first two are cells of the same row, as a view
        // passes one index per column, and rows 0 and 1 are the same entry in both archives. The
        // caller owns the returned QMimeData, hence the unique_ptr.
        std::unique_ptr<QMimeData> mime(
            model.mimeData({model.index(0, 0), model.index(0, 3), model.index(1, 0), model.index(2, 0)}));
        QVERIFY(mime);
        const QString folder = model.dragFolder();
        QVERIFY(QFileInfo(folder).isDir());
        QList<QUrl> urls = mime->urls();
        QCOMPARE(urls.size(), 2); // shared.nif once, from the archive that wins
        QCOMPARE(urls[0], QUrl::fromLocalFile(folder + QStringLiteral("/meshes/shared.nif")));
        QCOMPARE(readWholeFile(urls[0].toLocalFile()), QByteArray("second!"));
        QCOMPARE(readWholeFile(urls[1].toLocalFile()), QByteArray("other"));

        // The next drag removes the files of the one before.
        std::unique_ptr<QMimeData> next(model.mimeData({model.index(2, 0)}));
        QVERIFY(next);
        QVERIFY(!QFileInfo::exists(folder));
        const QString nextFolder = model.dragFolder();
        QCOMPARE(next->urls().size(), 1);
        // Closing the archives must leave the dragged files in place, since the program that took
        // the drop may still be reading from the URLs it was given.
        model.clear();
        QVERIFY(QFileInfo::exists(nextFolder));
    }

    void windowFiltersAndCounts()
    {
        BrowserWindow w(env.iniPath());
        QCOMPARE(w.openArchives({m_general, m_texture}), 2);
        QCOMPARE(w.windowTitle(), QStringLiteral("2 archives \u2013 Korvo Browser"));
        QCOMPARE(w.count->text(), QStringLiteral("7 entries"));
        w.filterField->setText(QStringLiteral("*.dds"));
        // Read straight after setText() with no wait: a table this small is filtered within the
        // call. The count then shows the rows left before the total.
        QCOMPARE(w.count->text(), QStringLiteral("3 / 7 entries"));
        QCOMPARE(w.model->rowCount(), 3);
        w.filterField->clear();
        QCOMPARE(w.model->rowCount(), 7);

        // Off the GUI thread: the table changes once the result is in.
        w.asyncRows = 0;
        QSignalSpy applied(&w, &BrowserWindow::filterApplied);
        w.filterField->setText(QStringLiteral("zap"));
        QVERIFY(applied.wait(10000));
        QCOMPARE(fullNames(*w.model), QStringList({"sound/fx/zap.wav"}));
        QCOMPARE(w.count->text(), QStringLiteral("1 / 7 entries"));

        // The tree limits the table to the folder chosen.
        w.filterField->clear();
        // No wait is needed although the limit is still 0: with the text cleared and no folder
        // chosen, all rows are back at once.
        QCOMPARE(w.model->rowCount(), 7);
        QTreeWidgetItem *all = w.tree->topLevelItem(0);
        QVERIFY(all);
        QTreeWidgetItem *meshes = nullptr;
        for (int i = 0; i < all->childCount(); ++i) {
            if (all->child(i)->text(0) == QLatin1String("meshes"))
                meshes = all->child(i);
        }
        QVERIFY(meshes);
        // Forgets the signals of the earlier filters, so that the next check counts just the one
        // set off by the tree. That signal may come during setCurrentItem() or later, so both are
        // accepted.
        applied.clear();
        w.tree->setCurrentItem(meshes);
        QVERIFY(applied.count() > 0 || applied.wait(10000));
        QCOMPARE(fullNames(*w.model), QStringList({"meshes/armor/Helmet.nif", "meshes/armor/boots.nif"}));

        // openArchives() replaces what was open, unlike addArchives(). With a single archive the
        // title carries its name in place of a count.
        w.openArchives({m_texture});
        QCOMPARE(w.windowTitle(), QStringLiteral("textures.ba2 \u2013 Korvo Browser"));
    }

    void windowExtractsTheSelectionAskingFirst()
    {
        BrowserWindow w(env.iniPath());
        QCOMPARE(w.openArchives({m_general}), 1);
        const QString out = env.dir->filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out + QStringLiteral("/meshes/armor")));
        // Plants a file with other contents at the place of a selected entry. It makes the window
        // ask, and its bytes show afterwards whether it was skipped or replaced.
        QVERIFY(writeWholeFile(out + QStringLiteral("/meshes/armor/boots.nif"), "mine"));
        wf::answerFolder(out);
        w.table->selectRow(0);
        // Select adds row 1 to the selection; a second selectRow() could have replaced row 0
        // instead.
        w.table->selectionModel()->select(w.model->index(1, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        env.answers = {1}; // Skip Existing
        w.extractSelected();
        QCOMPARE(int(env.questions.size()), 1);
        QCOMPARE(env.questions[0].buttons, QStringList({"Replace All", "Skip Existing", "Cancel"}));
        QCOMPARE(readWholeFile(out + QStringLiteral("/meshes/armor/boots.nif")), QByteArray("mine"));
        QCOMPARE(readWholeFile(out + QStringLiteral("/meshes/armor/Helmet.nif")), QByteArray(300, 'h'));
        // readme.txt was not selected, so it must not turn up in the folder.
        QVERIFY(!QFileInfo::exists(out + QStringLiteral("/readme.txt")));
        QCOMPARE(int(env.boxes.size()), 1);
        QCOMPARE(env.boxes[0].text, QStringLiteral("Extract Selected"));

        w.copyNames();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("meshes/armor/Helmet.nif\nmeshes/armor/boots.nif\n"));
    }

    // Extract Selected runs as a job: Cancel at the second entry, or the
    // window's Close keys pressed in its dialog, leave the first file whole
    // and nothing else in the folder, no temporary file either, and say so
    // as the main window does.
    void cancelledExtractionLeavesWholeFilesOnly_data()
    {
        QTest::addColumn<bool>("closeKeys");
        QTest::addRow("Cancel") << false;
        QTest::addRow("Close keys") << true;
    }
    void cancelledExtractionLeavesWholeFilesOnly()
    {
        QFETCH(bool, closeKeys);
        Ba2Builder b;
        // Each entry is 3 << 20 = 3,145,728 bytes with its own seed (1, 2, 3), so a file cut short
        // or filled from the wrong entry cannot compare equal.
        for (int i = 0; i < 3; ++i)
            b.addFile("big/part" + QByteArray::number(i) + ".bin", patternBytes(3 << 20, uint32_t(i + 1)),
                      Codec::Zlib);
        BrowserWindow w(env.iniPath());
        QCOMPARE(w.openArchives({writeArchive(b, QStringLiteral("big.ba2"))}), 1);
        const QString out = env.dir->filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        wf::answerFolder(out);
        w.table->selectAll();
        {
            // Starts as true so that the plain Cancel case, which never sets it, passes the check
            // after the job.
            bool keysCancelled = true;
            wf::ActAtJobValue cancel(QStringLiteral("Extract Selected"), 1, [&](QProgressDialog *dialog) {
                if (!closeKeys) {
                    dialog->cancel();
                    return;
                }
                // Takes the platform's first key binding for Close and fires the matching
                // shortcut's signal directly, so the test needs neither keyboard focus nor an
                // active window.
                const QKeySequence keys = QKeySequence::keyBindings(QKeySequence::Close).value(0);
                for (QShortcut *shortcut : dialog->findChildren<QShortcut *>()) {
                    if (shortcut->key() == keys)
                        emit shortcut->activated();
                }
                // Cancelled here all the same, so that the work goes on.
                keysCancelled = dialog->wasCanceled();
                dialog->cancel();
            });
            w.extractSelected();
            QCOMPARE(cancel.acts(), 1);
            QVERIFY(keysCancelled);
        }
        QCOMPARE(wf::boxTexts(env), QStringList({"Extract Selected|Aborted."}));
        QCOMPARE(env.boxes[0].icon, BoxIcon::Information);
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral(" Extract Selected Cancelled."));
        QCOMPARE(filesBelow(out), QStringList({"big/part0.bin"}));
        QCOMPARE(readWholeFile(out + QStringLiteral("/big/part0.bin")), patternBytes(3 << 20, 1));
        QVERIFY(!w.busy());
        QVERIFY(w.extractAction->isEnabled());
        QVERIFY(w.table->dragEnabled());

        // Once it has ended the window extracts again, and says it is done.
        env.boxes.clear();
        // Answers are positions in the list of buttons. The question comes because part0.bin is
        // left from the cancelled run, and that replaced file counts among the 3 written.
        env.answers = {0}; // Replace All
        w.extractSelected();
        QCOMPARE(filesBelow(out), QStringList({"big/part0.bin", "big/part1.bin", "big/part2.bin"}));
        QCOMPARE(wf::boxTexts(env), QStringList({"Extract Selected|Complete.\n3 files written."}));
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral(" Extract Selected Complete!"));
    }

    // While the extraction's job runs, the window refuses every other
    // command, the archives the main window hands it, drops and drags;
    // they are taken again once it has ended.
    void extractionJobRefusesCommandsAndDrops()
    {
        BrowserWindow w(env.iniPath());
        QCOMPARE(w.openArchives({m_general}), 1);
        const QString out = env.dir->filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        // Replaces the recorders of setUp() with ones that count and give a real answer. If a
        // command got past the refusal it would go on to do its work, and the checks would see it.
        int folderAsks = 0;
        dialogSeam().getExistingDirectory = [&](QWidget *, const QString &, const QString &, QFileDialog::Options) {
            ++folderAsks;
            return out;
        };
        int openAsks = 0;
        dialogSeam().getOpenFileName = [&](QWidget *, const QString &, const QString &, const QString &) {
            ++openAsks;
            return m_texture;
        };
        w.table->selectAll();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        // Gathers the names of the checks that failed. A QVERIFY inside the callback would return
        // from the callback alone and skip the cancel at its end, so the failures are kept and
        // compared once the job is over.
        QStringList refused;
        const auto check = [&](const char *what, bool ok) {
            if (!ok)
                refused.append(QString::fromLatin1(what));
        };
        {
            wf::ActAtJobValue act(QStringLiteral("Extract Selected"), 1, [&](QProgressDialog *dialog) {
                check("busy", w.busy());
                check("open", w.openArchives({m_texture}) == 0);
                check("add", w.addArchives({m_texture}) == 0);
                check("data folder", w.addDataFolder(env.dir->path()) == 0);
                // Called directly and not through its action: the method itself has to refuse, not
                // just the disabled button. folderAsks stays at 1 when it returns before asking
                // for a folder.
                w.extractSelected();
                check("second extraction", folderAsks == 1);
                w.addArchiveAction->trigger();
                check("add archive", openAsks == 0);
                w.closeAllAction->trigger();
                check("close all", w.model->archiveCount() == 1);
                w.copyNames();
                check("copy names", QGuiApplication::clipboard()->text() == QLatin1String("before"));
                w.previewCurrent();
                check("preview", !w.preview);
                check("drag", !w.table->dragEnabled());
                check("actions", !w.extractAction->isEnabled() && !w.copyNamesAction->isEnabled() &&
                                     !w.previewAction->isEnabled() && !w.closeAllAction->isEnabled());
                QMimeData mime;
                mime.setUrls({QUrl::fromLocalFile(m_texture)});
                QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
                // QWidget makes event() protected, but it is public in QObject, so the cast lets
                // the test deliver the drop to the window without a real drag.
                static_cast<QObject &>(w).event(&drop);
                check("drop", w.model->archiveCount() == 1);
                dialog->cancel();
            });
            w.extractSelected();
            QCOMPARE(act.acts(), 1);
        }
        QCOMPARE(refused.join(QLatin1Char(',')), QString());
        QCOMPARE(folderAsks, 1);
        QCOMPARE(wf::boxTexts(env), QStringList({"Extract Selected|Aborted."}));
        QVERIFY(!w.busy());
        QVERIFY(w.table->dragEnabled());
        QCOMPARE(w.addArchives({m_texture}), 1);
        QCOMPARE(w.model->archiveCount(), 2);
    }

    // A Data folder's archives are read off the GUI thread: the window
    // processes events meanwhile, takes no other archives until they are
    // in, and names the one it could not read as before.
    void dataFolderReadWhileTheWindowAnswers()
    {
        const QString data = env.dir->filePath(QStringLiteral("Data"));
        QVERIFY(QDir().mkpath(data));
        QVERIFY(generalArchive().writeTo(data + QStringLiteral("/B.ba2")));
        QVERIFY(textureArchive().writeTo(data + QStringLiteral("/A.ba2")));
        QVERIFY(writeWholeFile(data + QStringLiteral("/C.ba2"), "not an archive"));

        BrowserWindow w(env.iniPath());
        int ticks = 0;
        // -1 stands for not tried yet. The timer tries once, on its first tick, and 0 then means
        // the window took no archive.
        int refused = -1;
        QTimer tick;
        // An interval of 0 fires whenever the event loop runs. The test itself never returns to
        // the loop before stop(), so a tick can come just from events processed inside
        // addDataFolder().
        tick.setInterval(0);
        connect(&tick, &QTimer::timeout, &w, [&] {
            ++ticks;
            if (refused < 0)
                refused = w.addArchives({m_general});
        });
        tick.start();
        QCOMPARE(w.addDataFolder(data), 2);
        tick.stop();
        QVERIFY(ticks > 0);
        QCOMPARE(refused, 0);
        QCOMPARE(w.model->archiveCount(), 2);
        QCOMPARE(w.model->rowCount(), 7);
        QCOMPARE(int(env.boxes.size()), 1);
        QCOMPARE(env.boxes[0].text, QStringLiteral("BA2 Error."));
        QVERIFY2(env.boxes[0].informativeText.startsWith(QStringLiteral("C.ba2: ")),
                 qPrintable(env.boxes[0].informativeText));
        // Afterwards archives are taken again.
        QCOMPARE(w.addArchives({m_general}), 1);
    }

    // Drops add archives (a folder as a Data folder, all its *.ba2); Space
    // previews the current entry.
    void dropsAddArchivesAndSpacePreviews()
    {
        const QString data = env.dir->filePath(QStringLiteral("Data"));
        QVERIFY(QDir().mkpath(data));
        QVERIFY(generalArchive().writeTo(data + QStringLiteral("/B.ba2")));
        QVERIFY(textureArchive().writeTo(data + QStringLiteral("/A.ba2")));
        QVERIFY(writeWholeFile(data + QStringLiteral("/notes.txt"), "x"));

        BrowserWindow w(env.iniPath());
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(data)});
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        static_cast<QObject &>(w).event(&drop);
        QCOMPARE(w.model->archiveCount(), 2);
        QCOMPARE(w.model->archiveAt(0).fileName, QStringLiteral("A.ba2")); // nothing loads them: by name
        QCOMPARE(w.model->rowCount(), 7);

        QMimeData one;
        // The text file in the drop is passed over without spoiling it for the archive beside it:
        // 2 + 1 archives, 7 + 4 = 11 rows.
        one.setUrls({QUrl::fromLocalFile(m_general), QUrl::fromLocalFile(data + QStringLiteral("/notes.txt"))});
        QDropEvent second(QPointF(10, 10), Qt::CopyAction, &one, Qt::LeftButton, Qt::NoModifier);
        static_cast<QObject &>(w).event(&second);
        QCOMPARE(w.model->archiveCount(), 3);
        QCOMPARE(w.model->rowCount(), 11);
        QCOMPARE(w.windowTitle(), QStringLiteral("3 archives – Korvo Browser"));

        const int readme = fullNames(*w.model).indexOf(QStringLiteral("readme.txt"));
        QVERIFY(readme >= 0);
        // The preview follows the current entry, so one has to be set. The key is checked as the
        // action's shortcut, and the action is then triggered directly.
        w.table->setCurrentIndex(w.model->index(readme, 0));
        QCOMPARE(w.previewAction->shortcut(), QKeySequence(Qt::Key_Space));
        w.previewAction->trigger();
        QVERIFY(w.preview);
        QVERIFY2(w.preview->info->text().contains(QStringLiteral("readme.txt")), qPrintable(w.preview->info->text()));
    }

    void windowKeepsItsLayoutAndRecentArchives()
    {
        const QString ini = env.iniPath();
        {
            BrowserWindow w(ini);
            w.openArchives({m_general});
            w.addArchives({m_texture});
            w.resize(900, 480);
            w.treeAction->setChecked(false);
            w.table->horizontalHeader()->resizeSection(BrowserModel::Name, 333);
            // The block closes and destroys the first window before the second one is built, so
            // what the second shows can come just from the settings file.
            w.close();
        }
        BrowserWindow again(ini);
        QCOMPARE(again.size(), QSize(900, 480));
        QVERIFY(!again.treeAction->isChecked());
        QCOMPARE(again.table->horizontalHeader()->sectionSize(BrowserModel::Name), 333);
        // The newest comes first, and paths are stored in absolute form. The archive added later
        // therefore stands ahead of the one opened.
        QCOMPARE(recentArchives(ini), QStringList({QFileInfo(m_texture).absoluteFilePath(),
                                                   QFileInfo(m_general).absoluteFilePath()}));
        // With the two above, 14 paths are noted in all, more than the list keeps, so the oldest
        // drop out and n11.ba2 leads. These files are never created: the list does not require a
        // path to exist.
        for (int i = 0; i < 12; ++i)
            noteRecentArchive(ini, env.dir->filePath(QStringLiteral("n%1.ba2").arg(i)));
        const QStringList ten = recentArchives(ini);
        QCOMPARE(ten.size(), kRecentArchiveCount);
        QCOMPARE(ten.first(), env.dir->filePath(QStringLiteral("n11.ba2")));
    }

    // Ctrl+B opens the browser on the archive the window loaded, and it
    // follows the next one; both land in File > Recent Archives.
    void mainWindowOpensAndFeedsTheBrowser()
    {
        auto w = startWindow();
        wf::dropPaths(*w, {m_general});
        QVERIFY(w->loadedSource().archive());
        QCOMPARE(w->parts().srcPath, m_general);
        QCOMPARE(w->browserAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
        w->browserAction()->trigger();
        QVERIFY(w->browser());
        QCOMPARE(w->browser()->model->rowCount(), 4);
        wf::dropPaths(*w, {m_texture});
        // 3 rows and not 7: the browser replaces its archive with the one newly loaded in the main
        // window.
        QCOMPARE(w->browser()->model->rowCount(), 3);
        QCOMPARE(w->browser()->windowTitle(), QStringLiteral("textures.ba2 \u2013 Korvo Browser"));

        QMenu *recent = nullptr;
        for (QAction *a : w->ui->menuFile->actions()) {
            if (a->menu() && a->text() == QLatin1String("&Recent Archives"))
                recent = a->menu();
        }
        QVERIFY(recent);
        // The submenu is filled when it is about to show. Emitting the signal does that without
        // opening a menu, which would block a headless run.
        emit recent->aboutToShow();
        QCOMPARE(recent->actions().size(), 2);
        QVERIFY(recent->actions()[0]->text().endsWith(QFileInfo(m_texture).fileName()));
        recent->actions()[1]->trigger(); // reopens general.ba2
        QCOMPARE(w->parts().srcPath, QFileInfo(m_general).absoluteFilePath());
        QCOMPARE(w->browser()->model->rowCount(), 4);
    }

private:
    // The entries of generalArchive() in the order they were added; a change there has to be
    // repeated here and in sorting_data().
    static QStringList generalNamesAll()
    {
        return {"meshes/armor/Helmet.nif", "meshes/armor/boots.nif", "sound/fx/zap.wav", "readme.txt"};
    }
};

QTEST_MAIN(TestBrowser)
#include "test_browser.moc"

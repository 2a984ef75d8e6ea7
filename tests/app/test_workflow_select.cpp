// Extract Selected: choosing entries of an open archive in its list with
// clicks, Shift and Ctrl, and extracting them from the list's context menu
// with the steps of Extract All.
#include "test_workflow_support.h"

#include <QContextMenuEvent>

using namespace wf;

namespace {

const QString kExtractSelected = QStringLiteral("Extract Selected\u2026");

struct FolderDialogCall {
    QString caption;
    QString dir;
    QFileDialog::Options options;
};

// Answers the folder dialog with folder and records how it was asked.
void answerFolderRecording(const QString &folder, QVector<FolderDialogCall> &calls)
{
    dialogSeam().getExistingDirectory = [folder, &calls](QWidget *, const QString &caption, const QString &dir,
                                                         QFileDialog::Options options) {
        calls.append({caption, dir, options});
        return folder;
    };
}

// Asks the list for its context menu at pos, as a right click there does.
// While the menu is up, its actions are recorded ("(disabled)" after those
// that are) and the one named choose is picked with the keyboard when it is
// enabled; otherwise the menu is closed. Returns the actions seen, none when
// no menu opened.
QStringList useContextMenu(MainWindow &w, const QPoint &pos, const QString &choose)
{
    QStringList seen;
    QTimer::singleShot(0, [&seen, choose] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction *pick = nullptr;
        for (QAction *a : menu->actions()) {
            seen << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
            if (a->text() == choose && a->isEnabled())
                pick = a;
        }
        if (pick) {
            menu->setActiveAction(pick);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    });
    QListWidget *list = w.ui->listWidget_Files;
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, list->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(list->viewport(), &event);
    QCoreApplication::processEvents(); // the timer, when no menu took it
    return seen;
}

QPoint rowCentre(MainWindow &w, int row)
{
    QListWidget *list = w.ui->listWidget_Files;
    return list->visualItemRect(list->item(row)).center();
}

void clickRow(MainWindow &w, int row, Qt::KeyboardModifiers modifiers)
{
    QTest::mouseClick(w.ui->listWidget_Files->viewport(), Qt::LeftButton, modifiers, rowCentre(w, row));
}

std::vector<uint32_t> indexes(std::initializer_list<uint32_t> list)
{
    return std::vector<uint32_t>(list);
}

} // namespace

class WorkflowSelectTest : public QObject {
    Q_OBJECT
    AppTestEnv env;

    QString root() const { return env.dir->path(); }

    // Opens an archive of count general entries "d/eN" holding "data N".
    std::unique_ptr<MainWindow> openEntries(int count, int listView = 1)
    {
        Ba2Builder b;
        for (int i = 0; i < count; ++i)
            b.addFile("d/e" + QByteArray::number(i), "data " + QByteArray::number(i));
        return windowWithArchive(b, root() + "/a.ba2", listView);
    }

private slots:
    void init() { env.setUp(); }
    void cleanup() { env.tearDown(); }

    // Click, Shift and Ctrl choose entries of an archive; the context menu
    // extracts just those, with the folder dialog and setting of Extract
    // All, and a result box and status-bar message of its own.
    void clicksChooseTheEntriesToExtract()
    {
        auto w = openEntries(6);
        QVERIFY(w && w->loadedSource().archive());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QListWidget *list = w->ui->listWidget_Files;
        QTRY_VERIFY(!list->visualItemRect(list->item(5)).isEmpty());

        clickRow(*w, 1, Qt::NoModifier);
        QCOMPARE(w->selectedEntryIndexes(), indexes({1}));
        clickRow(*w, 3, Qt::ShiftModifier);
        QCOMPARE(w->selectedEntryIndexes(), indexes({1, 2, 3}));
        clickRow(*w, 5, Qt::ControlModifier);
        QCOMPARE(w->selectedEntryIndexes(), indexes({1, 2, 3, 5}));
        clickRow(*w, 2, Qt::ControlModifier);
        QCOMPARE(w->selectedEntryIndexes(), indexes({1, 3, 5}));
        clickRow(*w, 0, Qt::NoModifier);
        QCOMPARE(w->selectedEntryIndexes(), indexes({0}));
        clickRow(*w, 1, Qt::ControlModifier);
        clickRow(*w, 4, Qt::ControlModifier);
        QCOMPARE(w->selectedEntryIndexes(), indexes({0, 1, 4}));

        QVERIFY(QDir().mkpath(root() + "/out"));
        w->settings().extractAllDir = root() + "/before/";
        QVector<FolderDialogCall> calls;
        answerFolderRecording(root() + "/out", calls);
        QCOMPARE(useContextMenu(*w, rowCentre(*w, 4), kExtractSelected), QStringList{kExtractSelected});

        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].caption, QStringLiteral("Pick a folder to extract to"));
        QCOMPARE(calls[0].dir, root() + "/before/");
        QCOMPARE(calls[0].options, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
        QCOMPARE(filesBelow(root() + "/out"), (QStringList{"d/e0", "d/e1", "d/e4"}));
        QCOMPARE(readWholeFile(root() + "/out/d/e4"), QByteArray("data 4"));
        QCOMPARE(boxTexts(env), QStringList{"Extract Selected|Complete."});
        QCOMPARE(w->ui->statusbar->currentMessage(), QStringLiteral(" Extract Selected Complete!"));
        QCOMPARE(w->settings().extractAllDir, root() + "/out/");
        QVERIFY(env.iniBytes().contains("ExtractAllDir=" + (root() + "/out/").toUtf8()));
        QVERIFY(list->isEnabled());
        QVERIFY(w->ui->pushButton_ExtractAll->isEnabled());
        QCOMPARE(w->ui->lineEdit_SrcFile->text(), root() + "/a.ba2");
        QVERIFY(w->loadedSource().archive());
    }

    // Rows map to entries by their number; the lines of the Not shown and
    // Max 1000 Items views stand for none, also after the view setting has
    // changed since the list was filled.
    void onlyEntryLinesStandForEntries_data()
    {
        QTest::addColumn<int>("listView");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QVector<int>>("rows"); // selected
        QTest::addColumn<QVector<uint32_t>>("chosen");
        QTest::addRow("Full: every row") << 1 << 1001 << QVector<int>{0, 999, 1000} << QVector<uint32_t>{0, 999, 1000};
        QTest::addRow("Max 1000 Items: the abbreviation line")
            << 2 << 1001 << QVector<int>{998, 999, 1000} << QVector<uint32_t>{998, 999};
        QTest::addRow("Max 1000 Items: the abbreviation line alone")
            << 2 << 1001 << QVector<int>{1000} << QVector<uint32_t>{};
        QTest::addRow("Not shown: the one line") << 0 << 3 << QVector<int>{0} << QVector<uint32_t>{};
    }
    void onlyEntryLinesStandForEntries()
    {
        QFETCH(int, listView);
        QFETCH(int, entries);
        QFETCH(QVector<int>, rows);
        QFETCH(QVector<uint32_t>, chosen);
        auto w = openEntries(entries, listView);
        QVERIFY(w && w->loadedSource().archive());
        QListWidget *list = w->ui->listWidget_Files;
        for (int row : rows)
            list->item(row)->setSelected(true);
        w->on_action_Full_triggered(); // the setting changes; the list stays
        QCOMPARE(list->selectedItems().size(), rows.size());
        const std::vector<uint32_t> got = w->selectedEntryIndexes();
        QCOMPARE(QVector<uint32_t>(got.begin(), got.end()), chosen);

        QVERIFY(QDir().mkpath(root() + "/out"));
        answerFolder(root() + "/out");
        const QStringList menu = useContextMenu(*w, QPoint(5, 5), kExtractSelected);
        QStringList files;
        for (uint32_t i : chosen)
            files << "d/e" + QString::number(i);
        files.sort();
        QCOMPARE(filesBelow(root() + "/out"), files);
        if (chosen.isEmpty()) {
            QCOMPARE(menu, QStringList{kExtractSelected + " (disabled)"});
            QVERIFY(env.boxes.empty());
        } else {
            QCOMPARE(menu, QStringList{kExtractSelected});
            QCOMPARE(boxTexts(env), QStringList{"Extract Selected|Complete."});
        }
    }

    // The list selects several rows only while it shows an archive; the
    // loose-file list keeps one row at a time and has no context menu.
    void looseFilesKeepTheirList()
    {
        auto w = openEntries(3);
        QVERIFY(w && w->loadedSource().archive());
        QListWidget *list = w->ui->listWidget_Files;
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(list->contextMenuPolicy(), Qt::CustomContextMenu);

        QVERIFY(writeWholeFile(root() + "/Mod/a.txt", "a"));
        QVERIFY(writeWholeFile(root() + "/Mod/b.txt", "b"));
        dropPaths(*w, {root() + "/Mod"});
        QCOMPARE(listTexts(*w).size(), 2);
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(list->contextMenuPolicy(), Qt::DefaultContextMenu);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTRY_VERIFY(!list->visualItemRect(list->item(1)).isEmpty());
        clickRow(*w, 0, Qt::NoModifier);
        clickRow(*w, 1, Qt::ControlModifier);
        QCOMPARE(list->selectedItems(), QList<QListWidgetItem *>{list->item(1)});
        QVERIFY(w->selectedEntryIndexes().empty());
        int dialogs = env.fileDialogs;
        QCOMPARE(useContextMenu(*w, rowCentre(*w, 1), kExtractSelected), QStringList());
        QCOMPARE(env.fileDialogs, dialogs);

        // Clear List, then an archive again.
        w->on_pushButton_ClearList_clicked();
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        dropPaths(*w, {root() + "/a.ba2"});
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        // With no archive open the stale lines offer nothing.
        list->item(0)->setSelected(true);
        QCOMPARE(w->selectedEntryIndexes(), indexes({0}));
        // An archive that cannot be read empties the list: nothing is left
        // to choose.
        QVERIFY(writeWholeFile(root() + "/bad.ba2", QByteArray("BTDX") + QByteArray(20, '\0')));
        dialogSeam().getOpenFileName = [this](QWidget *, const QString &, const QString &, const QString &) {
            return root() + "/bad.ba2";
        };
        w->on_action_Open_Archive_triggered();
        QVERIFY(!w->loadedSource().archive());
        QCOMPARE(listTexts(*w), QStringList());
        QVERIFY(w->selectedEntryIndexes().empty());
        dialogs = env.fileDialogs;
        QCOMPARE(useContextMenu(*w, QPoint(5, 5), kExtractSelected), QStringList());
        QCOMPARE(env.fileDialogs, dialogs);
    }

    // Cancel, a refused name among the chosen entries and a cancelled folder
    // dialog end as they do for Extract All, under the name Extract Selected;
    // a cancel says it was cancelled.
    void outcomesAsForExtractAll()
    {
        Ba2Builder b;
        b.addFile("a.txt", "a");
        b.addFile("..\\evil.txt", "evil");
        b.addFile("c.txt", "c");
        QVERIFY(b.writeTo(root() + "/n.ba2"));
        auto w = startWindow();
        dropPaths(*w, {root() + "/n.ba2"});
        QVERIFY(w->loadedSource().archive());
        QListWidget *list = w->ui->listWidget_Files;
        const QString out = root() + "/deep/out";
        QVERIFY(QDir().mkpath(out));
        answerFolder(out);

        list->item(1)->setSelected(true);
        useContextMenu(*w, QPoint(5, 5), kExtractSelected);
        QCOMPARE(boxTexts(env),
                 QStringList{"Extract Selected|Extract Selected Error.\n Unsafe Entry Name: ../evil.txt\n"
                             "../evil.txt: the name leads outside the output folder\n"
                             "0 files written; 0 files not written."});
        QCOMPARE(w->ui->statusbar->currentMessage(), QStringLiteral(" Extract Selected Error!"));
        QVERIFY(filesBelow(root() + "/deep").isEmpty());
        QVERIFY(w->ui->pushButton_ExtractAll->isEnabled());

        env.boxes.clear();
        list->item(1)->setSelected(false);
        list->item(0)->setSelected(true);
        list->item(2)->setSelected(true);
        {
            CancelAtValue canceller("Extract Selected", 1);
            useContextMenu(*w, QPoint(5, 5), kExtractSelected);
            QCOMPARE(canceller.acts(), 1);
        }
        QCOMPARE(boxTexts(env), QStringList{"Extract Selected|Aborted."});
        QCOMPARE(w->ui->statusbar->currentMessage(), QStringLiteral(" Extract Selected Cancelled."));
        QCOMPARE(filesBelow(out), QStringList{"a.txt"});

        env.boxes.clear();
        answerFolder(QString());
        w->settings().extractAllDir = "kept/";
        const QByteArray ini = env.iniBytes();
        useContextMenu(*w, QPoint(5, 5), kExtractSelected);
        QVERIFY(env.boxes.empty());
        QCOMPARE(w->settings().extractAllDir, QString("kept/"));
        QCOMPARE(env.iniBytes(), ini);
    }
};

QTEST_MAIN(WorkflowSelectTest)
#include "test_workflow_select.moc"

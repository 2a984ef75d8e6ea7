// Select Entries: the Edit menu's command (Ctrl+F) that selects the
// entries whose names match patterns in the language of korvo-cli extract,
// held to the same table of cases as the patterns themselves; entries the
// list does not show are selected too, and Extract Selected writes exactly
// the entries selected.
#include "test_workflow_support.h"

#include "namepatterncases.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>

using namespace wf;

namespace {

// The dialog answers with patterns (and records what it started with).
struct PatternAnswer {
    EntryPatterns answer;
    bool accept = true;
    QVector<EntryPatterns> asked;
    void install()
    {
        dialogSeam().execDialog = [this](QDialog *d) {
            auto *dialog = qobject_cast<SelectEntriesDialog *>(d);
            if (!dialog)
                return int(QDialog::Rejected);
            asked.append(dialog->patterns());
            if (!accept)
                return int(QDialog::Rejected);
            dialog->include->setText(answer.include);
            dialog->exclude->setText(answer.exclude);
            return int(QDialog::Accepted);
        };
    }
};

// Picks "Extract Selected…" in the list's context menu, opened at pos.
void extractSelectedFromTheMenu(MainWindow &w, const QPoint &pos = QPoint(5, 5))
{
    QTimer::singleShot(0, [] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *a : menu->actions()) {
            if (a->text() == QStringLiteral("Extract Selected\u2026") && a->isEnabled()) {
                menu->setActiveAction(a);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        menu->close();
    });
    QListWidget *list = w.ui->listWidget_Files;
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, list->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(list->viewport(), &event);
    QCoreApplication::processEvents();
}

QVector<uint32_t> selectedIndexes(const MainWindow &w)
{
    const std::vector<uint32_t> got = w.selectedEntryIndexes();
    return QVector<uint32_t>(got.begin(), got.end());
}

} // namespace

class SelectEntriesTest : public QObject {
    Q_OBJECT
    AppTestEnv env;

    QString root() const { return env.dir->path(); }

    std::unique_ptr<MainWindow> openArchive(const Ba2Builder &b, int listView = 1)
    {
        return windowWithArchive(b, root() + "/a.ba2", listView);
    }

private slots:
    void init() { env.setUp(); }
    void cleanup() { env.tearDown(); }

    // Every case of the patterns' table, through the window: the entry of
    // the name is selected exactly when the pattern matches it.
    void theSameCasesAsThePatterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        for (const NamePatternCase &c : namePatternCases())
            QTest::addRow("%s", c.tag) << c.pattern << c.name << c.matches;
    }
    void theSameCasesAsThePatterns()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        Ba2Builder b;
        b.addFile("zz/other.bin", "o");
        b.addFile(name.toUtf8(), "n");
        auto w = openArchive(b);
        QVERIFY(w);
        // As typed in the dialog: a pattern with spaces would go in quotes.
        const QString typed = pattern.contains(' ') ? '"' + pattern + '"' : pattern;
        QVERIFY(w->selectEntriesByPattern({typed, QString()}) >= 0);
        QCOMPARE(w->ui->listWidget_Files->item(1)->isSelected(), matches);
        QCOMPARE(selectedIndexes(*w).contains(1), matches);
    }

    // Past the 1,000 lines of Max 1000 Items and with Not shown, the
    // matching entries are selected all the same; the status bar says how
    // many, and how many of them the list does not show; Extract Selected
    // writes exactly them.
    void entriesNotShownAreSelectedAndExtracted_data()
    {
        QTest::addColumn<int>("listView");
        QTest::addColumn<QString>("message");
        QTest::addRow("Full") << 1 << "611 entries selected.";
        QTest::addRow("Max 1000 Items") << 2 << "611 entries selected; 500 selected entries are not shown in the list.";
        QTest::addRow("Not shown") << 0 << "611 entries selected; 611 selected entries are not shown in the list.";
    }
    void entriesNotShownAreSelectedAndExtracted()
    {
        QFETCH(int, listView);
        QFETCH(QString, message);
        Ba2Builder b;
        for (int i = 0; i < 1500; ++i)
            b.addFile("d/e" + QByteArray::number(i), "data " + QByteArray::number(i));
        auto w = openArchive(b, listView);
        QVERIFY(w);
        PatternAnswer dialog;
        dialog.answer = {QStringLiteral("D/E1*"), QString()};
        dialog.install();
        QVERIFY(w->selectEntriesAction()->isEnabled());
        w->selectEntriesAction()->trigger();
        QCOMPARE(w->ui->statusbar->currentMessage(), message);
        QStringList expected;
        QVector<uint32_t> indexes;
        for (int i = 0; i < 1500; ++i) {
            if (QString::number(i).startsWith('1')) {
                expected << "d/e" + QString::number(i);
                indexes << uint32_t(i);
            }
        }
        QCOMPARE(selectedIndexes(*w), indexes);
        // The lines shown are selected; the first of them is current.
        QListWidget *list = w->ui->listWidget_Files;
        QCOMPARE(list->selectedItems().size(), listView == 1 ? 611 : listView == 2 ? 111 : 0);
        if (listView != 0)
            QCOMPARE(list->currentRow(), 1);

        QVERIFY(QDir().mkpath(root() + "/out"));
        answerFolder(root() + "/out");
        extractSelectedFromTheMenu(*w);
        expected.sort();
        QCOMPARE(filesBelow(root() + "/out"), expected);
        QCOMPARE(readWholeFile(root() + "/out/d/e1499"), QByteArray("data 1499"));
        // The dialog opens again with the patterns typed last.
        w->selectEntriesAction()->trigger();
        QCOMPARE(dialog.asked.last().include, QStringLiteral("D/E1*"));
    }

    // Exclusions, several patterns, quotes, nothing matching and a refused
    // pattern.
    void patternsAsTyped_data()
    {
        QTest::addColumn<QString>("include");
        QTest::addColumn<QString>("exclude");
        QTest::addColumn<QVector<uint32_t>>("chosen");
        QTest::addColumn<QString>("message");
        QTest::addRow("one") << "*.dds"
                             << "" << QVector<uint32_t>{1, 2, 4} << "3 entries selected.";
        QTest::addRow("with an exclusion") << "*.dds"
                                           << "*_n.dds" << QVector<uint32_t>{1, 4} << "2 entries selected.";
        QTest::addRow("two patterns") << "meshes/* readme.txt"
                                      << "" << QVector<uint32_t>{0, 3} << "2 entries selected.";
        QTest::addRow("a pattern with a space, quoted") << "\"my mod/*\""
                                                        << "" << QVector<uint32_t>{4} << "1 entry selected.";
        QTest::addRow("no pattern: every entry") << ""
                                                 << "*.txt" << QVector<uint32_t>{0, 1, 2, 4} << "4 entries selected.";
        QTest::addRow("nothing matches") << "*.esp"
                                         << "" << QVector<uint32_t>{} << "No entry matches the patterns.";
        QTest::addRow("a range out of order")
            << "f[z-a]"
            << "" << QVector<uint32_t>{} << "invalid pattern 'f[z-a]': the range z-a is out of order";
    }
    void patternsAsTyped()
    {
        QFETCH(QString, include);
        QFETCH(QString, exclude);
        QFETCH(QVector<uint32_t>, chosen);
        QFETCH(QString, message);
        Ba2Builder b;
        b.addFile("meshes/a.nif", "a");
        b.addFile("textures/a.dds", "b");
        b.addFile("textures/a_n.dds", "c");
        b.addFile("readme.txt", "d");
        b.addFile("my mod/x.dds", "e");
        auto w = openArchive(b);
        QVERIFY(w);
        w->ui->listWidget_Files->item(3)->setSelected(true); // replaced by the command's choice
        w->selectEntriesByPattern({include, exclude});
        QCOMPARE(w->ui->statusbar->currentMessage(), message);
        if (!message.startsWith("invalid"))
            QCOMPARE(selectedIndexes(*w), chosen);
        else
            QCOMPARE(selectedIndexes(*w), QVector<uint32_t>{3}); // left as it was
    }

    // The entries not shown stay selected only until the selection is
    // changed some other way: then only what the list shows is selected.
    void aClickDropsTheEntriesNotShown()
    {
        Ba2Builder b;
        for (int i = 0; i < 1005; ++i)
            b.addFile("e" + QByteArray::number(i), "x");
        auto w = openArchive(b, 2);
        QVERIFY(w);
        w->selectEntriesByPattern({QStringLiteral("e100?"), QString()});
        QCOMPARE(selectedIndexes(*w), (QVector<uint32_t>{1000, 1001, 1002, 1003, 1004}));
        w->ui->listWidget_Files->item(7)->setSelected(true);
        QCOMPARE(selectedIndexes(*w), QVector<uint32_t>{7});
        // A new archive forgets them too.
        w->selectEntriesByPattern({QStringLiteral("e100?"), QString()});
        dropPaths(*w, {root() + "/a.ba2"});
        QVERIFY(w->parts().unshownSelection.empty());
        QVERIFY(w->selectedEntryIndexes().empty());
    }

    void aRightClickKeepsTheCountTrue_data()
    {
        QTest::addColumn<int>("listView");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("selected"); // after the right click
        QTest::addColumn<QString>("message");
        QTest::addRow("Full, on a selected line") << 1 << 12 << 611 << "611 entries selected.";
        QTest::addRow("Full, on another line") << 1 << 2 << 1 << "1 entry selected.";
        QTest::addRow("Max 1000 Items, on a selected line")
            << 2 << 12 << 611 << "611 entries selected; 500 selected entries are not shown in the list.";
        QTest::addRow("Max 1000 Items, on another line") << 2 << 2 << 1 << "1 entry selected.";
    }
    // A right click on a line of the selection keeps the selection; one on
    // another line selects that line alone. Either way the status bar's
    // count is what is selected, and Extract Selected writes just that.
    void aRightClickKeepsTheCountTrue()
    {
        QFETCH(int, listView);
        QFETCH(int, row);
        QFETCH(int, selected);
        QFETCH(QString, message);
        Ba2Builder b;
        for (int i = 0; i < 1500; ++i)
            b.addFile("d/e" + QByteArray::number(i), "data " + QByteArray::number(i));
        auto w = openArchive(b, listView);
        QVERIFY(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QListWidget *list = w->ui->listWidget_Files;
        w->selectEntriesByPattern({QStringLiteral("d/e1*"), QString()});
        QCOMPARE(int(w->selectedEntryIndexes().size()), 611);
        list->scrollToItem(list->item(row));
        // Laid out in batches: wait for the line to be where it is drawn.
        QTRY_VERIFY(list->viewport()->rect().contains(list->visualItemRect(list->item(row)).center()) &&
                    list->indexAt(list->visualItemRect(list->item(row)).center()).row() == row);
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier, at);
        QCOMPARE(int(w->selectedEntryIndexes().size()), selected);
        QVERIFY(list->item(row)->isSelected());
        QCOMPARE(w->ui->statusbar->currentMessage(), message);

        QVERIFY(QDir().mkpath(root() + "/out"));
        answerFolder(root() + "/out");
        extractSelectedFromTheMenu(*w, at);
        QCOMPARE(filesBelow(root() + "/out").size(), selected);
    }

    // The count follows other changes of the selection too; a status-bar
    // message of something else is left alone.
    void theCountFollowsTheSelection()
    {
        Ba2Builder b;
        for (int i = 0; i < 30; ++i)
            b.addFile("e" + QByteArray::number(i), "x");
        auto w = openArchive(b);
        QVERIFY(w);
        QListWidget *list = w->ui->listWidget_Files;
        w->selectEntriesByPattern({QStringLiteral("e2*"), QString()});
        QCOMPARE(w->ui->statusbar->currentMessage(), QStringLiteral("11 entries selected."));
        list->item(20)->setSelected(false);
        QCOMPARE(w->ui->statusbar->currentMessage(), QStringLiteral("10 entries selected."));
        list->clearSelection();
        QCOMPARE(w->ui->statusbar->currentMessage(), QStringLiteral("No entry selected."));
        w->ui->statusbar->showMessage(QStringLiteral(" Extract Selected Complete!"));
        list->item(3)->setSelected(true);
        QCOMPARE(w->ui->statusbar->currentMessage(), QStringLiteral(" Extract Selected Complete!"));
    }

    // Ctrl+F and the Edit menu run the command while an archive's entries
    // are listed; a cancelled dialog changes nothing.
    void theCommandAndItsKey()
    {
        auto w = startWindow();
        // The text as shown: the menus' Alt keys are marked with "&".
        QCOMPARE(w->selectEntriesAction()->text().remove('&'), QStringLiteral("Select Entries\u2026"));
        QCOMPARE(w->findChild<QMenu *>("menuEdit")->title(), QStringLiteral("&Edit"));
        QCOMPARE(w->selectEntriesAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
        QVERIFY(!w->selectEntriesAction()->isEnabled());
        QVERIFY(writeWholeFile(root() + "/Mod/a.txt", "a"));
        dropPaths(*w, {root() + "/Mod"});
        QVERIFY(!w->selectEntriesAction()->isEnabled()); // loose files

        Ba2Builder b;
        b.addFile("a.txt", "a");
        b.addFile("b.txt", "b");
        QVERIFY(b.writeTo(root() + "/a.ba2"));
        dropPaths(*w, {root() + "/a.ba2"});
        QVERIFY(w->selectEntriesAction()->isEnabled());
        PatternAnswer dialog;
        dialog.answer = {QStringLiteral("b*"), QString()};
        dialog.install();
        w->show();
        w->activateWindow(); // a window's shortcuts work in the active window
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->ui->lineEdit_SrcFile->setFocus();
        QTest::keyClick(w->ui->lineEdit_SrcFile, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(dialog.asked.size(), 1);
        QCOMPARE(selectedIndexes(*w), QVector<uint32_t>{1});

        dialog.accept = false;
        w->selectEntriesAction()->trigger();
        QCOMPARE(dialog.asked.size(), 2);
        QCOMPARE(selectedIndexes(*w), QVector<uint32_t>{1});
    }

    // The dialog refuses a pattern it cannot use, saying why, and gives
    // back what was typed.
    void theDialog()
    {
        SelectEntriesDialog dialog(nullptr, {QStringLiteral("*.dds"), QStringLiteral("*_n.dds")});
        QPushButton *select = dialog.buttons->button(QDialogButtonBox::Ok);
        QCOMPARE(select->text(), QStringLiteral("Select"));
        QVERIFY(select->isEnabled());
        QVERIFY(dialog.problem->isHidden());
        dialog.exclude->setText(QStringLiteral("[9-0]"));
        QVERIFY(!select->isEnabled());
        QCOMPARE(dialog.problem->text(), QStringLiteral("invalid pattern '[9-0]': the range 9-0 is out of order"));
        QVERIFY(!dialog.problem->isHidden());
        dialog.exclude->setText(QStringLiteral("\"a b/*\" c"));
        QVERIFY(select->isEnabled());
        QCOMPARE(dialog.patterns().exclude, QStringLiteral("\"a b/*\" c"));
        QCOMPARE(splitPatterns(dialog.patterns().exclude), (QStringList{"a b/*", "c"}));
    }
};

QTEST_MAIN(SelectEntriesTest)
#include "test_selectentries.moc"

// The main window's form: object names, classes, parents, geometry, texts,
// combo-box items, actions, menus, stacking and the fixed window size.
#include "apptest.h"

#include <QLoggingCategory>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>

namespace {

// Tries each base class in turn: push buttons and check boxes both answer as QAbstractButton,
// labels by their text, group boxes by their title. A widget of another class, such as QLineEdit
// or QComboBox, yields a null string, which QString treats as equal to "", so its row in
// widgets_data() has to give an empty text.
QString shownText(const QWidget *w)
{
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    if (auto *g = qobject_cast<const QGroupBox *>(w))
        return g->title();
    return QString();
}

// Held at file level because a Qt message handler is a plain function pointer and has no object to
// store its results in. The test that reads it must clear it first.
QStringList capturedWarnings;

// While this handler is installed, debug and info messages are dropped and nothing is passed on to
// the previous handler, so keep it installed only around the code under test.
void captureWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        capturedWarnings << message;
}

// Unlike capturedWarnings, this takes messages of every level, because the line it is used to look
// for belongs to a debug category.
QStringList capturedMessages;

// A menu text as it is shown: without the "&" that marks its Alt key.
QString shown(const QString &text)
{
    QString t = text;
    // A doubled "&&" stands for a literal ampersand, so it is parked as \x01 before the single
    // marks go. "A && &B" becomes "A \x01 &B", then "A \x01 B", and ends as "A & B"; removing the
    // marks first would lose the literal one too.
    t.replace(QLatin1String("&&"), QLatin1String("\x01"));
    t.remove(QLatin1Char('&'));
    t.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return t;
}

void captureMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedMessages << message;
}

} // namespace

// Qt Test runs the private slots as test functions, and a slot with the same name plus _data
// supplies the rows. init() and cleanup() run around each row, not just around each function, so
// every row gets a newly started window and cannot see changes made by another.
class FormTest : public QObject {
    Q_OBJECT
    AppTestEnv env;
    // Owns the window under test. A test may reset and replace it, as
    // bindingByNameFindsEverySlot() does, as long as later checks do not use the old pointer.
    std::unique_ptr<MainWindow> w;

private slots:
    void init()
    {
        // The environment has to be in place before the window starts; cleanup() goes the other
        // way and destroys the window before tearing the environment down.
        env.setUp();
        w = startWindow();
    }
    void cleanup()
    {
        w.reset();
        env.tearDown();
    }

    // The row's tag is the widget's object name, which widgets() uses for its lookup, so a renamed
    // widget needs its tag changed here. Geometry is relative to the parent: pushButton_ExtractAll
    // at (10, 120) inside groupBox_Extract at (9, 250) sits at (19, 370) in centralwidget.
    void widgets_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hand");
        auto row = [](const char *name, const char *cls, const char *parent, QRect g, const char *text, bool hand) {
            QTest::newRow(name) << QString::fromLatin1(cls) << QString::fromLatin1(parent) << g
                                << QString::fromLatin1(text) << hand;
        };
        row("lineEdit_SrcFile", "QLineEdit", "centralwidget", {100, 10, 761, 21}, "", false);
        row("pushButton_KoFi", "QPushButton", "centralwidget", {682, 425, 179, 21}, "", true);
        row("groupBox_Extract", "QGroupBox", "centralwidget", {9, 250, 211, 151}, "Extract archive", false);
        row("pushButton_ExtractAll", "QPushButton", "groupBox_Extract", {10, 120, 121, 21}, "Extract All", true);
        row("pushButton_File", "QPushButton", "groupBox_Extract", {10, 90, 121, 21}, "Select Archive", true);
        row("label_Ba2Info1", "QLabel", "groupBox_Extract", {10, 20, 191, 21}, "", false);
        row("label_Ba2Info2", "QLabel", "groupBox_Extract", {10, 40, 191, 21}, "", false);
        row("label_Ba2Info3", "QLabel", "groupBox_Extract", {10, 60, 191, 21}, "", false);
        row("groupBox_Archive", "QGroupBox", "centralwidget", {230, 250, 631, 151}, "Create archive", false);
        row("pushButton_Archive", "QPushButton", "groupBox_Archive", {10, 120, 121, 21}, "Create Archive", true);
        row("label_Version", "QLabel", "groupBox_Archive", {10, 20, 101, 21}, "Ba2 Version", false);
        row("comboBox_Ver", "QComboBox", "groupBox_Archive", {10, 40, 361, 21}, "", true);
        row("label_Compression", "QLabel", "groupBox_Archive", {430, 20, 161, 21}, "Compression level", false);
        row("comboBox_zlibComp", "QComboBox", "groupBox_Archive", {430, 40, 191, 21}, "", true);
        row("comboBox_LZ4Comp", "QComboBox", "groupBox_Archive", {430, 70, 191, 21}, "", true);
        row("label_LZ4Compression", "QLabel", "groupBox_Archive", {375, 70, 51, 21}, "Ver.3", false);
        row("label_zlibCompression", "QLabel", "groupBox_Archive", {375, 40, 51, 21}, "Ver.1,2", false);
        row("comboBox_Format", "QComboBox", "groupBox_Archive", {200, 90, 171, 21}, "", true);
        row("label_Format", "QLabel", "groupBox_Archive", {145, 90, 51, 21}, "Format", false);
        row("pushButton_SelFolder", "QPushButton", "groupBox_Archive", {10, 90, 121, 21}, "Select Folder", true);
        row("checkBox_assist", "QCheckBox", "groupBox_Archive", {430, 120, 171, 22}, "BA2 Create assistance", true);
        row("listWidget_Files", "QListWidget", "centralwidget", {10, 40, 851, 201}, "", false);
        row("line_1", "QFrame", "centralwidget", {0, 411, 871, 20}, "", false);
        row("line_2", "QFrame", "centralwidget", {0, 421, 871, 20}, "", false);
        row("line_3", "QFrame", "centralwidget", {0, 431, 871, 20}, "", false);
        row("line_4", "QFrame", "centralwidget", {0, 441, 871, 20}, "", false);
        row("pushButton_ClearList", "QPushButton", "centralwidget", {10, 10, 81, 21}, "Clear List", true);
        // This rectangle is carried only to fill the column; widgets() does not compare geometry
        // for a QMenuBar.
        row("menubar", "QMenuBar", "MainWindow", {0, 0, 870, 21}, "", false);
    }
    void widgets()
    {
        QFETCH(QString, className);
        QFETCH(QString, parentName);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(bool, hand);
        // The search is recursive, so it also reaches widgets inside the group boxes. A missing
        // name gives null, and QVERIFY then leaves the function before the pointer is used.
        auto *widget = w->findChild<QWidget *>(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(widget);
        // The meta-object names the exact class, so a widget replaced by a subclass with its own
        // Q_OBJECT fails here, where a qobject_cast would still accept it.
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
        QVERIFY(widget->parentWidget());
        QCOMPARE(widget->parentWidget()->objectName(), parentName);
        // QMainWindow's own layout places the menu bar, and its height follows the style and font,
        // so the form's numbers do not hold for it.
        if (className != QLatin1String("QMenuBar"))
            QCOMPARE(widget->geometry(), geometry);
        QCOMPARE(shownText(widget), text);
        // A widget with no cursor of its own reports its parent's, so the arrow rows also fail if
        // a hand cursor is set on a container instead of on the button. The line edit passes as an
        // arrow because a read-only QLineEdit gives up its text cursor.
        QCOMPARE(widget->cursor().shape(), hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

    void windowIsFixedAndAcceptsDrops()
    {
        QCOMPARE(w->objectName(), QStringLiteral("MainWindow"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Korvo Archive Manager"));
        QCOMPARE(w->size(), QSize(870, 500));
        QCOMPARE(w->minimumSize(), QSize(870, 500));
        QCOMPARE(w->maximumSize(), QSize(870, 500));
        // With minimum and maximum both 870x500, a request for 1000x700 is clamped back, which
        // shows that the limits take effect and are not merely stored.
        w->resize(1000, 700);
        QCOMPARE(w->size(), QSize(870, 500));
        QVERIFY(w->acceptDrops());
        QCOMPARE(w->font().family(), QStringLiteral("Arial"));
        QCOMPARE(w->locale(), QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(w->centralWidget(), w->ui->centralwidget);
        // QMainWindow's menuBar() and statusBar() create an empty bar when none is set, so a null
        // check would prove nothing. Comparing with the form's own pointers shows that these very
        // objects are installed.
        QCOMPARE(w->menuBar(), w->ui->menubar);
        QCOMPARE(w->statusBar(), w->ui->statusbar);
        QVERIFY(w->ui->lineEdit_SrcFile->isReadOnly());
        QCOMPARE(w->ui->listWidget_Files->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!w->ui->listWidget_Files->showDropIndicator());
        QVERIFY(!w->ui->listWidget_Files->isSortingEnabled());
    }

    void stripesAndDonationButton()
    {
        // The four frames are 20 high and start at y 411, 421, 431 and 441, so each overlaps the
        // next by 10. With a line width of 10, a change to either number alters how the stripes
        // meet.
        for (QFrame *line : {w->ui->line_1, w->ui->line_2, w->ui->line_3, w->ui->line_4}) {
            QCOMPARE(line->frameShape(), QFrame::HLine);
            QCOMPARE(line->frameShadow(), QFrame::Plain);
            QCOMPARE(line->lineWidth(), 10);
            QCOMPARE(line->minimumSize(), QSize(10, 10));
        }
        // A pixmap that cannot be loaded has size 0x0, so this comparison also proves that the
        // resource is built in. The size matches the button's geometry in widgets_data(), letting
        // the picture fill it without scaling.
        const QPixmap art(QStringLiteral(":/icon/kofi_179x21.png"));
        QCOMPARE(art.size(), QSize(179, 21));
        QVERIFY(!w->ui->pushButton_KoFi->icon().isNull());
        QCOMPARE(w->ui->pushButton_KoFi->iconSize(), QSize(179, 21));
        QVERIFY(!QPixmap(QStringLiteral(":/icon/korvo.png")).isNull()); // the application icon
    }

    // The order of children() is the stacking order, with later siblings drawn on top. It matters
    // where widgets overlap: pushButton_KoFi covers y 425 to 445, within the stripes' range of 411
    // to 460, so it must come after all four lines or they would paint over it.
    void stackingOrder()
    {
        QStringList order;
        // Only direct children count, and the type check leaves out objects that are not widgets,
        // such as a layout.
        for (QObject *child : w->ui->centralwidget->children())
            if (child->isWidgetType())
                order << child->objectName();
        const QStringList expected{
            "groupBox_Archive", "lineEdit_SrcFile", "groupBox_Extract", "listWidget_Files", "line_2",
            "line_3",           "line_4",           "line_1",           "pushButton_KoFi",  "pushButton_ClearList"};
        QCOMPARE(order, expected);
    }

    // The tag is only a label here; the box column holds the object name to look up. Items are
    // compared as a whole list, so a missing, added or moved entry fails the row.
    void comboItems_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("version") << "comboBox_Ver"
                                 << QStringList{"Version 1 (for Fallout4/76 General, Texture)",
                                                "Version 2 (for Starfield General, Texture)",
                                                "Version 3 (for Starfield Texture only)",
                                                "BSA (for Skyrim/Fallout3...)"};
        // The position is not the number shown: index 0 reads "1" and index 9, the last, reads
        // "0". Reordering these entries changes what a given index stands for.
        QTest::newRow("zlib") << "comboBox_zlibComp" << QStringList{"1 (Fast decompression)",
                                                                    "2",
                                                                    "3",
                                                                    "4",
                                                                    "5",
                                                                    "6 (Default by Bethesda)",
                                                                    "7",
                                                                    "8",
                                                                    "9 (High compression)",
                                                                    "0 (No compression)"};
        QTest::newRow("lz4") << "comboBox_LZ4Comp"
                             << QStringList{"Default by LZ4 (16KB)", "Close to Bethesda (1GB)", "No compression"};
        QTest::newRow("format") << "comboBox_Format" << QStringList{"General (non-texture)", "DDS (texture only)"};
    }
    void comboItems()
    {
        QFETCH(QString, box);
        QFETCH(QStringList, items);
        auto *combo = w->findChild<QComboBox *>(box);
        QVERIFY(combo);
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i) {
            texts << combo->itemText(i);
            QVERIFY(combo->itemIcon(i).isNull());
            // No item carries user data, so code that handles a choice has only the index and the
            // text to go by. Both must stay in step with that code.
            QVERIFY(!combo->itemData(i).isValid());
        }
        QCOMPARE(texts, items);
    }

    // As in widgets_data(), the tag is the object name. The menu column names the menu that must
    // list the action, which is separate from the action's parent.
    void actions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<QString>("menu");
        // The text is decoded as UTF-8, unlike in widgets_data(), because "Pack for game…" ends in
        // one ellipsis character of three bytes; Latin-1 would turn it into three wrong
        // characters. "Settings..." ends in three plain dots, so the two are not interchangeable.
        auto row = [](const char *name, const char *text, bool checkable, const char *menu) {
            QTest::newRow(name) << QString::fromUtf8(text) << checkable << QString::fromLatin1(menu);
        };
        row("action_Exit", "Exit", false, "menuFile");
        row("action_Pack_for_Game", "Pack for game…", false, "menuFile");
        row("action_Settings", "Settings...", false, "menuArchive");
        row("action_About_Korvo", "About Korvo (Korvo Archive Manager)", false, "menuHelp");
        row("action_About_Qt", "About Qt", false, "menuHelp");
        row("action_Open_Archive", "Open Archive", false, "menuArchive");
        row("action_Create_Archive_from_Folder", "Create Archive from Folder", false, "menuArchive");
        row("action_Upgrade_Archive", "Upgrade Archive", false, "menuArchive");
        row("action_Full", "Full", true, "menuList_View");
        row("action_1000_Items", "Max 1000 Items", true, "menuList_View");
        row("action_NotShown", "Not shown", true, "menuList_View");
        row("action_Theme_Windows_default", "Wiindows default", true, "menuTheme");
        row("action_Theme_Starfield", "Starfield", true, "menuTheme");
        row("action_Theme_Fallout", "Fallout", true, "menuTheme");
    }
    void actions()
    {
        QFETCH(QString, text);
        QFETCH(bool, checkable);
        QFETCH(QString, menu);
        auto *action = w->findChild<QAction *>(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(action);
        // QCOMPARE needs both sides to have the same type, hence the cast. The window owns the
        // action and a menu merely lists it, so membership in the menu is checked separately
        // below.
        QCOMPARE(action->parent(), static_cast<QObject *>(w.get()));
        QCOMPARE(shown(action->text()), text);
        QCOMPARE(action->isCheckable(), checkable);
        auto *owner = w->findChild<QMenu *>(menu);
        QVERIFY(owner);
        QVERIFY(owner->actions().contains(action));
    }

    // The contents column is a small notation that menus() rebuilds from the live menu: "-" is a
    // separator, a leading ">" marks a submenu by its object name, and the rest are action object
    // names. The order is part of the check.
    void menus_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QStringList>("contents");
        QTest::newRow("menuFile") << "File"
                                  << "menubar"
                                  << QStringList{">menuRecent_Archives", "action_Pack_for_Game", "-", "action_Exit"};
        QTest::newRow("menuEdit") << "Edit"
                                  << "menubar" << QStringList{"action_Select_Entries", "action_Clear_List"};
        QTest::newRow("menuArchive") << "Archive"
                                     << "menubar"
                                     << QStringList{"action_Open_Archive",
                                                    "action_Create_Archive_from_Folder",
                                                    "action_Extract_All",
                                                    "action_Create_Archive",
                                                    "action_Upgrade_Archive",
                                                    "action_Check_for_Game",
                                                    "-",
                                                    "action_Settings"};
        QTest::newRow("menuDisplay") << "Display"
                                     << "menubar"
                                     << QStringList{">menuList_View", ">menuTheme", "-", "action_Browser"};
        QTest::newRow("menuList_View") << "List View"
                                       << "menuDisplay"
                                       << QStringList{"action_Full", "action_1000_Items", "action_NotShown"};
        QTest::newRow("menuTheme") << "Theme"
                                   << "menuDisplay"
                                   << QStringList{"action_Theme_Windows_default", "action_Theme_Starfield",
                                                  "action_Theme_Fallout"};
        QTest::newRow("menuHelp") << "Help"
                                  << "menubar" << QStringList{"action_About_Korvo", "action_About_Qt", ">menuBAADF00D"};
    }
    void menus()
    {
        QFETCH(QString, title);
        QFETCH(QString, parentName);
        QFETCH(QStringList, contents);
        auto *menu = w->findChild<QMenu *>(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(menu);
        QCOMPARE(shown(menu->title()), title);
        QCOMPARE(menu->parent()->objectName(), parentName);
        QStringList found;
        // Separators and submenus are actions too, so they are sorted out first; a submenu is
        // listed by the name of its menu, not of the action that opens it.
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                found << QStringLiteral("-");
            else if (a->menu())
                found << QLatin1Char('>') + a->menu()->objectName();
            else
                found << a->objectName();
        }
        QCOMPARE(found, contents);
    }

    void menuBarAndDebugMenu()
    {
        QStringList bar;
        for (QAction *a : w->ui->menubar->actions())
            bar << shown(a->text());
        // The extra parentheses keep the preprocessor from splitting the braced list at its commas
        // into several macro arguments.
        QCOMPARE(bar, (QStringList{"File", "Edit", "Archive", "Display", "Help"}));

        QCOMPARE(shown(w->ui->menuBAADF00D->title()), QStringLiteral("BAADF00D"));
        const QList<QAction *> debug = w->ui->menuBAADF00D->actions();
        // The debug entries are checked by their number and general traits rather than by name, so
        // adding or removing one means changing this count. A separator would also fail, since its
        // text is empty.
        QCOMPARE(debug.size(), 5);
        for (QAction *a : debug) {
            QCOMPARE(a->parent(), static_cast<QObject *>(w.get()));
            QVERIFY(!a->isCheckable());
            QVERIFY(!a->text().isEmpty());
            QVERIFY(a->menu() == nullptr);
        }
    }

    // Qt's by-name binding reads on_<object>_<signal>: "on_comboBox_Ver_activated(int)" ties the
    // object comboBox_Ver to its signal activated(int). Renaming either the widget or the slot
    // breaks the link without a compile error.
    void slotsAreBoundByName_data()
    {
        QTest::addColumn<QByteArray>("signature");
        for (const char *s : {"on_pushButton_File_clicked()",
                              "on_pushButton_ExtractAll_clicked()",
                              "on_pushButton_SelFolder_clicked()",
                              "on_pushButton_Archive_clicked()",
                              "on_comboBox_Ver_activated(int)",
                              "on_comboBox_Format_activated(int)",
                              "on_comboBox_zlibComp_activated(int)",
                              "on_comboBox_LZ4Comp_activated(int)",
                              "on_pushButton_KoFi_clicked()",
                              "on_action_About_Korvo_triggered()",
                              "on_action_About_Qt_triggered()",
                              "on_action_Exit_triggered()",
                              "on_action_Settings_triggered()",
                              "on_action_Open_Archive_triggered()",
                              "on_action_Create_Archive_from_Folder_triggered()",
                              "on_checkBox_assist_clicked(bool)",
                              "on_listWidget_Files_itemClicked(QListWidgetItem*)",
                              "on_action_Full_triggered()",
                              "on_action_1000_Items_triggered()",
                              "on_action_NotShown_triggered()",
                              "on_action_Theme_Windows_default_triggered()",
                              "on_action_Theme_Starfield_triggered()",
                              "on_action_Theme_Fallout_triggered()",
                              "on_pushButton_ClearList_clicked()",
                              "on_action_Pack_for_Game_triggered()"})
            QTest::newRow(s) << QByteArray(s);
    }
    void slotsAreBoundByName()
    {
        QFETCH(QByteArray, signature);
        // indexOfSlot() returns -1 for an unknown signature and expects the normalized form,
        // without spaces, as in "(QListWidgetItem*)". This proves only that the slot exists;
        // bindingByNameFindsEverySlot() covers whether a sender was found for it.
        QVERIFY(w->metaObject()->indexOfSlot(signature.constData()) >= 0);
    }

    void bindingByNameFindsEverySlot()
    {
        // connectSlotsByName warns about every on_* slot without a sender.
        w.reset();
        // The window from init() is already gone and the handler is not yet installed, so messages
        // from its destruction cannot reach the list.
        capturedWarnings.clear();
        QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
        w = startWindow();
        // The previous handler goes back before any check, because a failing QCOMPARE returns at
        // once and would leave the capturing handler in place for later tests.
        qInstallMessageHandler(previous);
        QCOMPARE(capturedWarnings, QStringList());
        QCOMPARE(QString::fromLatin1(w->metaObject()->className()), QStringLiteral("MainWindow"));
        QVERIFY(w->qt_metacast("MainWindow"));
    }

    // The line "setArg(N)" is written only when its category is enabled:
    // a start does not print it on stderr.
    void setArgLineOnlyWhenAsked()
    {
        char program[] = "korvo";
        char *argv[] = {program, nullptr};
        MainWindow window;
        // The window is built before the handler is installed, so whatever its constructor logs
        // stays out of the list.
        capturedMessages.clear();
        QtMessageHandler previous = qInstallMessageHandler(captureMessages);
        window.setArg(1, argv);
        // Turns the category on between two otherwise equal calls. The counts 1 and 2 tell them
        // apart: a list holding just "setArg(2)" shows that the first call was silent and the
        // second was not.
        QLoggingCategory::setFilterRules(QStringLiteral("korvo.startup.debug=true"));
        window.setArg(2, argv);
        // Filter rules apply to the whole process, so the rule is dropped again before the checks
        // can end the function early.
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous);
        QCOMPARE(capturedMessages, QStringList{"setArg(2)"});
        QCOMPARE(window.argc(), 2);
        // Compares addresses, not strings: the window has to hand back the very array it was
        // given. The cast turns the local array into the pointer type that argv() returns.
        QCOMPARE(window.argv(), static_cast<char **>(argv));
    }
};

// Creates the application object that widgets and pixmaps need before any test runs. The moc
// output is included afterwards because the Q_OBJECT class is defined in this source and not in a
// header.
QTEST_MAIN(FormTest)
#include "test_form.moc"

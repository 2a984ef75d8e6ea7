/*
 * Builds the main window's form in code: actions first, then the widgets at fixed pixel positions,
 * then the menus, and last the texts. Small helpers create each object with its parent and object
 * name, and setupUi() stores the pointers in the members. retranslateUi() fills in the visible
 * texts, so it needs every object, and every combo box item, to exist already. Binding slots by
 * object name is the final step, because it searches the finished tree of children.
 */
#include "ui_mainwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPushButton>
#include <QStatusBar>
#include <QWidget>

namespace {

// The window becomes the parent and deletes the action with itself. The action has no text until
// retranslateUi() runs, and appears in no menu until setupUi() adds it to one.
QAction *makeAction(QMainWindow *window, const char *name, bool checkable)
{
    auto *action = new QAction(window);
    action->setObjectName(QString::fromLatin1(name));
    // Checkable actions are put in no action group, so checking one does not uncheck its
    // neighbours; code that wants a single tick must set the others itself.
    if (checkable)
        action->setCheckable(true);
    return action;
}

// No layout is used: x and y count from the parent's corner. pushButton_File at (10, 90) inside
// groupBox_Extract at (9, 250) therefore lies at (19, 340) in the central widget, and moving a
// group box moves all it holds.
template <typename W> W *makeWidget(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    auto *widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(QRect(x, y, w, h));
    return widget;
}

// The frame is 20 pixels high, but the 10-pixel line runs along its middle. Stripes placed 10
// pixels apart thus overlap as frames while their coloured bands lie edge to edge. The width of
// 871 covers the whole 870-pixel window.
QFrame *makeStripe(QWidget *parent, const char *name, int y)
{
    auto *line = makeWidget<QFrame>(parent, name, 0, y, 871, 20);
    line->setMinimumSize(QSize(10, 10));
    line->setAutoFillBackground(false);
    line->setStyleSheet(QString());
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(10);
    line->setFrameShape(QFrame::HLine);
    return line;
}

void setHand(QWidget *widget)
{
    widget->setCursor(QCursor(Qt::PointingHandCursor));
}

} // namespace

// Meant to run once per window: a second call would create a second set of children and overwrite
// the pointers to the first.
void Ui_MainWindow::setupUi(QMainWindow *MainWindow)
{
    // A name the caller has already given is kept.
    if (MainWindow->objectName().isEmpty())
        MainWindow->setObjectName(QString::fromLatin1("MainWindow"));
    MainWindow->resize(870, 500);
    QSizePolicy sizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    sizePolicy.setHorizontalStretch(0);
    sizePolicy.setVerticalStretch(0);
    sizePolicy.setHeightForWidth(MainWindow->sizePolicy().hasHeightForWidth());
    MainWindow->setSizePolicy(sizePolicy);
    // Equal minimum and maximum sizes lock the window at 870 by 500, which the fixed coordinates
    // below rely on. A larger form needs these two sizes, the resize above and the stripe width
    // changed together.
    MainWindow->setMinimumSize(QSize(870, 500));
    MainWindow->setMaximumSize(QSize(870, 500));
    QFont font;
    font.setFamily(QString::fromLatin1("Arial"));
    MainWindow->setFont(font);
    // Drops are offered to the window itself; child widgets that do not accept them pass them up
    // to it.
    MainWindow->setAcceptDrops(true);
    MainWindow->setStyleSheet(QString());
    MainWindow->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));

    // Each object name must match its slot: "action_Theme_Starfield" is what ties that action to
    // on_action_Theme_Starfield_triggered(). The member has the same name by convention only; the
    // string is what counts at run time.
    action_Exit = makeAction(MainWindow, "action_Exit", false);
    action_Settings = makeAction(MainWindow, "action_Settings", false);
    action_About_Korvo = makeAction(MainWindow, "action_About_Korvo", false);
    action_About_Qt = makeAction(MainWindow, "action_About_Qt", false);
    action_Open_Archive = makeAction(MainWindow, "action_Open_Archive", false);
    action_Create_Archive_from_Folder = makeAction(MainWindow, "action_Create_Archive_from_Folder", false);
    action_Debug_Header = makeAction(MainWindow, "action_Debug_Header", false);
    action_Debug_Entries = makeAction(MainWindow, "action_Debug_Entries", false);
    action_Debug_Names = makeAction(MainWindow, "action_Debug_Names", false);
    action_Debug_Hashes = makeAction(MainWindow, "action_Debug_Hashes", false);
    action_Debug_Chunks = makeAction(MainWindow, "action_Debug_Chunks", false);
    action_Upgrade_Archive = makeAction(MainWindow, "action_Upgrade_Archive", false);
    // The choices of the list view and of the theme can carry a tick, the commands above cannot.
    action_Full = makeAction(MainWindow, "action_Full", true);
    action_1000_Items = makeAction(MainWindow, "action_1000_Items", true);
    action_NotShown = makeAction(MainWindow, "action_NotShown", true);
    action_Theme_Windows_default = makeAction(MainWindow, "action_Theme_Windows_default", true);
    action_Theme_Starfield = makeAction(MainWindow, "action_Theme_Starfield", true);
    action_Theme_Fallout = makeAction(MainWindow, "action_Theme_Fallout", true);

    centralwidget = new QWidget(MainWindow);
    centralwidget->setObjectName(QString::fromLatin1("centralwidget"));

    lineEdit_SrcFile = makeWidget<QLineEdit>(centralwidget, "lineEdit_SrcFile", 100, 10, 761, 21);
    // The user cannot type here; the text can still be set from code and selected for copying.
    lineEdit_SrcFile->setReadOnly(true);

    pushButton_KoFi = makeWidget<QPushButton>(centralwidget, "pushButton_KoFi", 682, 425, 179, 21);
    setHand(pushButton_KoFi);
    QIcon icon;
    icon.addFile(QString::fromLatin1(":/icon/kofi_179x21.png"), QSize(), QIcon::Normal, QIcon::Off);
    // The icon has the size of the button, 179 by 21, and retranslateUi() leaves the text empty,
    // so the picture takes the place of a caption.
    pushButton_KoFi->setIcon(icon);
    pushButton_KoFi->setIconSize(QSize(179, 21));

    groupBox_Extract = makeWidget<QGroupBox>(centralwidget, "groupBox_Extract", 9, 250, 211, 151);
    label_Ba2Info1 = makeWidget<QLabel>(groupBox_Extract, "label_Ba2Info1", 10, 20, 191, 21);
    label_Ba2Info2 = makeWidget<QLabel>(groupBox_Extract, "label_Ba2Info2", 10, 40, 191, 21);
    // Qt's default tab order follows creation, not position: this button comes before
    // pushButton_File although it sits below it.
    pushButton_ExtractAll = makeWidget<QPushButton>(groupBox_Extract, "pushButton_ExtractAll", 10, 120, 121, 21);
    setHand(pushButton_ExtractAll);
    pushButton_File = makeWidget<QPushButton>(groupBox_Extract, "pushButton_File", 10, 90, 121, 21);
    setHand(pushButton_File);
    label_Ba2Info3 = makeWidget<QLabel>(groupBox_Extract, "label_Ba2Info3", 10, 60, 191, 21);

    groupBox_Archive = makeWidget<QGroupBox>(centralwidget, "groupBox_Archive", 230, 250, 631, 151);
    groupBox_Archive->setFlat(false);
    groupBox_Archive->setCheckable(false);
    groupBox_Archive->setChecked(false);
    pushButton_Archive = makeWidget<QPushButton>(groupBox_Archive, "pushButton_Archive", 10, 120, 121, 21);
    setHand(pushButton_Archive);
    label_Version = makeWidget<QLabel>(groupBox_Archive, "label_Version", 10, 20, 101, 21);
    comboBox_Ver = makeWidget<QComboBox>(groupBox_Archive, "comboBox_Ver", 10, 40, 361, 21);
    // Adds empty items, one for each text that retranslateUi() sets by index. The count must match
    // there, since setItemText() on an index that does not exist does nothing. Keeping items and
    // texts apart also lets the texts change without losing the selection.
    for (int i = 0; i < 4; ++i)
        comboBox_Ver->addItem(QString());
    setHand(comboBox_Ver);
    label_Compression = makeWidget<QLabel>(groupBox_Archive, "label_Compression", 430, 20, 161, 21);
    comboBox_zlibComp = makeWidget<QComboBox>(groupBox_Archive, "comboBox_zlibComp", 430, 40, 191, 21);
    // Ten items for the levels 0 to 9, but the index is not the level: indices 0 to 8 stand for
    // levels 1 to 9 and index 9 for level 0. The level is (index + 1) % 10, so index 5 gives 6 and
    // index 9 gives 0.
    for (int i = 0; i < 10; ++i)
        comboBox_zlibComp->addItem(QString());
    setHand(comboBox_zlibComp);
    comboBox_LZ4Comp = makeWidget<QComboBox>(groupBox_Archive, "comboBox_LZ4Comp", 430, 70, 191, 21);
    for (int i = 0; i < 3; ++i)
        comboBox_LZ4Comp->addItem(QString());
    setHand(comboBox_LZ4Comp);
    // The label ends at x = 426, four pixels before the combo box at 430, and is aligned right so
    // that its text stands next to the box.
    label_LZ4Compression = makeWidget<QLabel>(groupBox_Archive, "label_LZ4Compression", 375, 70, 51, 21);
    label_LZ4Compression->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label_zlibCompression = makeWidget<QLabel>(groupBox_Archive, "label_zlibCompression", 375, 40, 51, 21);
    label_zlibCompression->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    comboBox_Format = makeWidget<QComboBox>(groupBox_Archive, "comboBox_Format", 200, 90, 171, 21);
    for (int i = 0; i < 2; ++i)
        comboBox_Format->addItem(QString());
    setHand(comboBox_Format);
    label_Format = makeWidget<QLabel>(groupBox_Archive, "label_Format", 145, 90, 51, 21);
    label_Format->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pushButton_SelFolder = makeWidget<QPushButton>(groupBox_Archive, "pushButton_SelFolder", 10, 90, 121, 21);
    setHand(pushButton_SelFolder);
    checkBox_assist = makeWidget<QCheckBox>(groupBox_Archive, "checkBox_assist", 430, 120, 171, 22);
    setHand(checkBox_assist);

    listWidget_Files = makeWidget<QListWidget>(centralwidget, "listWidget_Files", 10, 40, 851, 201);
    // Keeps the rows from being edited in place; the sorting switched off below leaves them in the
    // order they were added.
    listWidget_Files->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Set by property name, so a misspelling would not be caught by the compiler.
    listWidget_Files->setProperty("showDropIndicator", QVariant(false));
    listWidget_Files->setSortingEnabled(false);

    // From top to bottom the stripes are line_1 (411), line_2 (421), line_3 (431) and line_4
    // (441), whatever the order of creation.
    line_2 = makeStripe(centralwidget, "line_2", 421);
    line_3 = makeStripe(centralwidget, "line_3", 431);
    line_4 = makeStripe(centralwidget, "line_4", 441);
    line_1 = makeStripe(centralwidget, "line_1", 411);

    pushButton_ClearList = makeWidget<QPushButton>(centralwidget, "pushButton_ClearList", 10, 10, 81, 21);
    setHand(pushButton_ClearList);

    // The window takes ownership of the central widget, and with it of all the widgets placed on
    // it.
    MainWindow->setCentralWidget(centralwidget);
    // Each raise() puts a widget above its siblings, so the last one called ends on top.
    groupBox_Archive->raise();
    lineEdit_SrcFile->raise();
    groupBox_Extract->raise();
    listWidget_Files->raise();
    line_2->raise();
    line_3->raise();
    line_4->raise();
    line_1->raise();
    // Has to come after the stripes: the button covers y 425 to 445 and crosses their frames,
    // which would otherwise lie over it and take its clicks.
    pushButton_KoFi->raise();
    pushButton_ClearList->raise();

    menubar = new QMenuBar(MainWindow);
    menubar->setObjectName(QString::fromLatin1("menubar"));
    menubar->setGeometry(QRect(0, 0, 870, 21));
    menuFile = new QMenu(menubar);
    menuFile->setObjectName(QString::fromLatin1("menuFile"));
    menuArchive = new QMenu(menubar);
    menuArchive->setObjectName(QString::fromLatin1("menuArchive"));
    menuDisplay = new QMenu(menubar);
    menuDisplay->setObjectName(QString::fromLatin1("menuDisplay"));
    // A submenu is a child of the menu it opens from; it becomes visible only through its
    // menuAction(), added below.
    menuList_View = new QMenu(menuDisplay);
    menuList_View->setObjectName(QString::fromLatin1("menuList_View"));
    menuTheme = new QMenu(menuDisplay);
    menuTheme->setObjectName(QString::fromLatin1("menuTheme"));
    menuHelp = new QMenu(menubar);
    menuHelp->setObjectName(QString::fromLatin1("menuHelp"));
    menuBAADF00D = new QMenu(menuHelp);
    menuBAADF00D->setObjectName(QString::fromLatin1("menuBAADF00D"));
    MainWindow->setMenuBar(menubar);
    statusbar = new QStatusBar(MainWindow);
    statusbar->setObjectName(QString::fromLatin1("statusbar"));
    MainWindow->setStatusBar(statusbar);

    // The order of these calls is the order on screen, left to right in the bar and top to bottom
    // in each menu.
    menubar->addAction(menuFile->menuAction());
    menubar->addAction(menuArchive->menuAction());
    menubar->addAction(menuDisplay->menuAction());
    menubar->addAction(menuHelp->menuAction());
    menuFile->addAction(action_Exit);
    menuArchive->addAction(action_Open_Archive);
    menuArchive->addAction(action_Create_Archive_from_Folder);
    menuArchive->addAction(action_Upgrade_Archive);
    menuArchive->addSeparator();
    menuArchive->addAction(action_Settings);
    menuDisplay->addAction(menuList_View->menuAction());
    menuDisplay->addAction(menuTheme->menuAction());
    menuList_View->addAction(action_Full);
    menuList_View->addAction(action_1000_Items);
    menuList_View->addAction(action_NotShown);
    menuTheme->addAction(action_Theme_Windows_default);
    menuTheme->addAction(action_Theme_Starfield);
    menuTheme->addAction(action_Theme_Fallout);
    menuHelp->addAction(action_About_Korvo);
    menuHelp->addAction(action_About_Qt);
    menuHelp->addAction(menuBAADF00D->menuAction());
    menuBAADF00D->addAction(action_Debug_Header);
    menuBAADF00D->addAction(action_Debug_Entries);
    menuBAADF00D->addAction(action_Debug_Names);
    menuBAADF00D->addAction(action_Debug_Hashes);
    menuBAADF00D->addAction(action_Debug_Chunks);

    // Comes after everything is built, since it uses the pointers without testing them, and before
    // the slots are bound, so that signals raised by setting texts reach no slot bound by name.
    retranslateUi(MainWindow);

    // Connects each slot of the window named on_<object name>_<signal> to the child of that name.
    // Children created or renamed after this call are not bound.
    QMetaObject::connectSlotsByName(MainWindow);
}

// Sets texts only and creates nothing, so it can be called again after a change of language. It
// must not run before setupUi(), as the pointers are null until then.
void Ui_MainWindow::retranslateUi(QMainWindow *MainWindow)
{
    // "MainWindow" is the context under which a translation is looked up; a catalogue has to use
    // the same one. Without a match the English text is returned unchanged.
    auto tr = [](const char *text) { return QCoreApplication::translate("MainWindow", text); };

    MainWindow->setWindowTitle(tr("Korvo Archive Manager"));
    action_Exit->setText(tr("Exit"));
    action_Settings->setText(tr("Settings..."));
    action_About_Korvo->setText(tr("About Korvo (Korvo Archive Manager)"));
    action_About_Qt->setText(tr("About Qt"));
    action_Open_Archive->setText(tr("Open Archive"));
    action_Create_Archive_from_Folder->setText(tr("Create Archive from Folder"));
    action_Debug_Header->setText(tr("Dump Header"));
    action_Debug_Entries->setText(tr("Dump Entry Table"));
    action_Debug_Names->setText(tr("Dump Name Table"));
    action_Debug_Hashes->setText(tr("Check Name Hashes"));
    action_Debug_Chunks->setText(tr("Show Texture Chunks"));
    action_Upgrade_Archive->setText(tr("Upgrade Archive"));
    action_Full->setText(tr("Full"));
    action_1000_Items->setText(tr("Max 1000 Items"));
    action_NotShown->setText(tr("Not shown"));
    action_Theme_Windows_default->setText(tr("Wiindows default"));
    action_Theme_Starfield->setText(tr("Starfield"));
    action_Theme_Fallout->setText(tr("Fallout"));
    pushButton_KoFi->setText(QString());
    groupBox_Extract->setTitle(tr("Extract archive"));
    label_Ba2Info1->setText(tr("Ba2Info1"));
    label_Ba2Info2->setText(tr("Ba2Info2"));
    pushButton_ExtractAll->setText(tr("Extract All"));
    pushButton_File->setText(tr("Select Archive"));
    label_Ba2Info3->setText(tr("Ba2Info2"));
    groupBox_Archive->setTitle(tr("Create archive"));
    pushButton_Archive->setText(tr("Create Archive"));
    label_Version->setText(tr("Ba2 Version"));
    // The position in this list is the index other code sees: 0, 1 and 2 are BA2 versions 1, 2 and
    // 3, and 3 is BSA. Reordering the texts changes what an index means.
    comboBox_Ver->setItemText(0, tr("Version 1 (for Fallout4/76 General, Texture)"));
    comboBox_Ver->setItemText(1, tr("Version 2 (for Starfield General, Texture)"));
    comboBox_Ver->setItemText(2, tr("Version 3 (for Starfield Texture only)"));
    comboBox_Ver->setItemText(3, tr("BSA (for Skyrim/Fallout3...)"));
    label_Compression->setText(tr("Compression level"));
    // Level 0 stands last in the list, so the first item is level 1.
    comboBox_zlibComp->setItemText(0, tr("1 (Fast decompression)"));
    comboBox_zlibComp->setItemText(1, tr("2"));
    comboBox_zlibComp->setItemText(2, tr("3"));
    comboBox_zlibComp->setItemText(3, tr("4"));
    comboBox_zlibComp->setItemText(4, tr("5"));
    comboBox_zlibComp->setItemText(5, tr("6 (Default by Bethesda)"));
    comboBox_zlibComp->setItemText(6, tr("7"));
    comboBox_zlibComp->setItemText(7, tr("8"));
    comboBox_zlibComp->setItemText(8, tr("9 (High compression)"));
    comboBox_zlibComp->setItemText(9, tr("0 (No compression)"));
    comboBox_LZ4Comp->setItemText(0, tr("Default by LZ4 (16KB)"));
    comboBox_LZ4Comp->setItemText(1, tr("Close to Bethesda (1GB)"));
    comboBox_LZ4Comp->setItemText(2, tr("No compression"));
    // These captions pair the archive version with its compression: version 3 with LZ4, versions 1
    // and 2 with zlib. The archive reader likewise accepts version 3 only with LZ4.
    label_LZ4Compression->setText(tr("Ver.3"));
    label_zlibCompression->setText(tr("Ver.1,2"));
    comboBox_Format->setItemText(0, tr("General (non-texture)"));
    comboBox_Format->setItemText(1, tr("DDS (texture only)"));
    label_Format->setText(tr("Format"));
    pushButton_SelFolder->setText(tr("Select Folder"));
    checkBox_assist->setText(tr("BA2 Create assistance"));
    pushButton_ClearList->setText(tr("Clear List"));
    menuFile->setTitle(tr("File"));
    menuArchive->setTitle(tr("Archive"));
    menuDisplay->setTitle(tr("Display"));
    menuList_View->setTitle(tr("List View"));
    menuTheme->setTitle(tr("Theme"));
    menuHelp->setTitle(tr("Help"));
    menuBAADF00D->setTitle(tr("BAADF00D"));
}

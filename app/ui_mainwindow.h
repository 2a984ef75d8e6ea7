// The main window's form: one pointer per widget, action and menu, built by
// setupUi() and labelled by retranslateUi(). Written by hand in the form
// designer's style; the object names are what the slots are bound by.
#pragma once

// Forward declarations are enough because the class holds only pointers. A source file that calls
// into a widget includes that widget's Qt header itself, as theme.cpp does.
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMainWindow;
class QMenu;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QWidget;

// Owns nothing: the objects belong to the window passed to setupUi() and are deleted with it,
// after which these pointers dangle. Before setupUi() they are all null.
class Ui_MainWindow {
public:
    // Actions are children of the window rather than of a menu, so taking one out of a menu does
    // not delete it.
    QAction *action_Exit = nullptr;
    QAction *action_Settings = nullptr;
    QAction *action_About_Korvo = nullptr;
    QAction *action_About_Qt = nullptr;
    QAction *action_Open_Archive = nullptr;
    QAction *action_Create_Archive_from_Folder = nullptr;
    QAction *action_Debug_Header = nullptr;
    QAction *action_Debug_Entries = nullptr;
    QAction *action_Debug_Names = nullptr;
    QAction *action_Debug_Hashes = nullptr;
    QAction *action_Debug_Chunks = nullptr;
    QAction *action_Upgrade_Archive = nullptr;
    QAction *action_Full = nullptr;
    QAction *action_1000_Items = nullptr;
    QAction *action_NotShown = nullptr;
    QAction *action_Theme_Windows_default = nullptr;
    QAction *action_Theme_Starfield = nullptr;
    QAction *action_Theme_Fallout = nullptr;
    QWidget *centralwidget = nullptr;
    QLineEdit *lineEdit_SrcFile = nullptr;
    QPushButton *pushButton_KoFi = nullptr;
    QGroupBox *groupBox_Extract = nullptr;
    QLabel *label_Ba2Info1 = nullptr;
    QLabel *label_Ba2Info2 = nullptr;
    QPushButton *pushButton_ExtractAll = nullptr;
    QPushButton *pushButton_File = nullptr;
    QLabel *label_Ba2Info3 = nullptr;
    QGroupBox *groupBox_Archive = nullptr;
    QPushButton *pushButton_Archive = nullptr;
    QLabel *label_Version = nullptr;
    QComboBox *comboBox_Ver = nullptr;
    QLabel *label_Compression = nullptr;
    QComboBox *comboBox_zlibComp = nullptr;
    QComboBox *comboBox_LZ4Comp = nullptr;
    QLabel *label_LZ4Compression = nullptr;
    QLabel *label_zlibCompression = nullptr;
    QComboBox *comboBox_Format = nullptr;
    QLabel *label_Format = nullptr;
    QPushButton *pushButton_SelFolder = nullptr;
    QCheckBox *checkBox_assist = nullptr;
    QListWidget *listWidget_Files = nullptr;
    // The four stripes, numbered from top to bottom on screen; applyTheme() colours or hides them.
    QFrame *line_2 = nullptr;
    QFrame *line_3 = nullptr;
    QFrame *line_4 = nullptr;
    QFrame *line_1 = nullptr;
    QPushButton *pushButton_ClearList = nullptr;
    QMenuBar *menubar = nullptr;
    QMenu *menuFile = nullptr;
    QMenu *menuArchive = nullptr;
    QMenu *menuDisplay = nullptr;
    QMenu *menuList_View = nullptr;
    QMenu *menuTheme = nullptr;
    QMenu *menuHelp = nullptr;
    QMenu *menuBAADF00D = nullptr;
    QStatusBar *statusbar = nullptr;

    // Fills in every pointer above, sets the texts and binds the slots, so no separate call of
    // retranslateUi() is needed at start-up.
    void setupUi(QMainWindow *MainWindow);
    void retranslateUi(QMainWindow *MainWindow);
};

namespace Ui {
// Adds nothing; the namespace lets the form share the name MainWindow with the window class that
// uses it.
class MainWindow : public Ui_MainWindow {};
} // namespace Ui

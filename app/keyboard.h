// The window from the keyboard: the command keys work wherever the focus is
// in it, and every menu and menu entry has an Alt+letter key.
#pragma once

class QMainWindow;
class QMenuBar;
class QWidget;

// Widgets of window that would take one of the window's command keys for
// themselves (the read-only path field takes Ctrl+E as "end of line") leave
// it to the command. The keys are those of the window's actions and buttons
// at the moment they are pressed.
void letCommandKeysThrough(QMainWindow *window);

// Gives each menu of the bar, and each entry of every menu, a mnemonic: the
// first letter of a word of its text that no earlier neighbour in the same
// menu uses, else its first such letter anywhere. The visible texts stay as
// they are; entries that have a mnemonic keep it.
void assignMnemonics(QMenuBar *bar);

// Enter and Return on a push button of area that has the focus press it,
// as Space does (outside dialogs Qt's buttons take only Space).
void pressFocusedButtonsWithEnter(QWidget *area);

// Tab goes through the focusable widgets of area in the order they are
// read on the screen: row by row from the top, left to right, the widgets
// of a group box together where the box stands.
void orderTabStopsAsShown(QWidget *area);

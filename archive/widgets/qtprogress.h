// The result boxes of the engine's operations as modal QMessageBoxes on
// the program's window. (The progress of long work reaches its dialog
// through the window's jobs, workflows/jobrunner.h.)
//
// Every box goes through runResultBox(), whose runner tests replace (see
// setResultBoxRunner) so that no headless test waits on a modal box.
#pragma once

#include "report/resultbox.h"

#include <QStringList>

#include <functional>

class QMessageBox;
class QWidget;

// Shows the box modally: by default a QMessageBox centred on the program's
// window, titled "Korvo Archive Manager".
void runResultBox(const ResultBox &box);

// The program's visible main window, which boxes are centred on; null when
// there is none.
QWidget *programWindow();
// Gives a message box the title, icon and texts of box.
void prepareMessageBox(QMessageBox &mb, const ResultBox &box);
// Runs box as a QMessageBox on parent (the program's window when null) with
// the buttons given, the first the default. Escape presses the button
// "Cancel" when there is one, else the first. Returns the index of the
// button chosen, -1 for none.
int askWithMessageBox(QWidget *parent, const ResultBox &box, const QStringList &buttons);

// Replaces the runner (an empty function restores the QMessageBox); returns
// the previous one.
std::function<void(const ResultBox &)> setResultBoxRunner(std::function<void(const ResultBox &)> runner);

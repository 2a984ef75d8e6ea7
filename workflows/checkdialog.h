// The findings of "Check for Game…" in a dialog of their own: the game to
// check for, and a line per finding, errors first, each with its level's
// icon, then the count. Changing the game checks again.
//
// Its controls, by object name: comboBox_CheckGame (the games of
// gameloading.h, in their order), listWidget_CheckFindings, label_CheckCount
// and the button pushButton_CheckClose.
#pragma once

#include "check/findings.h"
#include "format/gameloading.h"

#include <functional>

class QWidget;

// Runs the dialog modally (through the dialog seam), checking with run for
// the game shown: first for game, then for each game chosen.
void showCheckFindings(QWidget *parent, Game game, const std::function<CheckReport(Game)> &run);

// The small dialog of "Pack for game…": the mod folder, the game and the
// archives' name, and below them the plan as korvo-cli pack --dry-run
// prints it, kept up to date as they change, and below it the findings of
// the game's check of every file to be packed (check/packcheck.h). Pack can
// be pressed only while the plan can be written and the check finds no
// error; otherwise the view names every file in the way and why.
//
// Its controls, by object name: lineEdit_PackFolder, pushButton_PackBrowse
// (a folder dialog through the dialog seam), comboBox_PackGame (the games
// of gamepresets.h, in table order), lineEdit_PackName (empty: the default
// name, shown as its placeholder), plainTextEdit_PackPlan, and the buttons
// pushButton_Pack and pushButton_PackCancel.
#pragma once

#include "format/crc32.h"
#include "write/packplan.h"

#include <QString>

class QWidget;

// Runs the dialog modally (through the dialog seam); browseFrom is where
// the folder dialog starts. True when Pack was pressed; plan is then the
// plan shown, which can be written.
bool askPackPlan(QWidget *parent, const Crc32Table &table, const QString &browseFrom, PackPlan &plan);

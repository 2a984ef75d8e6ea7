// The progress dialog that each long command runs under: the load dialog
// ("Reading Files..."), "Extract All", "Extract Selected", "Create Archive"
// and "Pack for Game".
#pragma once

#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

// A dialog on the window with the label, the cancel button "Cancel" and a
// busy bar (range 0 to 0) until the work sets a range; window-modal, at
// least 400 pixels wide, and with neither a help nor a close button in its
// title bar, so that Cancel is the only way out. It is not shown: it shows
// itself once the work has lasted kCommandDialogDelayMs, or the caller
// shows it.
constexpr int kCommandDialogDelayMs = 500;
std::unique_ptr<QProgressDialog> makeCommandDialog(QWidget *window, const QString &label);

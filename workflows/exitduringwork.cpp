// Exit while a command runs under its progress dialog: the dialog blocks the
// window and its menu, so the Exit keys are taken in the dialog itself. They
// cancel the work, which cleans up after itself as for Cancel (no archive,
// no temporary file, no half-written output), and the program ends once the
// work has stopped.
#include "exitduringwork.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QProgressDialog>
#include <QShortcut>

void watchQuitKey(WindowParts &w, QProgressDialog *dialog)
{
    for (const QKeySequence &keys : w.ui->action_Exit->shortcuts()) {
        auto *quit = new QShortcut(keys, dialog);
        QObject::connect(quit, &QShortcut::activated, dialog, [&w, dialog] {
            w.exitPending = true;
            dialog->cancel();
        });
    }
}

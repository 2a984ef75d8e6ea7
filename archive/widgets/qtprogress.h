// Binds the engine's ProgressHooks to Qt widgets: a window-modal
// QProgressDialog, a status-bar QProgressBar, and result boxes shown as
// modal QMessageBoxes on the program's window.
//
// Every box goes through runResultBox(), whose runner tests replace (see
// setResultBoxRunner) so that no headless test waits on a modal box.
#pragma once

#include "progress.h"
#include "report/resultbox.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QStringList>

#include <functional>

class QMessageBox;
class QProgressBar;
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

// The longest the GUI thread goes without processing pending events while
// it is paced by an EventPacer, not counting the step it is in.
constexpr int kEventIntervalMs = 25;

// Processes pending events except user input, which stays queued until the
// event loop takes it: the window repaints, but takes no command.
void processEventsHoldingInput();

// Keeps the window alive while long work runs on the GUI thread: poll()
// processes pending events when kEventIntervalMs or more have passed since
// it last did (at once on the first call). While the work's window-modal
// dialog is not visible, nothing stops the window from taking a command,
// so user input is held back then; once the dialog is up, which blocks the
// window, everything is processed and its Cancel button is seen.
//
// The dialog is also drawn from here, without waiting for Qt's posted
// updates: at once when the window system has put it on the screen (a
// drawing made before that is lost), and again when its value has changed,
// at most every kDialogRedrawMs. So it shows its label, bar and Cancel from
// the moment it appears, whatever else the event queue holds.
constexpr int kDialogRedrawMs = 100;

class EventPacer {
public:
    explicit EventPacer(QProgressDialog *dialog = nullptr) : m_dialog(dialog) {}
    void poll()
    {
        if (!m_last.isValid() || m_last.elapsed() >= kEventIntervalMs)
            processNow();
    }
    void processNow();

private:
    void drawDialog();

    QPointer<QProgressDialog> m_dialog;
    QElapsedTimer m_last;
    // The dialog's last drawing on the screen: false until it is exposed,
    // and again once it is hidden.
    bool m_drawnExposed = false;
    int m_drawnValue = 0;
    QElapsedTimer m_drawn;
};

// Shows the dialog and draws it once the window system has put it on the
// screen, processing events (user input held back) while it waits, at most
// kShowWaitMs: for a dialog shown before work that does not pace its events.
constexpr int kShowWaitMs = 1000;
void showDrawn(QProgressDialog *dialog);

// Hooks for a command run under a progress dialog: range and value go to the
// dialog, Cancel is its wasCanceled(), and close() closes it. Pending events
// are processed by an EventPacer on every value and keepResponsive call,
// whether or not the dialog has shown itself yet, and once more when the
// dialog is closed.
ProgressHooks hooksForDialog(QProgressDialog *dialog);

// Hooks for the archive reader's status-bar bar: range and value go to the
// bar (the reader calls events() after each value itself). There is no
// Cancel; keepResponsive is paced by an EventPacer.
ProgressHooks hooksForBar(QProgressBar *bar);

// Every modal dialog, the browser and the process exit that the window uses,
// as replaceable functions. By default they call Qt (and std::exit); tests
// swap single members for recorders so that no headless run waits on a
// dialog, opens a browser or ends the test process. A box that only tells
// goes through runResultBox() (archive/widgets/qtprogress.h) instead; one
// that asks goes through ask.
#pragma once

#include "report/resultbox.h"

#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QDialog;
class QWidget;

struct DialogSeam {
    std::function<QString(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)>
        getOpenFileName;
    std::function<QString(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)>
        getSaveFileName;
    std::function<QString(QWidget *parent, const QString &caption, const QString &dir, QFileDialog::Options options)>
        getExistingDirectory;
    // Qt's about box: title and rich text.
    std::function<void(QWidget *parent, const QString &title, const QString &text)> about;
    std::function<void(QWidget *parent, const QString &title)> aboutQt;
    // A box on the window that asks: its icon and texts, and the texts of
    // its buttons in order. Returns the index of the button chosen, or -1
    // when the box was closed without one (Escape).
    std::function<int(QWidget *parent, const ResultBox &box, const QStringList &buttons)> ask;
    // Opens a web page in the desktop's browser; true when one opened.
    std::function<bool(const QUrl &url)> openUrl;
    // Ends the process at once with the given status; does not return.
    std::function<void(int status)> exitProcess;
    // Runs a dialog of the window's own (Select Entries, Pack for Game)
    // modally and returns its result (QDialog::Accepted or Rejected):
    // exec() by default.
    std::function<int(QDialog *dialog)> execDialog;
};

// The seam in force. Tests may assign members; resetDialogSeam() restores
// the Qt defaults.
DialogSeam &dialogSeam();
void resetDialogSeam();

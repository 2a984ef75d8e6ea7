/*
 * Keeps one process-wide set of dialog functions, made with the Qt defaults on the first call of
 * dialogSeam(). Callers get a reference to that one object, so a member replaced through it is
 * replaced for all of them until the reset.
 */
#include "dialogseam.h"
#include "qtprogress.h"

#include <QDesktopServices>
#include <QDialog>
#include <QMessageBox>

#include <cstdlib>

namespace {

DialogSeam qtDialogs()
{
    DialogSeam seam;
    seam.getOpenFileName = [](QWidget *parent, const QString &caption, const QString &dir, const QString &filter) {
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    };
    seam.getSaveFileName = [](QWidget *parent, const QString &caption, const QString &dir, const QString &filter) {
        return QFileDialog::getSaveFileName(parent, caption, dir, filter);
    };
    seam.getExistingDirectory = [](QWidget *parent, const QString &caption, const QString &dir,
                                   QFileDialog::Options options) {
        return QFileDialog::getExistingDirectory(parent, caption, dir, options);
    };
    seam.about = [](QWidget *parent, const QString &title, const QString &text) {
        QMessageBox::about(parent, title, text);
    };
    seam.aboutQt = [](QWidget *parent, const QString &title) { QMessageBox::aboutQt(parent, title); };
    seam.ask = [](QWidget *parent, const ResultBox &box, const QStringList &buttons) {
        return askWithMessageBox(parent, box, buttons);
    };
    seam.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    // std::exit runs the exit handlers and static destructors but does not unwind the stack: local
    // objects of the callers are not destroyed.
    seam.exitProcess = [](int status) { std::exit(status); };
    seam.execDialog = [](QDialog *dialog) { return dialog->exec(); };
    return seam;
}

} // namespace

DialogSeam &dialogSeam()
{
    static DialogSeam seam = qtDialogs();
    return seam;
}

void resetDialogSeam()
{
    // Assigns into the same object, so references taken earlier stay valid and see the defaults
    // again.
    dialogSeam() = qtDialogs();
}

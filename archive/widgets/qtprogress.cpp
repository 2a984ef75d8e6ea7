#include "qtprogress.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>

namespace {

std::function<void(const ResultBox &)> &runnerSlot()
{
    static std::function<void(const ResultBox &)> runner;
    return runner;
}

void showMessageBox(const ResultBox &box)
{
    QMessageBox mb;
    mb.setIcon(box.icon == BoxIcon::Warning ? QMessageBox::Warning : QMessageBox::Information);
    mb.setText(box.text);
    if (!box.informativeText.isEmpty())
        mb.setInformativeText(box.informativeText);
    mb.exec();
}

} // namespace

void runResultBox(const ResultBox &box)
{
    if (runnerSlot())
        runnerSlot()(box);
    else
        showMessageBox(box);
}

std::function<void(const ResultBox &)> setResultBoxRunner(std::function<void(const ResultBox &)> runner)
{
    auto previous = runnerSlot();
    runnerSlot() = std::move(runner);
    return previous;
}

ProgressHooks hooksForDialog(QProgressDialog *dialog)
{
    ProgressHooks h;
    if (dialog) {
        h.setRange = [dialog](int lo, int hi) { dialog->setRange(lo, hi); };
        h.setValue = [dialog](int v) { dialog->setValue(v); };
        h.canceled = [dialog] { return dialog->wasCanceled(); };
        h.close = [dialog] {
            dialog->close();
            QCoreApplication::processEvents();
        };
    } else {
        h.close = [] { QCoreApplication::processEvents(); };
    }
    h.processEvents = [] { QCoreApplication::processEvents(); };
    h.showBox = [](const ResultBox &b) { runResultBox(b); };
    return h;
}

ProgressHooks hooksForBar(QProgressBar *bar)
{
    ProgressHooks h;
    if (bar) {
        h.setRange = [bar](int lo, int hi) {
            bar->setMinimum(lo);
            bar->setMaximum(hi);
        };
        h.setValue = [bar](int v) { bar->setValue(v); };
    }
    h.processEvents = [] { QCoreApplication::processEvents(); };
    h.showBox = [](const ResultBox &b) { runResultBox(b); };
    return h;
}

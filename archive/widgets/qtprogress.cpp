#include "qtprogress.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProgressBar>

#include <memory>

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

void processEventsHoldingInput()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void EventPacer::processNow()
{
    if (m_dialog && m_dialog->isVisible())
        QCoreApplication::processEvents();
    else
        processEventsHoldingInput();
    m_last.start();
}

ProgressHooks hooksForDialog(QProgressDialog *dialog)
{
    ProgressHooks h;
    auto pacer = std::make_shared<EventPacer>(dialog);
    if (dialog) {
        h.setRange = [dialog](int lo, int hi) { dialog->setRange(lo, hi); };
        // A visible window-modal dialog processes events in setValue itself,
        // but only when the value changes and only once it is visible: the
        // pacer covers the seconds before it shows and long items after.
        h.setValue = [dialog, pacer](int v) {
            dialog->setValue(v);
            pacer->poll();
        };
        h.canceled = [dialog] { return dialog->wasCanceled(); };
        h.close = [dialog, pacer] {
            dialog->close();
            pacer->processNow();
        };
    } else {
        h.setValue = [pacer](int) { pacer->poll(); };
        h.close = [pacer] { pacer->processNow(); };
    }
    h.processEvents = [pacer] { pacer->processNow(); };
    h.keepResponsive = [pacer] { pacer->poll(); };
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
    auto pacer = std::make_shared<EventPacer>();
    h.keepResponsive = [pacer] { pacer->poll(); };
    h.showBox = [](const ResultBox &b) { runResultBox(b); };
    return h;
}

#include "qtprogress.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QWindow>

#include <memory>
#include <vector>

namespace {

std::function<void(const ResultBox &)> &runnerSlot()
{
    static std::function<void(const ResultBox &)> runner;
    return runner;
}

void showMessageBox(const ResultBox &box)
{
    QMessageBox mb(programWindow());
    prepareMessageBox(mb, box);
    mb.exec();
}

} // namespace

QWidget *programWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (qobject_cast<QMainWindow *>(w) && w->isVisible())
            return w;
    }
    return nullptr;
}

void prepareMessageBox(QMessageBox &mb, const ResultBox &box)
{
    mb.setWindowTitle(QStringLiteral("Korvo Archive Manager"));
    mb.setIcon(box.icon == BoxIcon::Warning ? QMessageBox::Warning : QMessageBox::Information);
    mb.setText(box.text);
    if (!box.informativeText.isEmpty())
        mb.setInformativeText(box.informativeText);
}

int askWithMessageBox(QWidget *parent, const ResultBox &box, const QStringList &buttons)
{
    QMessageBox mb(parent ? parent : programWindow());
    prepareMessageBox(mb, box);
    std::vector<QAbstractButton *> added;
    QAbstractButton *escape = nullptr;
    for (int i = 0; i < buttons.size(); ++i) {
        const bool cancel = buttons[i] == QLatin1String("Cancel");
        const auto role = cancel ? QMessageBox::RejectRole : (i == 0 ? QMessageBox::AcceptRole : QMessageBox::ActionRole);
        added.push_back(mb.addButton(buttons[i], role));
        if (cancel)
            escape = added.back();
    }
    if (!added.empty()) {
        mb.setDefaultButton(qobject_cast<QPushButton *>(added.front()));
        mb.setEscapeButton(escape ? escape : added.front());
    }
    mb.exec();
    for (size_t i = 0; i < added.size(); ++i) {
        if (mb.clickedButton() == added[i])
            return int(i);
    }
    return -1;
}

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
    if (m_dialog && m_dialog->isVisible()) {
        QCoreApplication::processEvents();
        drawDialog();
    } else {
        processEventsHoldingInput();
        m_drawnExposed = false;
    }
    m_last.start();
}

void EventPacer::drawDialog()
{
    const QWindow *window = m_dialog ? m_dialog->windowHandle() : nullptr;
    if (!window || !window->isExposed() || !m_dialog->isVisible()) {
        m_drawnExposed = false;
        return;
    }
    const int value = m_dialog->value();
    if (m_drawnExposed && (value == m_drawnValue || m_drawn.elapsed() < kDialogRedrawMs))
        return;
    m_dialog->repaint();
    m_drawnExposed = true;
    m_drawnValue = value;
    m_drawn.start();
}

void showDrawn(QProgressDialog *dialog)
{
    dialog->show();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kShowWaitMs && dialog->isVisible() &&
           !(dialog->windowHandle() && dialog->windowHandle()->isExposed())) {
        processEventsHoldingInput();
        QThread::msleep(2);
    }
    processEventsHoldingInput();
    if (dialog->isVisible())
        dialog->repaint();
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
    return h;
}

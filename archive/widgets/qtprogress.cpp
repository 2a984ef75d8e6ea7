/*
 * Turns a ResultBox into a modal QMessageBox over the main window. runResultBox() gives the box to
 * the runner held in runnerSlot(), or to showMessageBox() while that slot is empty.
 * askWithMessageBox() fills its box through the same prepareMessageBox() but runs it directly,
 * since it needs the clicked button back.
 */
#include "qtprogress.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

namespace {

std::function<void(const ResultBox &)> &runnerSlot()
{
    // Built on the first call, so setting a runner does not depend on the initialization order of
    // other globals.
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
        // Cancel is tested before the position, so it gets the reject role even as the first
        // button. "Save", "Discard", "Cancel" become accept, action and reject.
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
    // Matched by pointer, because QMessageBox may lay buttons out by role and not in the order
    // added.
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
    // Copied before the slot is overwritten, so the caller can put it back later.
    auto previous = runnerSlot();
    runnerSlot() = std::move(runner);
    return previous;
}

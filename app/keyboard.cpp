/*
 * Gives a finished window its keyboard handling through two event filters and two passes over its
 * menus and widgets. The command key filter sits on the application and looks up the window's
 * shortcuts at each press, so actions and buttons added later count too. The Enter filter, the
 * mnemonics and the tab order cover only what exists when they are set up, so they belong after
 * the form and menus are filled. Each filter is a child of the window or area it serves and goes
 * with it.
 */
#include "keyboard.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>

#include <algorithm>

namespace {

// Before matching shortcuts, Qt sends the focus widget a ShortcutOverride event; a widget that
// accepts it gets the key as plain input and the shortcut does not fire. This filter stops that
// event for command keys, so the widget never gets to claim them.
class CommandKeys : public QObject {
public:
    explicit CommandKeys(QMainWindow *window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        // The filter sees the events of the whole application; dialogs and other windows keep
        // their keys.
        if (!widget || widget->window() != m_window)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is dropped, as shortcuts are stored without it: Ctrl+5 on the keypad
        // then equals Ctrl+5.
        const QKeySequence pressed(int(key->modifiers() & ~Qt::KeypadModifier) | key->key());
        if (!isCommandKey(pressed))
            return false;
        // Not taken by the widget: the shortcut goes to its command.
        event->ignore();
        return true;
    }

private:
    // An action may have several shortcuts, a button has one, which Qt also sets from the '&' in
    // its text. Whether the command is enabled makes no difference here.
    bool isCommandKey(const QKeySequence &pressed) const
    {
        const QList<QAction *> actions = m_window->findChildren<QAction *>();
        for (const QAction *a : actions) {
            if (a->shortcuts().contains(pressed))
                return true;
        }
        const QList<QAbstractButton *> buttons = m_window->findChildren<QAbstractButton *>();
        for (const QAbstractButton *b : buttons) {
            if (!b->shortcut().isEmpty() && b->shortcut() == pressed)
                return true;
        }
        return false;
    }

    QMainWindow *m_window;
};

class EnterPresses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad's Enter carries the keypad flag, so that one is allowed; with Ctrl, Shift or
        // Alt the key passes on untouched.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *button = qobject_cast<QPushButton *>(watched);
        if (!button || !button->isEnabled())
            return false;
        // animateClick() shows the button pressed and clicks it a moment later, so the command
        // runs after this filter has returned.
        button->animateClick();
        return true;
    }
};

// The point of area at which w is read: its own top left, or that of the
// group box (area's child) it is in.
QPoint readingPlace(const QWidget *w, const QWidget *area)
{
    // Climbs to the ancestor directly inside area, however deep w is nested. w must lie within
    // area.
    const QWidget *unit = w;
    while (unit->parentWidget() && unit->parentWidget() != area)
        unit = unit->parentWidget();
    return unit->mapTo(area, QPoint(0, 0));
}

// Rows are told apart by the exact y: (200, 10) comes before (5, 12).
bool readBefore(const QPoint &a, const QPoint &b)
{
    return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
}

// "&&" stands for a plain ampersand, so both characters are skipped: "Save && Exit" has no
// mnemonic, "Save && E&xit" has one.
bool hasMnemonic(const QString &text)
{
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (text[i + 1] != QLatin1Char('&'))
                return true;
            ++i;
        }
    }
    return false;
}

QChar mnemonicOf(const QString &text)
{
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (text[i + 1] != QLatin1Char('&'))
                return text[i + 1].toLower();
            ++i;
        }
    }
    return QChar();
}

// The text with '&' before the letter chosen; the text as it is when every
// letter is taken.
QString withMnemonic(const QString &text, QSet<QChar> &used)
{
    int at = -1;
    // The first pass takes only word starts, the second any letter or digit. For "Save As" with s
    // used, the result is "Save &As"; with s and a used, "Sa&ve As".
    for (int pass = 0; pass < 2 && at < 0; ++pass) {
        for (int i = 0; i < text.size(); ++i) {
            const bool wordStart = i == 0 || !text[i - 1].isLetterOrNumber();
            if (text[i].isLetterOrNumber() && (pass == 1 || wordStart) && !used.contains(text[i].toLower())) {
                at = i;
                break;
            }
        }
    }
    if (at < 0)
        return text;
    used.insert(text[at].toLower());
    QString marked = text;
    marked.insert(at, QLatin1Char('&'));
    return marked;
}

void markEntries(const QList<QAction *> &actions)
{
    QSet<QChar> used;
    // Existing mnemonics are reserved before any is given out, or an earlier entry could take the
    // letter of a later one.
    for (const QAction *a : actions) {
        if (hasMnemonic(a->text()))
            used.insert(mnemonicOf(a->text()));
    }
    for (QAction *a : actions) {
        if (a->isSeparator() || a->text().isEmpty() || hasMnemonic(a->text()))
            continue;
        QString text = a->text();
        text.replace(QLatin1Char('&'), QLatin1String("&&"));
        a->setText(withMnemonic(text, used));
    }
    // Each submenu starts with its own empty set, since letters need to differ only within one
    // menu.
    for (QAction *a : actions) {
        if (a->menu())
            markEntries(a->menu()->actions());
    }
}

} // namespace

void letCommandKeysThrough(QMainWindow *window)
{
    qApp->installEventFilter(new CommandKeys(window));
}

void assignMnemonics(QMenuBar *bar)
{
    markEntries(bar->actions());
}

void pressFocusedButtonsWithEnter(QWidget *area)
{
    auto *filter = new EnterPresses(area);
    for (QPushButton *button : area->findChildren<QPushButton *>())
        button->installEventFilter(filter);
}

void orderTabStopsAsShown(QWidget *area)
{
    QList<QWidget *> stops;
    for (QWidget *w : area->findChildren<QWidget *>()) {
        // Child windows are left out because a tab order only links widgets of the same window.
        if (w->focusPolicy() & Qt::TabFocus && !w->isWindow())
            stops << w;
    }
    // Compares the units first and the widgets' own places only within a unit. With boxes at (0,
    // 0) and (300, 0), a field at (10, 80) in the first comes before one at (310, 20) in the
    // second. The places are those of the moment, so the layout must have been done.
    std::stable_sort(stops.begin(), stops.end(), [area](const QWidget *a, const QWidget *b) {
        const QPoint unitA = readingPlace(a, area);
        const QPoint unitB = readingPlace(b, area);
        if (unitA != unitB)
            return readBefore(unitA, unitB);
        return readBefore(a->mapTo(area, QPoint(0, 0)), b->mapTo(area, QPoint(0, 0)));
    });
    for (int i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

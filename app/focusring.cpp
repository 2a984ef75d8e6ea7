/*
 * Keeps an overlay wrapped around the focused widget. QApplication's focusChanged picks the target
 * through follow(), an event filter on that target notices when it moves, resizes, shows or hides,
 * and both lead to place(), which sets the overlay's geometry. showFocusRing() does nothing for a
 * window without a central widget.
 */
#include "focusring.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace {

// The stripe gold of the Starfield look: clear on its blues and on the
// platform's greys alike.
const QColor kRingColour(0xd5, 0xaa, 0x60);
constexpr int kRingWidth = 2;

class FocusRing : public QWidget {
public:
    // A child of the window above its central widget (area), so that the
    // form's own widgets stay as they are.
    FocusRing(QMainWindow *window, QWidget *area) : QWidget(window), m_area(area)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(QPen(kRingColour, kRingWidth));
        // A pen straddles its line, so the rectangle is inset by half the width: the 2-pixel
        // stroke then fills the outer 2 pixels instead of being half clipped.
        p.drawRect(QRectF(rect()).adjusted(kRingWidth / 2.0, kRingWidth / 2.0, -kRingWidth / 2.0, -kRingWidth / 2.0));
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_target) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                place();
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    void follow(QWidget *now)
    {
        if (m_target)
            m_target->removeEventFilter(this);
        // Focus outside the central widget, or lost altogether, leaves no target and hides the
        // ring.
        m_target = now && m_area && m_area->isAncestorOf(now) ? now : nullptr;
        if (m_target)
            m_target->installEventFilter(this);
        place();
    }

    void place()
    {
        if (!m_target || !m_target->isVisible()) {
            hide();
            return;
        }
        const QPoint at = m_target->mapTo(parentWidget(), QPoint(0, 0));
        // A 100 by 30 widget at (10, 20) gets a ring of 104 by 34 at (8, 18), so the stroke lies
        // outside it.
        setGeometry(QRect(at, m_target->size()).adjusted(-kRingWidth, -kRingWidth, kRingWidth, kRingWidth));
        raise();
        show();
    }

    // Both pointers become null when their widget is deleted, which the checks in follow() and
    // place() rely on.
    QPointer<QWidget> m_area;
    QPointer<QWidget> m_target;
};

} // namespace

void showFocusRing(QMainWindow *window)
{
    if (window->centralWidget())
        new FocusRing(window, window->centralWidget());
}

/*
 * Draws a triangular arrow button pointing in one of four directions. trianglePoints builds the
 * outline from the current size, and it is used both to paint and to decide whether a press lands
 * on the button. When toEnd is set, paintEvent shrinks the arrow along its axis and draws a bar
 * where the point was. Enter and leave events switch the hover flag, which picks the hot colours,
 * and then emit signals, but only while the button is enabled.
 */
#include "framework/ui/controls/KXTriangleBtn.h"

#include <QPainter>

KxnTriangleBtn::KxnTriangleBtn(QWidget *parent)
    : QAbstractButton(parent)
{
    resize(33, 33);
}

QPolygon KxnTriangleBtn::trianglePoints(KxButtonDirection d, const QSize &size)
{
    // Every point sits one pixel inside the edges so that the antialiased outline is not clipped.
    // For example, RIGHT at 33×33 gives (1,1), (32,16), (1,32).
    const int w = size.width(), h = size.height();
    const int wh = w / 2, hh = h / 2;
    switch (d) {
    case kxarwUP: return QPolygon({QPoint(wh, 1), QPoint(w - 1, h - 1), QPoint(1, h - 1)});
    case kxarwRIGHT: return QPolygon({QPoint(1, 1), QPoint(w - 1, hh), QPoint(1, h - 1)});
    case kxarwLEFT: return QPolygon({QPoint(w - 1, 1), QPoint(w - 1, h - 1), QPoint(1, hh)});
    case kxarwDOWN: return QPolygon({QPoint(w - 1, 1), QPoint(wh, h - 1), QPoint(1, 1)});
    }
    // An unknown direction gives an empty polygon, which draws nothing and accepts no presses.
    return QPolygon();
}

bool KxnTriangleBtn::hitButton(const QPoint &pos) const
{
    // QAbstractButton calls this for each press, so a press in the corners outside the triangle
    // neither clicks nor sets the button down.
    return trianglePoints(m_direction, size()).containsPoint(pos, Qt::OddEvenFill);
}

void KxnTriangleBtn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(m_hover ? m_buttonHot : m_button);
    p.setPen(m_hover ? m_borderHot : m_borderCol);
    if (!m_toEnd) {
        p.drawPolygon(trianglePoints(m_direction, size()));
        return;
    }
    // The arrow drawn short of its point, a bar where the point was.
    constexpr int bar = 4, gap = 2;
    const int w = width(), h = height();
    const bool vertical = m_direction == kxarwUP || m_direction == kxarwDOWN;
    const QSize arrow = vertical ? QSize(w, h - bar - gap) : QSize(w - bar - gap, h);
    QPolygon shape = trianglePoints(m_direction, arrow);
    QRect stop;
    switch (m_direction) {
    case kxarwUP: shape.translate(0, bar + gap); stop = QRect(1, 1, w - 2, bar); break;
    // DOWN and RIGHT need no shift, because their shortened arrow already starts at the origin and
    // leaves the far end free for the bar.
    case kxarwDOWN: stop = QRect(1, h - 1 - bar, w - 2, bar); break;
    case kxarwLEFT: shape.translate(bar + gap, 0); stop = QRect(1, 1, bar, h - 2); break;
    case kxarwRIGHT: stop = QRect(w - 1 - bar, 1, bar, h - 2); break;
    }
    p.drawPolygon(shape);
    p.drawRect(stop);
}

void KxnTriangleBtn::enterEvent(QEnterEvent *e)
{
    // The base handler runs first. Disabled buttons keep their colours and send no signal.
    QAbstractButton::enterEvent(e);
    if (!isEnabled())
        return;
    m_hover = true;
    update();
    Q_EMIT mouseEntered();
}

void KxnTriangleBtn::leaveEvent(QEvent *e)
{
    QAbstractButton::leaveEvent(e);
    if (!isEnabled())
        return;
    m_hover = false;
    update();
    Q_EMIT mouseLeft();
}

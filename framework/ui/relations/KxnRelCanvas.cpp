/*
 * Implements the drawing area of the relation panel. It tiles a picture over white and watches
 * each child through an event filter it installs when the child is added. When a child moves,
 * resizes or shows, the canvas widens at once and queues one full fit, which runs after the
 * pending events and may also shrink it. Deferred-update requests from children are swallowed and
 * replaced by one repaint of the canvas.
 */
#include "framework/ui/relations/KxnRelCanvas.h"

#include <QChildEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

namespace {
// Space kept right of and below the farthest child, e.g. a child whose right edge is 149 needs a
// width of 149 + 1 + 10 = 160.
constexpr int kRelCanvasMargin = 10;
}

KxnRelCanvas::KxnRelCanvas(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FScrollBoxCanvas"));
}

void KxnRelCanvas::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    update();
}

void KxnRelCanvas::fitChildren(const QSize &least)
{
    // Kept so that queued fits reuse the same floor; starting from least rather than the current
    // size is what lets a fit shrink the canvas.
    m_least = least;
    QSize need = least;
    for (const QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (w->isHidden())
            continue;
        need = need.expandedTo(QSize(w->geometry().right() + 1 + kRelCanvasMargin,
                                     w->geometry().bottom() + 1 + kRelCanvasMargin));
    }
    if (need != size())
        resize(need);
}

bool KxnRelCanvas::event(QEvent *event)
{
    if (event->type() == QEvent::ChildAdded) {
        // Every child then has its move, resize, show, hide and deferred-update events passed
        // through eventFilter.
        if (auto *w = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
            w->installEventFilter(this);
    } else if (event->type() == QEvent::ChildRemoved) {
        queueFit();
    }
    return QWidget::event(event);
}

bool KxnRelCanvas::eventFilter(QObject *watched, QEvent *event)
{
    // The scroll box's viewport: the canvas fills at least what it shows.
    if (watched == parent() && event->type() == QEvent::Resize) {
        fitChildren(static_cast<QWidget *>(watched)->size());
        // Returning false lets the viewport handle its own resize as usual.
        return false;
    }
    if (watched->parent() != this)
        return false;
    switch (event->type()) {
    case QEvent::UpdateLater:
        // A child that appeared: painted with the canvas (one repaint for all; the
        // canvas asked once is already wholly to be painted, and the next asks cost
        // nothing).
        update();
        return true;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        hold(static_cast<QWidget *>(watched));
        queueFit();
        break;
    case QEvent::Hide:
        queueFit();
        break;
    default:
        break;
    }
    return false;
}

void KxnRelCanvas::hold(const QWidget *child)
{
    if (child->isHidden())
        return;
    const QRect g = child->geometry();
    // Only widens, because it starts from the current size; shrinking is left to the queued
    // fitChildren.
    const QSize need = size().expandedTo(QSize(g.right() + 1 + kRelCanvasMargin, g.bottom() + 1 + kRelCanvasMargin));
    if (need != size())
        resize(need);
}

void KxnRelCanvas::queueFit()
{
    // At most one fit is pending; the flag is cleared before the fit so later events can queue
    // another.
    if (m_fitQueued)
        return;
    m_fitQueued = true;
    // With the canvas as context, the timer runs after the events in hand and is dropped if the
    // canvas is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_fitQueued = false;
        fitChildren(m_least);
    });
}

void KxnRelCanvas::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // The painter is clipped to the exposed region, so tiling the whole rect repaints only that
    // part.
    p.fillRect(event->rect(), Qt::white);
    if (!m_picture.isNull())
        p.drawTiledPixmap(rect(), m_picture);
}

/*
 * Lets a frameless window be dragged by any part given to addHandle: the parts' events pass
 * through this filter, a left press records where the pointer sits relative to the window, moves
 * follow it, and a release ends the drag.
 */
#include "framework/core/boxes/KxWindowDrag.h"

#include <QMouseEvent>
#include <QWidget>

KxWindowDrag::KxWindowDrag(QWidget *window) : QObject(window), m_window(window) {}

void KxWindowDrag::addHandle(QWidget *handle)
{
    if (handle)
        handle->installEventFilter(this);
}

bool KxWindowDrag::eventFilter(QObject *watched, QEvent *event)
{
    // The window is held through a QPointer, so once it is destroyed every event passes through
    // untouched.
    if (!m_window)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton) {
            m_dragging = true;
            // The window's distance from the pointer is kept so the window moves without jumping
            // to the pointer's spot.
            m_offset = me->globalPosition().toPoint() - m_window->pos();
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_dragging)
            m_window->move(static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - m_offset);
        break;
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        break;
    default:
        break;
    }
    // The event still reaches the handle, so a handle that is a button is still clicked.
    return QObject::eventFilter(watched, event);
}

#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

// Moves a frameless window while the left mouse button drags one of its parts
// (a banner, a label, a panel). Owned by the window.
class KxWindowDrag : public QObject
{
public:
    explicit KxWindowDrag(QWidget *window);

    // The part starts a drag when pressed with the left button.
    void addHandle(QWidget *handle);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    QPoint m_offset;
    bool m_dragging = false;
};

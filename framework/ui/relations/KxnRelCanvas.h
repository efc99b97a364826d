#pragma once

#include <QPixmap>
#include <QWidget>

// The drawing area of the relation panel, inside its scroll box: it tiles its picture
// behind the nodes and grows with them, so that the scroll box reaches every node
// wherever it is drawn or dragged. Watching the scroll box's viewport (an event filter
// installed there), it fills at least what the viewport shows. A child that moves or
// grows widens it at once; the full fit (which may also shrink it) is made once the
// events in hand are done, so that a drawing of many nodes costs one.
//
// A child shown asks to be painted on its own (Qt's deferred update of a widget that
// appears); a drawing of thousands of nodes and lines shown at once would make each of
// them a widget to paint on its own, and Qt weighs every such widget against all its
// siblings above it, so the time would grow with the square of the drawing. The canvas
// takes those requests itself: it repaints what it shows once, its children with it.
class KxnRelCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit KxnRelCanvas(QWidget *parent = nullptr);

    QPixmap picture() const { return m_picture; }
    void setPicture(const QPixmap &picture);
    // Grows to hold every child (with a margin) and at least `least`.
    void fitChildren(const QSize &least);
    // fitChildren with the last `least`, now.
    void fit() { fitChildren(m_least); }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Widens the canvas to hold one child.
    void hold(const QWidget *child);
    void queueFit();

    QPixmap m_picture;
    bool m_fitQueued = false;
    QSize m_least;
};

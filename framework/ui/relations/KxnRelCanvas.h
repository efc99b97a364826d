#pragma once

#include <QPixmap>
#include <QWidget>

// The drawing area of the relation panel, inside its scroll box: it tiles its picture
// behind the nodes and grows with them, so that the scroll box reaches every node
// wherever it is drawn or dragged. Watching the scroll box's viewport (an event filter
// installed there), it fills at least what the viewport shows.
class KxnRelCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit KxnRelCanvas(QWidget *parent = nullptr);

    QPixmap picture() const { return m_picture; }
    void setPicture(const QPixmap &picture);
    // Grows to hold every child (with a margin) and at least `least`.
    void fitChildren(const QSize &least);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
    QSize m_least;
};
